#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/replace.h"
#include "platform/temp.h"

namespace platform {

namespace {

constexpr DWORD SHARE_READ_WRITE = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The file of ours that a replacement under way would leave behind if the process ended now:
// the new file beside the target. Changed and read only under `tracking_lock`, which is never
// held across a read or a write.
std::mutex tracking_lock;
bool stopped = false;
char tracked_name[MAX_PATH] = "";

// Held across a rewrite in place, so that the clean-up waits until the target is whole again.
// The rewrite is a copy between two plain files that ends by itself, done or restored.
std::mutex rewrite_lock;

enum class Outcome { DONE, FAILED, CANNOT };  // CANNOT: fall back to the rewrite in place

bool write_all(HANDLE to, const char* data, DWORD count) {
    while (count > 0) {
        DWORD put = 0;
        if (!WriteFile(to, data, count, &put, nullptr) || put == 0) return false;
        data += put;
        count -= put;
    }
    return true;
}

// Copies everything from `from` (at its current position) to `to`; false on any failure, a
// full disk included.
bool copy_data(HANDLE from, HANDLE to) {
    static thread_local char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer, sizeof buffer, &got, nullptr)) return false;
        if (got == 0) return true;
        if (!write_all(to, buffer, got)) return false;
    }
}

bool rewind(HANDLE file) {
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0;
}

// ReplaceFileA failures that leave the target as it was and that a rewrite in place may get
// past: a file system without the call, or a target that others hold open.
bool leaves_target_untouched(DWORD error) {
    switch (error) {
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_INVALID_PARAMETER:
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
            return true;
        default:
            return false;
    }
}

