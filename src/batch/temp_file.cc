#include "batch/temp_file.h"

#include <mutex>
#include <string>
#include <vector>

#include "console/interrupt.h"
#include "console/messages.h"
#include "platform/temp.h"

namespace {

// A temporary file made and not yet removed, and whether a conversion holds it.
struct Made {
    TempFile file;
    bool taken = false;
};

// Held while the temporary files are made, named and removed: quick calls on a local directory,
// never a wait on the main flow's progress. A file is in `made` while the file made at its path
// is there as ours.
std::mutex temp_lock;
std::string run_directory;
std::string named_directory;  // as the platform named it, usable or not
std::vector<Made> made;

// A new temporary file, taken; called with temp_lock held. One with no name where the
// directory's file system can make it.
bool make_fresh_temp_file(TempFile* file) {
    if (interrupt_begun()) return false;
    TempFile fresh;
    if (platform::create_unnamed_temp_file(run_directory, &fresh.handle, &fresh.identity,
                                           &fresh.path) == 0) {
        fresh.named = false;
    } else if (platform::create_temp_file(run_directory, "ktb", &fresh.path, &fresh.identity,
                                          &fresh.handle) != 0) {
        return false;
    }
    made.push_back({fresh, true});
    *file = fresh;
    return true;
}

// Removes the file when it is still ours; called with temp_lock held. Its path when it stayed.
std::string remove_made(const TempFile& file) {
    if (!file.named || file.path.empty() || !file.identity.known) return {};
    if (platform::delete_own_file(file.path.c_str(), file.identity) == -1) return file.path;
    return {};
}

// The prefixes of the names that the run's files get in the temporary directory.
const char* const NAMES_IN_TEMP[] = {"ktb", "kotobane-backup-"};

}  // namespace

int begin_temp_files() {
    std::vector<std::string> left;
    {
        std::lock_guard<std::mutex> lock(temp_lock);
        bool named = platform::temp_directory(&run_directory);
        named_directory = run_directory;
        if (!named || !platform::removes_freely(run_directory)) {
            run_directory.clear();
            show_message(MSG_WORKDIR_BAD);
            show_working_directory(named_directory.c_str());
            return -1;
        }
        TempFile first;
        if (!make_fresh_temp_file(&first)) {
            show_message(MSG_FILE_ACCESS);
            show_working_directory(named_directory.c_str());
            return -1;
        }
        made.back().taken = false;
        platform::find_left_in(run_directory, NAMES_IN_TEMP, 2, &left);
    }
    for (const std::string& path : left) show_file_message(MSG_LEFT_BY_EARLIER_RUN, path.c_str());
    return 0;
}

std::string temp_directory_in_use() {
    std::lock_guard<std::mutex> lock(temp_lock);
    return named_directory;
}

bool next_temp_file(TempFile* file) {
    std::lock_guard<std::mutex> lock(temp_lock);
    if (interrupt_begun()) return false;
    for (Made& one : made) {
        if (one.taken) continue;
        one.taken = true;
        *file = one.file;
        return true;
    }
    return make_fresh_temp_file(file);
}

void give_back_temp_file(const TempFile& file) {
    std::lock_guard<std::mutex> lock(temp_lock);
    for (Made& one : made) {
        if (platform::same_file(one.file.identity, file.identity)) one.taken = false;
    }
}

void hand_over_temp_file(const TempFile& file) {
    std::lock_guard<std::mutex> lock(temp_lock);
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (!platform::same_file(made[i].file.identity, file.identity)) continue;
        made.erase(made.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

bool is_temp_file(const platform::FileIdentity& identity) {
    std::lock_guard<std::mutex> lock(temp_lock);
    for (const Made& one : made) {
        if (platform::same_file(identity, one.file.identity)) return true;
    }
    return false;
}

void remove_temp_file(const TempFile& file) {
    std::string left;
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(temp_lock);
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (!platform::same_file(made[i].file.identity, file.identity)) continue;
            left = remove_made(made[i].file);
            removed = made[i].file.named && left.empty();
            if (made[i].file.handle != platform::INVALID_FILE_HANDLE) {
                platform::close_file(made[i].file.handle);
            }
            made.erase(made.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // A removal that a power cut could undo would bring the converted text back under its name.
    if (removed) platform::flush_directory(run_directory);
    if (!left.empty()) show_file_message(MSG_LEFT_BEHIND, left.c_str());
}

// The handles stay: the process ends, or a conversion on another thread may still use one.
void remove_temp_files() {
    std::vector<std::string> left;
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(temp_lock);
        for (Made& one : made) {
            std::string stayed = remove_made(one.file);
            if (!stayed.empty()) left.push_back(stayed);
            removed = removed || (one.file.named && stayed.empty());
            one.file.named = false;
        }
        if (removed) platform::flush_directory(run_directory);
    }
    for (const std::string& path : left) show_file_message(MSG_LEFT_BEHIND, path.c_str());
}

void end_temp_files() {
    std::vector<TempFile> files;
    {
        std::lock_guard<std::mutex> lock(temp_lock);
        for (const Made& one : made) files.push_back(one.file);
    }
    for (const TempFile& file : files) remove_temp_file(file);
}

int make_file_in_temp(const char* prefix, TempFile* file, platform::FileHandle* handle) {
    std::string in;
    if (!platform::temp_directory(&in)) return -1;
    if (platform::create_unnamed_temp_file(in, handle, &file->identity, &file->path) == 0) {
        file->named = false;
        file->handle = *handle;
        file->path = in;  // the directory, until name_file_in_temp names it
        return 0;
    }
    if (platform::create_temp_file(in, prefix, &file->path, &file->identity, handle) != 0) {
        return -1;
    }
    file->named = true;
    file->handle = *handle;
    return 0;
}

int name_file_in_temp(const char* prefix, TempFile* file) {
    if (!file->named) {
        std::string directory = file->path;
        if (platform::name_unnamed_file(directory, file->handle, prefix, &file->path) != 0) {
            file->path = directory;
            return -1;
        }
        file->named = true;
    }
    return flush_temp_directory(*file);
}

int flush_temp_directory(const TempFile& file) {
    std::string directory = file.path.substr(0, file.path.find_last_of("/\\") + 1);
    return platform::flush_directory(directory.empty() ? "." : directory);
}
