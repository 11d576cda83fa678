#include <windows.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/win32/identity.h"
#include "platform/win32/kept_files.h"

namespace platform {

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool information_of(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
    return GetFileInformationByHandle(handle, info) != FALSE;
}

// A plain file (no directory, no reparse point) of that identity, with no second name when
// `single` is asked.
bool is_expected(HANDLE handle, const FileIdentity* expected, bool single) {
    if (expected == nullptr) return true;
    BY_HANDLE_FILE_INFORMATION info;
    if (!information_of(handle, &info)) return false;
    const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return (info.dwFileAttributes & not_plain) == 0 && same_file(identity_from(info), *expected) &&
           (!single || info.nNumberOfLinks == 1);
}

// A handle whose kind the system cannot tell is no file that the streams can use.
FileHandle checked(HANDLE handle, const FileIdentity* expected, bool single) {
    if (handle == INVALID_HANDLE_VALUE) return INVALID_FILE_HANDLE;
    if (GetFileType(handle) == FILE_TYPE_UNKNOWN || !is_expected(handle, expected, single)) {
        CloseHandle(handle);
        return INVALID_FILE_HANDLE;
    }
    return reinterpret_cast<FileHandle>(handle);
}

// Larger requests are cut to what one call can take; callers ask for a buffer's worth.
DWORD call_size(std::size_t count) {
    return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(count);
}

}  // namespace

int identity_of(FileHandle handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!information_of(handle_of(handle), &info)) return -1;
    *identity = identity_from(info);
    return 0;
}

int identity_at(const char* path, FileIdentity* identity) {
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    int result = identity_of(reinterpret_cast<FileHandle>(handle), identity);
    CloseHandle(handle);
    return result;
}

// Shared for deletion too: a temporary file of ours is held by a handle that deletes it when it
// closes, which lets no other handle open it without that share; and a file being read may go.
FileHandle open_for_reading(const char* path, const FileIdentity* expected) {
    return checked(CreateFileA(path, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr),
                   expected, false);
}

// With an expected identity the file is opened as it is (a reparse point not followed) and
// emptied only once it has been seen to be ours; shared for deletion, as a temporary file of
// ours must be.
FileHandle open_for_writing(const char* path, const FileIdentity* expected) {
    if (expected == nullptr) {
        return checked(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
                       nullptr, false);
    }
    FileHandle handle = checked(CreateFileA(path, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                                expected, true);
    if (handle == INVALID_FILE_HANDLE) return handle;
    if (!SetEndOfFile(handle_of(handle))) {
        CloseHandle(handle_of(handle));
        return INVALID_FILE_HANDLE;
    }
    return handle;
}

int create_exclusive(const char* path, FileIdentity* made) {
    HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    bool known = identity_of(reinterpret_cast<FileHandle>(handle), made) == 0;
    if (!CloseHandle(handle) || !known) {
        DeleteFileA(path);
        return -1;
    }
    return 0;
}

int state_of(FileHandle handle, FileState* state) {
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(handle_of(handle), FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle_of(handle), FileStandardInfo, &standard,
                                      sizeof standard)) {
        return -1;
    }
    state->size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    state->modified = basic.LastWriteTime.QuadPart;
    state->changed = basic.ChangeTime.QuadPart;
    return 0;
}

// Shared for deletion as well, so that the copy back's ReplaceFileA may move the file aside
// while it is held.
FileHandle open_to_hold(const char* path, const FileIdentity& expected) {
    return checked(CreateFileA(path, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr),
                   &expected, false);
}

