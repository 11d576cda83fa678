/*
 * Passes file searches, removals and copy backs on to the platform layer and to copy_back, folding
 * the platform's own results into 0 or -1. A search lives in the caller's FileSearch, which
 * carries the handle and the latest match from search_first through search_next to search_close.
 */
#include "batch/file_services.h"

#include "batch/copy_back.h"
#include "platform/file.h"

int search_first(const char* pattern, FileSearch* search) {
    search->search_handle = platform::find_first(pattern, &search->match_record);
    return search->search_handle == platform::INVALID_SEARCH_HANDLE ? -1 : 0;
}

int search_next(FileSearch* search) {
    return platform::find_next(search->search_handle, &search->match_record) == 0 ? 0 : -1;
}

// Closing twice, or after a search_first that failed, returns 0 without a platform call, because
// the handle is then the invalid one. A failed close keeps the handle.
int search_close(FileSearch* search) {
    if (search->search_handle == platform::INVALID_SEARCH_HANDLE) return 0;
    if (platform::find_close(search->search_handle) != 0) return -1;
    search->search_handle = platform::INVALID_SEARCH_HANDLE;
    return 0;
}

int remove_file(const char* path) {
    return platform::delete_file(path) == 0 ? 0 : -1;
}

int copy_over(const char* source, const platform::FileIdentity& source_identity, const char* target,
              const platform::FileIdentity& listed, platform::FileIdentity* now,
              const HeldFile* held, CopyNotes* notes) {
    return copy_back(source, source_identity, target, listed, now, held, notes);
}
