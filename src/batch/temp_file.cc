#include "batch/temp_file.h"

#include <mutex>

#include "console/interrupt.h"
#include "console/messages.h"
#include "platform/temp.h"

namespace {

// Held while the temporary file is made, named and removed: a quick call on a local directory,
// never a wait on the main flow's progress. `latest.identity` is known while the file made at
// `latest.path` is there as ours.
std::mutex temp_lock;
std::string run_directory;
TempFile latest;

// A new temporary file under a fresh name; called with temp_lock held.
bool make_fresh_temp_file() {
    if (interrupt_begun() ||
        platform::create_temp_file(run_directory, "ktb", &latest.path, &latest.identity) != 0) {
        latest.path.clear();
        latest.identity.known = false;
        return false;
    }
    return true;
}

}  // namespace

int begin_temp_files() {
    std::lock_guard<std::mutex> lock(temp_lock);
    if (!platform::temp_directory(&run_directory) || !platform::removes_freely(run_directory)) {
        run_directory.clear();
        show_message(MSG_WORKDIR_BAD);
        return -1;
    }
    if (!make_fresh_temp_file()) {
        show_message(MSG_FILE_ACCESS);
        return -1;
    }
    return 0;
}

bool next_temp_file(TempFile* file) {
    std::lock_guard<std::mutex> lock(temp_lock);
    if (!latest.identity.known && !make_fresh_temp_file()) return false;
    *file = latest;
    return true;
}

bool is_temp_file(const platform::FileIdentity& identity) {
    std::lock_guard<std::mutex> lock(temp_lock);
    return platform::same_file(identity, latest.identity);
}

void remove_temp_file() {
    std::string left;
    {
        std::lock_guard<std::mutex> lock(temp_lock);
        if (!latest.path.empty() && latest.identity.known &&
            platform::delete_own_file(latest.path.c_str(), latest.identity) == -1) {
            left = latest.path;
        }
        latest.identity.known = false;
    }
    if (!left.empty()) show_file_message(MSG_LEFT_BEHIND, left.c_str());
}

int make_file_in_temp(const char* prefix, TempFile* file, platform::FileHandle* handle) {
    std::string in;
    if (!platform::temp_directory(&in)) return -1;
    return platform::create_temp_file(in, prefix, &file->path, &file->identity, handle);
}
