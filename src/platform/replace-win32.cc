#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "platform/replace.h"
#include "platform/win32/identity.h"
#include "platform/win32/kept_files.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/paths.h"
#include "platform/win32/search_rules.h"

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

// The suffix of the old file's name while a swap has it beside the new one.
constexpr const char* DISPLACED_SUFFIX = ".old";

// A new file of ours beside the place's file: ".ktb" and four hex digits, a name short enough
// to leave nearly all of the system's paths to the directory, made with CREATE_NEW so that it
// is ours alone and with the hidden attribute, so that no search lists it. With `kept` it goes
// by itself when the process ends, until let_file_stay lets it stay: the new file of a swap,
// which a kill must not leave. Shared for deletion, for the clean-up. The path of the old file
// that a swap puts beside it must fit as well.
FileHandle create_fresh(const Place& place, std::string* name, bool kept) {
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char candidate[16];
        std::snprintf(candidate, sizeof candidate, ".ktb%04x", random() & 0xFFFFu);
        std::string path = full_name(place, candidate);
        if (!system_takes(path + DISPLACED_SUFFIX)) return INVALID_FILE_HANDLE;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, SHARE_ALL,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return INVALID_FILE_HANDLE;
        }
        if (kept) {
            HANDLE keeper = nullptr;
            BY_HANDLE_FILE_INFORMATION info;
            bool held = GetFileInformationByHandle(file, &info) &&
                        DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &keeper, 0,
                                        FALSE, DUPLICATE_SAME_ACCESS) &&
                        keep_file(identity_from(info), path, keeper, KeptAs::DELETE_PENDING);
            if (!held) {
                FILE_DISPOSITION_INFO disposition = {TRUE};
                SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                           sizeof disposition);
                CloseHandle(file);
                return INVALID_FILE_HANDLE;
            }
        }
        *name = candidate;
        return reinterpret_cast<FileHandle>(file);
    }
    return INVALID_FILE_HANDLE;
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

// The system's full path; a Windows name leads to its file itself, so nothing is resolved. A path
// longer than the system takes is no place.
int find_place(const char* target, Place* place) {
    char full[PATH_BYTES_ROOM];
    char* file_part = nullptr;
    DWORD length = GetFullPathNameA(target, sizeof full, full, &file_part);
    if (length == 0 || length >= sizeof full || file_part == nullptr || *file_part == '\0' ||
        system_length(full, length) > SYSTEM_PATH_UNITS) {
        return -1;
    }
    place->directory.assign(full, static_cast<std::size_t>(file_part - full));
    place->name.assign(file_part);
    place->folder = -1;
    return 0;
}

int find_entry_place(const char* path, Place* place) {
    return find_place(path, place);
}

void leave_place(Place*) {}

