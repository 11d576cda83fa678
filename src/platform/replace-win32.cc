#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/replace.h"
#include "platform/win32/identity.h"

namespace platform {

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string full_name(const Place& place, const std::string& name) {
    return place.directory + name;
}

bool write_all(HANDLE to, const char* data, DWORD count) {
    while (count > 0) {
        DWORD put = 0;
        if (!WriteFile(to, data, count, &put, nullptr) || put == 0) return false;
        data += put;
        count -= put;
    }
    return true;
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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

}  // namespace

// The system's full path; a Windows name leads to its file itself, so nothing is resolved.
int find_place(const char* target, Place* place) {
    char full[MAX_PATH];
    char* file_part = nullptr;
    DWORD length = GetFullPathNameA(target, MAX_PATH, full, &file_part);
    if (length == 0 || length >= MAX_PATH || file_part == nullptr || *file_part == '\0') return -1;
    place->directory.assign(full, static_cast<std::size_t>(file_part - full));
    place->name.assign(file_part);
    place->folder = -1;
    return 0;
}

int find_entry_place(const char* path, Place* place) {
    return find_place(path, place);
}

void leave_place(Place*) {}

// No directory is held open, and none is flushed.
int place_identity(const Place&, FileIdentity*) {
    return -1;
}

int entry_facts(const Place& place, const char* name, EntryFacts* facts) {
    std::string path = place.directory + name;
    HANDLE handle =
        CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(handle, &info) != FALSE;
    CloseHandle(handle);
    if (!known) return -1;
    facts->identity = identity_from(info);
    facts->plain =
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    facts->links = info.nNumberOfLinks;
    facts->keeps_owner = true;  // the swap keeps the old file's security and attributes
    facts->ours = true;
    return 0;
}

// A name nobody can guess beforehand, made with CREATE_NEW so that the file is ours alone.
// Deletable while open, for the clean-up.
FileHandle create_beside(const Place& place, std::string* name) {
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned long long bits = (static_cast<unsigned long long>(random()) << 32) ^ random();
        char candidate[32];
        std::snprintf(candidate, sizeof candidate, ".ktb%016llx", bits);
        std::string path = full_name(place, candidate);
        if (path.size() >= MAX_PATH) return INVALID_FILE_HANDLE;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            *name = candidate;
            return reinterpret_cast<FileHandle>(file);
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_FILE_HANDLE;
    }
    return INVALID_FILE_HANDLE;
}

// The temporary file is swapped in where it lies only when that is the target's own directory,
// as ReplaceFileA needs; from anywhere else its text is copied into a new file beside it.
int move_beside(const Place& from, const FileIdentity& expected, const Place& place,
                std::string* name) {
    EntryFacts facts;
    if (from.directory != place.directory || entry_facts(from, from.name.c_str(), &facts) != 0 ||
        !same_file(facts.identity, expected)) {
        return -1;
    }
    *name = from.name;
    return 0;
}

// ReplaceFileA carries the old file's attributes, security and creation time over itself.
int give_owner(FileHandle, const EntryFacts&, bool* changed) {
    if (changed != nullptr) *changed = false;
    return 0;
}

int give_mode(FileHandle, const EntryFacts&) {
    return 0;
}

void keep_mode(FileHandle, const EntryFacts&) {}

// ReplaceFileA carries these too, and a rewrite in place keeps them.
int read_attributes(const Place&, CarriedAttributes* attributes) {
    *attributes = CarriedAttributes();
    return 0;
}

int give_flags(FileHandle, const CarriedAttributes&) {
    return 0;
}

int give_extended(FileHandle, const CarriedAttributes&) {
    return 0;
}

void keep_extended(FileHandle, const CarriedAttributes&) {}

int flush_file(FileHandle file) {
    return FlushFileBuffers(handle_of(file)) ? 0 : -1;
}

int flush_place(const Place&, FileHandle) {
    return 0;
}

// The system says at the first step: a file that cannot be made there fails there.
bool may_change_entries(const Place&) {
    return true;
}

