#include <windows.h>

#include <cstring>

#include "platform/search.h"

namespace platform {

static_assert(MATCH_NAME_SIZE == MAX_PATH);

namespace {

void fill_record(const WIN32_FIND_DATAA& found, MatchRecord* record) {
    record->dwFileAttributes = found.dwFileAttributes;
    std::memcpy(record->cFileName, found.cFileName, sizeof record->cFileName);
    record->cFileName[MATCH_NAME_SIZE - 1] = '\0';
}

}  // namespace

SearchHandle find_first(const char* pattern, MatchRecord* record) {
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(pattern, &found);
    if (handle == INVALID_HANDLE_VALUE) return INVALID_SEARCH_HANDLE;
    fill_record(found, record);
    return reinterpret_cast<SearchHandle>(handle);
}

int find_next(SearchHandle handle, MatchRecord* record) {
    if (handle == INVALID_SEARCH_HANDLE) return -1;
    WIN32_FIND_DATAA found;
    if (!FindNextFileA(reinterpret_cast<HANDLE>(handle), &found)) return -1;
    fill_record(found, record);
    return 0;
}

int find_close(SearchHandle handle) {
    if (handle == INVALID_SEARCH_HANDLE) return -1;
    return FindClose(reinterpret_cast<HANDLE>(handle)) ? 0 : -1;
}

}  // namespace platform