// Windows locks keep other handles from the bytes they cover, so the lock covers one byte far
// past any end of file: other runs that lock it wait for nothing else, and every read and
// write of the file's own bytes goes on as before.
LockResult lock_file(FileHandle handle) {
    OVERLAPPED where = {};
    where.Offset = 0xFFFFFFFE;
    where.OffsetHigh = 0x7FFFFFFF;
    if (LockFileEx(handle_of(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &where)) {
        return LOCK_TAKEN;
    }
    DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LOCK_BUSY
                                                                      : LOCK_UNSUPPORTED;
}

// Handles are limited only by memory.
int handles_to_spare() {
    return 1 << 20;
}

// A pipe whose writer has closed it ends there, as a file does.
long read_file(FileHandle handle, unsigned char* buffer, std::size_t count) {
    DWORD got = 0;
    if (!ReadFile(handle_of(handle), buffer, call_size(count), &got, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<long>(got);
}

namespace {

FailureKind kind_of(DWORD error) {
    switch (error) {
        case NO_ERROR:
            return FAILURE_NONE;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FAILURE_NO_ROOM;
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_GEN_FAILURE:
        case ERROR_WRITE_FAULT:
            return FAILURE_DEVICE;
        default:
            return FAILURE_OTHER;
    }
}

// The last failed write of a file, for take_write_failure; written and read on one thread.
FailureKind write_failure = FAILURE_NONE;

}  // namespace

FailureKind last_failure() {
    return kind_of(GetLastError());
}

FailureKind take_write_failure() {
    FailureKind kind = write_failure;
    write_failure = FAILURE_NONE;
    return kind;
}

// The flags of chattr have no counterpart here: the read-only attribute keeps a file out of
// the batch before this is asked.
bool is_append_only(FileHandle) {
    return false;
}

long write_file(FileHandle handle, const unsigned char* buffer, std::size_t count) {
    DWORD put = 0;
    if (!WriteFile(handle_of(handle), buffer, call_size(count), &put, nullptr)) {
        write_failure = kind_of(GetLastError());
        return -1;
    }
    return static_cast<long>(put);
}

// The low 32 bits of a new position can equal INVALID_SET_FILE_POINTER; only the error code
// tells a failure apart.
int step_back(FileHandle handle) {
    SetLastError(NO_ERROR);
    DWORD position = SetFilePointer(handle_of(handle), -1, nullptr, FILE_CURRENT);
    return position == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR ? -1 : 0;
}

int close_file(FileHandle handle) {
    return CloseHandle(handle_of(handle)) ? 0 : -1;
}

int begin_reading(FileHandle handle) {
    return SetFilePointer(handle_of(handle), 0, nullptr, FILE_BEGIN) == 0 ? 0 : -1;
}

// The temporary files are ours alone to the last: emptied from the start.
int begin_writing(FileHandle handle) {
    HANDLE file = handle_of(handle);
    if (GetFileType(file) != FILE_TYPE_DISK) return -1;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 || !SetEndOfFile(file)) return -1;
    return 0;
}

int end_writing(FileHandle) {
    return 0;
}

namespace {

std::int64_t steps_of(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

FILETIME filetime_of(std::int64_t steps) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(steps) & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(steps) >> 32);
    return time;
}

FileHandle standard_handle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return INVALID_FILE_HANDLE;
    return reinterpret_cast<FileHandle>(handle);
}

}  // namespace

int times_of(FileHandle handle, FileTimes* times) {
    FILETIME accessed, modified;
    if (!GetFileTime(handle_of(handle), nullptr, &accessed, &modified)) return -1;
    times->accessed = steps_of(accessed);
    times->modified = steps_of(modified);
    return 0;
}

int set_times(FileHandle handle, const FileTimes& times) {
    FILETIME accessed = filetime_of(times.accessed);
    FILETIME modified = filetime_of(times.modified);
    return SetFileTime(handle_of(handle), nullptr, &accessed, &modified) ? 0 : -1;
}

FileHandle standard_input() {
    return standard_handle(STD_INPUT_HANDLE);
}

FileHandle standard_output() {
    return standard_handle(STD_OUTPUT_HANDLE);
}

bool is_disk_file(FileHandle handle) {
    return GetFileType(handle_of(handle)) == FILE_TYPE_DISK;
}

