#include "batch/temp_file.h"

#include <mutex>

#include "console/interrupt.h"
#include "console/messages.h"
#include "platform/temp.h"

namespace {

// Held while the temporary file is made, named and removed: a quick call on a local directory,
// never a wait on the main flow's progress. `made.identity` is known while the file made at
// `made.path` is there as ours.
std::mutex guard;
std::string directory;
TempFile made;

// A new temporary file under a fresh name; called with the guard held.
bool make_fresh() {
    if (interrupt_begun() ||
        platform::create_temp_file(directory, "ktb", &made.path, &made.identity) != 0) {
        made.path.clear();
        made.identity.known = false;
        return false;
    }
    return true;
}

}  // namespace

int begin_temp_files() {
    std::lock_guard<std::mutex> lock(guard);
    if (!platform::temp_directory(&directory) || !platform::removes_freely(directory)) {
        directory.clear();
        show_message(MSG_WORKDIR_BAD);
        return -1;
    }
    if (!make_fresh()) {
        show_message(MSG_FILE_ACCESS);
        return -1;
    }
    return 0;
}

bool next_temp_file(TempFile* file) {
    std::lock_guard<std::mutex> lock(guard);
    if (!made.identity.known && !make_fresh()) return false;
    *file = made;
    return true;
}

bool is_temp_file(const platform::FileIdentity& identity) {
    std::lock_guard<std::mutex> lock(guard);
    return platform::same_file(identity, made.identity);
}

void remove_temp_file() {
    std::string left;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (!made.path.empty() && made.identity.known &&
            platform::delete_own_file(made.path.c_str(), made.identity) == -1) {
            left = made.path;
        }
        made.identity.known = false;
    }
    if (!left.empty()) show_file_message(MSG_LEFT_BEHIND, left.c_str());
}

int make_file_in_temp(const char* prefix, TempFile* file, platform::FileHandle* handle) {
    std::string in;
    if (!platform::temp_directory(&in)) return -1;
    return platform::create_temp_file(in, prefix, &file->path, &file->identity, handle);
}