// ReplaceFileA with a backup name: the old file moves to the backup's name in the same step
// that the new one takes its place. A swap that fails half-way leaves the old file under one
// of the two names, never under none; it is moved back, or, failing that, the new file is
// moved in and the old one stays displaced for the caller to judge.
SwapResult swap_into_place(const Place& place, const std::string& new_name,
                           std::string* displaced) {
    std::string target = full_name(place, place.name);
    std::string replacement = full_name(place, new_name);
    std::string backup_name = new_name + ".old";
    std::string backup = full_name(place, backup_name);
    if (backup.size() >= MAX_PATH) return SWAP_UNSUPPORTED;
    if (ReplaceFileA(target.c_str(), replacement.c_str(), backup.c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        *displaced = backup_name;
        return SWAP_DONE;
    }
    DWORD error = GetLastError();
    if (!exists(target) && exists(backup)) {
        if (MoveFileA(backup.c_str(), target.c_str())) return SWAP_FAILED;
        if (MoveFileA(replacement.c_str(), target.c_str())) {
            *displaced = backup_name;
            return SWAP_DONE;
        }
        return SWAP_FAILED;  // both whole copies stay, under the two names beside it
    }
    return leaves_target_untouched(error) ? SWAP_UNSUPPORTED : SWAP_FAILED;
}

// Moving the displaced file back over the target's name replaces the new file there.
int undo_swap(const Place& place, const std::string&, const std::string& displaced) {
    return MoveFileExA(full_name(place, displaced).c_str(), full_name(place, place.name).c_str(),
                       MOVEFILE_REPLACE_EXISTING)
               ? 0
               : -1;
}

int remove_entry(const Place& place, const std::string& name, const FileIdentity& identity) {
    int removed = delete_own_file(full_name(place, name).c_str(), identity);
    return removed == -2 ? NOT_OURS : removed;
}

// Windows makes no file without a name: a fresh one, renamed once the copy is whole.
FileHandle create_unnamed_beside(const Place& place, std::string* name) {
    return create_beside(place, name);
}

// The handle was opened with FILE_SHARE_DELETE, so the file may be renamed while it is open;
// MoveFileExA without MOVEFILE_REPLACE_EXISTING replaces nothing. Hidden, as the search passes
// over hidden files.
int name_beside(const Place& place, FileHandle, const std::string& name,
                const std::string& final_name) {
    std::string to = full_name(place, final_name);
    if (to.size() >= MAX_PATH || !MoveFileExA(full_name(place, name).c_str(), to.c_str(), 0)) {
        return -1;
    }
    SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return 0;
}

FileHandle open_for_rewrite(const Place& place, const FileIdentity& expected) {
    std::string path = full_name(place, place.name);
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return INVALID_FILE_HANDLE;
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & not_plain) != 0 ||
        !same_file(identity_from(info), expected)) {
        CloseHandle(file);
        return INVALID_FILE_HANDLE;
    }
    return reinterpret_cast<FileHandle>(file);
}

int copy_data(FileHandle from, FileHandle to) {
    static thread_local char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle_of(from), buffer, sizeof buffer, &got, nullptr)) return -1;
        if (got == 0) return 0;
        if (!write_all(handle_of(to), buffer, got)) return -1;
    }
}

int rewind_file(FileHandle file) {
    return SetFilePointer(handle_of(file), 0, nullptr, FILE_BEGIN) == 0 ? 0 : -1;
}

int cut_here(FileHandle file) {
    return SetEndOfFile(handle_of(file)) ? 0 : -1;
}

// create_unnamed_beside makes only named files here.
int link_beside(const Place&, FileHandle, std::string*) {
    return -1;
}

// The handle that holds the file shares writing with no one else here.
bool written_by_others(FileHandle) {
    return false;
}

GuardResult guard_rewrite(FileHandle*, FileHandle) {
    return GUARD_NONE;
}

bool end_rewrite_guard(FileHandle) {
    return true;
}

int record_backup(FileHandle, const std::string&, const FileIdentity&) {
    return MARKS_UNSUPPORTED;
}

int recorded_backup(FileHandle, std::string*, FileIdentity*) {
    return MARKS_UNSUPPORTED;
}

int forget_backup(FileHandle) {
    return 0;
}

// A file's owner and access are the directory's business here: the name and the kind decide.
bool looks_like_backup_of(const EntryFacts&, const EntryFacts&) {
    return true;
}

void find_left_beside(const Place&, std::vector<std::string>*) {}

}  // namespace platform