int close_standard_output() {
    FileHandle handle = standard_output();
    if (handle == INVALID_FILE_HANDLE) return 0;
    return CloseHandle(handle_of(handle)) ? 0 : -1;
}

// The console build writes its files in small blocks and leaves their write-back to the system.
int start_writeback(FileHandle, std::uint64_t, std::uint64_t) {
    return 0;
}

void drop_cached(FileHandle, std::uint64_t, std::uint64_t) {}

// The deletion goes through the handle that was checked, so it removes that file and no other
// that may have taken the name meanwhile. A file that its keeper holds for deletion goes with
// its last handle once the keeper has let it go: the system may refuse it to the open below
// meanwhile (a deletion pending), or have removed it already.
int delete_own_file(const char* path, const FileIdentity& identity) {
    bool kept = let_file_go(identity);
    HANDLE handle = CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (kept) return 0;
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? -2 : -1;
    }
    if (!is_expected(handle, &identity, false)) {
        CloseHandle(handle);
        return -2;
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    bool deleted =
        SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    CloseHandle(handle);
    return deleted || kept ? 0 : -1;
}

namespace {

struct Keeper {
    FileIdentity identity;
    std::string path;
    HANDLE handle;
    KeptAs as;
};

// Every file kept, under its lock: the main flow keeps and lets go, the interrupt's clean-up
// lets go from its own thread. Each call holds the lock for one or two system calls.
std::mutex keepers_lock;
std::vector<Keeper> keepers;

bool set_disposition(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(remove ? TRUE : FALSE)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

// Takes the keeper of the file out of the list (by its identity, or else by its path): the
// keeper, or nothing when none is kept.
bool take_keeper(const FileIdentity* identity, const std::string* path, Keeper* keeper) {
    for (std::size_t i = 0; i < keepers.size(); ++i) {
        bool match = identity != nullptr ? same_file(keepers[i].identity, *identity)
                                         : keepers[i].path == *path;
        if (!match) continue;
        *keeper = std::move(keepers[i]);
        keepers.erase(keepers.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

}  // namespace

bool keep_file(const FileIdentity& identity, const std::string& path, HANDLE keeper, KeptAs as) {
    if (as == KeptAs::DELETE_PENDING && !set_disposition(keeper, true)) {
        CloseHandle(keeper);
        return false;
    }
    std::lock_guard<std::mutex> lock(keepers_lock);
    keepers.push_back({identity, path, keeper, as});
    return true;
}

bool let_file_stay(const std::string& path) {
    std::lock_guard<std::mutex> lock(keepers_lock);
    Keeper keeper;
    if (!take_keeper(nullptr, &path, &keeper)) return true;
    if (keeper.as != KeptAs::DELETE_PENDING || !set_disposition(keeper.handle, false)) {
        keepers.push_back(std::move(keeper));
        return false;
    }
    CloseHandle(keeper.handle);
    return true;
}

bool kept_information(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    std::lock_guard<std::mutex> lock(keepers_lock);
    for (const Keeper& keeper : keepers) {
        if (keeper.path == path) return GetFileInformationByHandle(keeper.handle, info) != FALSE;
    }
    return false;
}

bool set_kept_attributes(const std::string& path, DWORD attributes) {
    std::lock_guard<std::mutex> lock(keepers_lock);
    for (const Keeper& keeper : keepers) {
        if (keeper.path != path) continue;
        FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
        basic.FileAttributes = attributes;
        return SetFileInformationByHandle(keeper.handle, FileBasicInfo, &basic, sizeof basic) !=
               FALSE;
    }
    return false;
}

bool let_file_go(const FileIdentity& identity) {
    std::lock_guard<std::mutex> lock(keepers_lock);
    Keeper keeper;
    if (!take_keeper(&identity, nullptr, &keeper)) return false;
    CloseHandle(keeper.handle);
    return true;
}

}  // namespace platform