bool exists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// A new file in the target's directory under a name nobody can guess beforehand, made with
// CREATE_NEW so that it is ours alone. Deletable while open, for the clean-up.
HANDLE create_beside(const char* directory, char* name) {
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned long long bits = (static_cast<unsigned long long>(random()) << 32) ^ random();
        int length = std::snprintf(name, MAX_PATH, "%s.ktb%016llx", directory, bits);
        if (length < 0 || length >= MAX_PATH) return INVALID_HANDLE_VALUE;
        HANDLE file;
        {
            std::lock_guard<std::mutex> lock(tracking_lock);
            if (stopped) return INVALID_HANDLE_VALUE;
            file = CreateFileA(name, GENERIC_WRITE, SHARE_READ_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) std::memcpy(tracked_name, name, MAX_PATH);
        }
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// The new contents go into a new file beside the target, which ReplaceFileA then puts in the
// target's place, keeping the target's attributes, security and creation time.
Outcome replace_by_swap(HANDLE source, const char* target) {
    char full[MAX_PATH];
    char* file_part = nullptr;
    DWORD length = GetFullPathNameA(target, MAX_PATH, full, &file_part);
    if (length == 0 || length >= MAX_PATH || file_part == nullptr) return Outcome::CANNOT;
    char directory[MAX_PATH];
    std::memcpy(directory, full, static_cast<std::size_t>(file_part - full));
    directory[file_part - full] = '\0';

    char name[MAX_PATH];
    HANDLE file = create_beside(directory, name);
    if (file == INVALID_HANDLE_VALUE) {
        std::lock_guard<std::mutex> lock(tracking_lock);
        return stopped ? Outcome::FAILED : Outcome::CANNOT;
    }
    bool written = copy_data(source, file) && FlushFileBuffers(file);
    if (!CloseHandle(file)) written = false;

    std::lock_guard<std::mutex> lock(tracking_lock);
    if (tracked_name[0] == '\0') return Outcome::FAILED;  // the clean-up took it away
    tracked_name[0] = '\0';
    if (!written) {
        DeleteFileA(name);
        return Outcome::FAILED;
    }
    // With a backup name, a swap that fails half-way leaves the old file under one of two
    // names, never under none: its own, or the backup's, from which it is moved back.
    char backup[MAX_PATH];
    int backup_length = std::snprintf(backup, sizeof backup, "%s.old", name);
    if (backup_length < 0 || backup_length >= MAX_PATH) {
        DeleteFileA(name);
        return Outcome::CANNOT;
    }
    if (ReplaceFileA(full, name, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        DeleteFileA(backup);
        return Outcome::DONE;
    }
    DWORD error = GetLastError();
    if (!exists(full) && exists(backup)) {
        // The old file went to the backup's name and the new one kept its own.
        if (MoveFileA(backup, full)) {
            DeleteFileA(name);
            return Outcome::FAILED;
        }
        if (MoveFileA(name, full)) {
            DeleteFileA(backup);
            return Outcome::DONE;
        }
        return Outcome::FAILED;  // both whole copies stay, under the two names beside it
    }
    DeleteFileA(name);
    return leaves_target_untouched(error) ? Outcome::CANNOT : Outcome::FAILED;
}

// Writes `source` over `target` from its first byte and cuts the target to what was written.
bool rewrite(HANDLE source, HANDLE target) {
    return rewind(source) && rewind(target) && copy_data(source, target) && SetEndOfFile(target) &&
           FlushFileBuffers(target);
}

// The target is rewritten where it is (its links stay), with a copy of its old contents in
// the temporary directory from which it is restored when the rewrite fails.
Outcome replace_in_place(HANDLE source, const char* target) {
    std::unique_lock<std::mutex> lock(rewrite_lock);
    {
        std::lock_guard<std::mutex> tracking(tracking_lock);
        if (stopped) return Outcome::FAILED;
    }
    char directory[MAX_PATH];
    std::size_t length = temp_directory(directory, sizeof directory - 1);
    char backup_name[MAX_PATH];
    if (length == 0 || length >= sizeof directory - 1 ||
        create_temp_file(directory, "ktb", backup_name) != 0) {
        return Outcome::FAILED;
    }
    HANDLE backup = CreateFileA(backup_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE file = CreateFileA(target, GENERIC_READ | GENERIC_WRITE, SHARE_READ_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    bool saved = backup != INVALID_HANDLE_VALUE && file != INVALID_HANDLE_VALUE &&
                 copy_data(file, backup) && FlushFileBuffers(backup);
    Outcome outcome = Outcome::FAILED;
    bool keep_backup = false;
    if (saved) {
        if (rewrite(source, file)) {
            outcome = Outcome::DONE;
        } else if (!rewrite(backup, file)) {
            keep_backup = true;  // the only whole copy of the old contents: never removed
        }
    }
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file) && outcome == Outcome::DONE) {
        outcome = Outcome::FAILED;
    }
    if (backup != INVALID_HANDLE_VALUE) CloseHandle(backup);
    if (!keep_backup) DeleteFileA(backup_name);
    return outcome;
}

}  // namespace

int replace_contents(const char* source_path, const char* target) {
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        if (stopped) return -1;
    }
    HANDLE probe = CreateFileA(target, FILE_READ_ATTRIBUTES, SHARE_READ_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(probe, &info) != FALSE;
    CloseHandle(probe);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;

    // Deletable while we read it: the clean-up removes the temporary file at any moment.
    HANDLE source = CreateFileA(source_path, GENERIC_READ, SHARE_READ_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source == INVALID_HANDLE_VALUE) return -1;
    // A second name of the same file would keep the old contents after a swap.
    Outcome outcome = Outcome::CANNOT;
    if (info.nNumberOfLinks == 1) outcome = replace_by_swap(source, target);
    if (outcome == Outcome::CANNOT) outcome = replace_in_place(source, target);
    CloseHandle(source);
    return outcome == Outcome::DONE ? 0 : -1;
}

void stop_replacements() {
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        stopped = true;
        if (tracked_name[0] != '\0') {
            DeleteFileA(tracked_name);
            tracked_name[0] = '\0';
        }
    }
    // A rewrite in place under way ends whole (done, or restored) before the process does,
    // however long it takes: ending sooner would leave the file half-written.
    std::lock_guard<std::mutex> wait(rewrite_lock);
}

}  // namespace platform