// No directory is held open: its identity is read through a handle opened for that alone.
int place_identity(const Place& place, FileIdentity* identity) {
    HANDLE folder = CreateFileA(place.directory.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(folder, &info) != FALSE;
    CloseHandle(folder);
    if (!known) return -1;
    *identity = identity_from(info);
    return 0;
}

// A file of ours kept for deletion is seen through its keeper.
int entry_facts(const Place& place, const char* name, EntryFacts* facts) {
    std::string path = place.directory + name;
    BY_HANDLE_FILE_INFORMATION info;
    if (!kept_information(path, &info)) {
        HANDLE handle =
            CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return -1;
        bool known = GetFileInformationByHandle(handle, &info) != FALSE;
        CloseHandle(handle);
        if (!known) return -1;
    }
    facts->identity = identity_from(info);
    facts->plain =
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    facts->links = info.nNumberOfLinks;
    facts->keeps_owner = true;  // the swap keeps the old file's security and attributes
    facts->ours = true;
    return 0;
}

FileHandle create_beside(const Place& place, std::string* name) {
    return create_fresh(place, name, true);
}

// The temporary file is held by a handle that deletes it when it closes, a deletion that would
// go with the file into a target's place: its text is always copied into a new file beside it.
int move_beside(const Place&, const FileIdentity&, const Place&, std::string*) {
    return -1;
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
int read_attributes(const Place&, CarriedAttributes* attributes, FileHandle) {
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

void flush_files(const std::vector<FileHandle>& files, std::vector<FailureKind>* failures) {
    failures->assign(files.size(), FAILURE_NONE);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (flush_file(files[i]) != 0) (*failures)[i] = last_failure();
    }
}

int flush_place(const Place&, FileHandle) {
    return 0;
}

// An open for reading that shares nothing succeeds only when no other handle is open.
bool held_by_nobody(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool plain =
        GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    CloseHandle(file);
    return plain;
}

void find_own_left_in(const std::string& directory, std::vector<std::string>* found) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((directory + ".ktb*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !is_own_name(entry.cFileName)) {
            continue;
        }
        std::string path = directory + entry.cFileName;
        if (held_by_nobody(path)) found->push_back(path);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

// An old file's name is its new file's with ".old": each ".ktbXXXX.old" whose ".ktbXXXX" is
// there too, neither held.
void find_left_pairs(const Place& place, std::vector<LeftPair>* found) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((place.directory + ".ktb*" + DISPLACED_SUFFIX).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string old_name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !is_own_name(entry.cFileName) ||
            old_name.size() <= std::strlen(DISPLACED_SUFFIX)) {
            continue;
        }
        std::string new_name = old_name.substr(0, old_name.size() - std::strlen(DISPLACED_SUFFIX));
        LeftPair pair{full_name(place, old_name), full_name(place, new_name)};
        if (held_by_nobody(pair.old_text) && held_by_nobody(pair.new_text)) {
            found->push_back(pair);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

int entry_identity(const Place& place, const char* name, FileIdentity* identity) {
    EntryFacts facts;
    if (entry_facts(place, name, &facts) != 0 || !facts.plain) return -1;
    *identity = facts.identity;
    return 0;
}

bool has_room_beside(const char* target) {
    Place place;
    return find_place(target, &place) == 0 &&
           system_takes(place.directory + ".ktb0000" + DISPLACED_SUFFIX);
}

// The system says at the first step: a file that cannot be made there fails there.
bool may_change_entries(const Place&) {
    return true;
}

// ReplaceFileA with a backup name: the old file moves to the backup's name in the same call that
// puts the new one in its place. First the new file is given the old file's attributes, which
// the call does not carry over, and then let stay, at the last moment (a kill from there to the
// call leaves it); after it, the old
// file is ours: hidden, and kept for deletion until the caller removes it or undoes the swap,
// so that a kill once the new text is in place takes the old one along. A swap that fails half-way
// leaves the old file under one of the two names, never under none; it is moved back, or, failing
// that, the new file is moved in and the old one stays displaced for the caller to judge.
SwapResult swap_into_place(const Place& place, const std::string& new_name,
                           std::string* displaced) {
    std::string target = full_name(place, place.name);
    std::string replacement = full_name(place, new_name);
    std::string backup_name = new_name + DISPLACED_SUFFIX;
    std::string backup = full_name(place, backup_name);
    if (!system_takes(backup)) return SWAP_UNSUPPORTED;
    DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !set_kept_attributes(replacement, attributes) ||
        !let_file_stay(replacement)) {
        return SWAP_FAILED;
    }
    if (ReplaceFileA(target.c_str(), replacement.c_str(), backup.c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        HANDLE keeper =
            CreateFileA(backup.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                        SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        BY_HANDLE_FILE_INFORMATION info;
        bool kept = false;  // keep_file closes the keeper when it cannot keep the file
        if (keeper != INVALID_HANDLE_VALUE) {
            if (GetFileInformationByHandle(keeper, &info)) {
                kept = keep_file(identity_from(info), backup, keeper, KeptAs::DELETE_PENDING);
            } else {
                CloseHandle(keeper);
            }
        }
        if (!kept || !set_kept_attributes(backup, attributes | FILE_ATTRIBUTE_HIDDEN)) {
            SetFileAttributesA(backup.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
        }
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

// Moving the displaced file back over the target's name replaces the new file there; it loses
// the hidden attribute that it had while it was ours (a file converted never has it).
int undo_swap(const Place& place, const std::string&, const std::string& displaced) {
    std::string target = full_name(place, place.name);
    std::string from = full_name(place, displaced);
    if (!let_file_stay(from) ||
        !MoveFileExA(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return -1;
    }
    DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) {
        SetFileAttributesA(target.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
    }
    return 0;
}

int remove_entry(const Place& place, const std::string& name, const FileIdentity& identity) {
    int removed = delete_own_file(full_name(place, name).c_str(), identity);
    return removed == -2 ? NOT_OURS : removed;
}

// Windows makes no file without a name: a fresh one, renamed once the copy is whole; it is to
// outlast a kill (the backup of a rewrite in place), so it is not kept for deletion.
FileHandle create_unnamed_beside(const Place& place, std::string* name) {
    return create_fresh(place, name, false);
}

// Every file is named here: the new one goes with its handle unless it takes the target's place.
FileHandle create_new_beside(const Place& place, std::string* name) {
    return create_beside(place, name);
}

// The handle was opened with FILE_SHARE_DELETE, so the file may be renamed while it is open;
// MoveFileExA without MOVEFILE_REPLACE_EXISTING replaces nothing. The file keeps the hidden
// attribute that it was made with.
int name_beside(const Place& place, FileHandle, const std::string& name,
                const std::string& final_name) {
    std::string to = full_name(place, final_name);
    if (!system_takes(to) || !MoveFileExA(full_name(place, name).c_str(), to.c_str(), 0)) {
        return -1;
    }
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

void find_left_beside(const Place& place, std::vector<std::string>* found) {
    find_own_left_in(place.directory, found);
}

}  // namespace platform
