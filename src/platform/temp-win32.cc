#include <windows.h>

#include "platform/temp.h"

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

bool removes_freely(const std::string&) {
    return true;
}

// With 0 as the unique number the system picks a name that no file has and creates the file
// empty; the name fills MAX_PATH bytes at most. The directory is the user's own; the file is
// opened once, unshared, to read its identity; when it is kept open, the handle shares it, so
// that the conversion opens it by its name and the batch may move or delete it meanwhile.
int create_temp_file(const std::string& directory, const char* prefix, std::string* name,
                     FileIdentity* made, FileHandle* kept) {
    char path[MAX_PATH];
    if (GetTempFileNameA(directory.c_str(), prefix, 0, path) == 0) return -1;
    DWORD share = kept != nullptr ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    FileHandle handle = reinterpret_cast<FileHandle>(file);
    if (file == INVALID_HANDLE_VALUE || identity_of(handle, made) != 0) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileA(path);
        return -1;
    }
    if (kept != nullptr) {
        *kept = handle;
    } else {
        CloseHandle(file);
    }
    name->assign(path);
    return 0;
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

void find_left_in(const std::string&, const char* const*, int, std::vector<std::string>*) {}

}  // namespace platform
