#include <windows.h>

#include <cstring>
#include <random>

#include "platform/temp.h"
#include "platform/win32/kept_files.h"
#include "platform/win32/leftovers.h"

namespace platform {

// GetTempPathA gives the length when the path fits the room given, and the size it needs with
// its NUL when it does not: a path of 259 bytes or more leaves no room in MAX_PATH for a name.
bool temp_directory(std::string* directory) {
    char path[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH - 1, path);
    if (length == 0 || length >= MAX_PATH - 1) return false;
    directory->assign(path, length);
    return true;
}

// GetTempPathA looks at TMP first.
const char* temp_directory_variable() {
    return "TMP";
}

bool removes_freely(const std::string&) {
    return true;
}

// GetTempFileNameA names the file (prefix, four hex digits of the number given, ".tmp") and the
// file is made here with CREATE_NEW, so that it is ours alone. The run's scratch file (the
// prefix "ktb", or any file that the caller does not keep open) is held from its making by a
// handle that deletes it on close, until delete_own_file: whatever ends the process takes the
// file with it. Every other handle on it must share deletion; one kept for the caller is a
// second handle of its own. A file that the caller keeps under another prefix (a backup) is to
// outlast a failure, and is a plain one. The directory is the user's own.
int create_temp_file(const std::string& directory, const char* prefix, std::string* name,
                     FileIdentity* made, FileHandle* kept) {
    const bool scratch = kept == nullptr || std::strcmp(prefix, "ktb") == 0;
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char path[MAX_PATH];
        UINT number = 1 + random() % 0xFFFF;
        if (GetTempFileNameA(directory.c_str(), prefix, number, path) == 0) return -1;
        HANDLE file = CreateFileA(
            path, GENERIC_READ | GENERIC_WRITE | DELETE,
            scratch ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0, nullptr,
            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | (scratch ? FILE_FLAG_DELETE_ON_CLOSE : 0), nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return -1;
        }
        if (identity_of(reinterpret_cast<FileHandle>(file), made) != 0) {
            CloseHandle(file);
            if (!scratch) DeleteFileA(path);
            return -1;
        }
        if (!scratch) {
            *kept = reinterpret_cast<FileHandle>(file);
            name->assign(path);
            return 0;
        }
        HANDLE second = nullptr;
        if (kept != nullptr && !DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(),
                                                &second, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            CloseHandle(file);
            return -1;
        }
        if (!keep_file(*made, path, file, KeptAs::DELETE_ON_CLOSE)) {
            if (second != nullptr) CloseHandle(second);
            return -1;
        }
        if (kept != nullptr) *kept = reinterpret_cast<FileHandle>(second);
        name->assign(path);
        return 0;
    }
    return -1;
}

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// `prefix`, one to four hex digits and ".tmp" in either case, as GetTempFileNameA names files.
bool is_temp_name(const char* name, const char* prefix) {
    std::size_t length = std::strlen(prefix);
    if (_strnicmp(name, prefix, length) != 0) return false;
    const char* digits = name + length;
    std::size_t count = 0;
    while (count < 4 && is_hex(digits[count])) ++count;
    return count > 0 && _stricmp(digits + count, ".tmp") == 0;
}

}  // namespace

void find_temp_left_in(const std::string& directory, const char* const* prefixes, int count,
                       std::vector<std::string>* found) {
    for (int i = 0; i < count; ++i) {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA((directory + prefixes[i] + "*.tmp").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                !is_temp_name(entry.cFileName, prefixes[i])) {
                continue;
            }
            std::string path = directory + entry.cFileName;
            if (held_by_nobody(path)) found->push_back(path);
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
}

// Windows makes no file without a name: the caller makes a named one.
int create_unnamed_temp_file(const std::string&, FileHandle*, FileIdentity*, std::string*) {
    return -1;
}

int name_unnamed_file(const std::string&, FileHandle, const char*, std::string*) {
    return -1;
}

bool survives_power_cut(const std::string&) {
    return true;
}

// The entries of a directory reach the disk with the file system's own journal.
int flush_directory(const std::string&) {
    return 0;
}

void find_left_in(const std::string& directory, const char* const* prefixes, int prefix_count,
                  std::vector<std::string>* found) {
    find_temp_left_in(directory, prefixes, prefix_count, found);
}

}  // namespace platform
