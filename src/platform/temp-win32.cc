#include <windows.h>

#include <random>

#include "platform/temp.h"
#include "platform/win32/kept_files.h"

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
// file is made here with CREATE_NEW, so that it is ours alone. A file the caller does not keep
// open is the run's scratch file: its first handle deletes it on close, and is held until
// delete_own_file, so that whatever ends the process takes the file with it. A file the caller
// keeps (a backup) is to outlast a failure, and is a plain one. The directory is the user's own.
int create_temp_file(const std::string& directory, const char* prefix, std::string* name,
                     FileIdentity* made, FileHandle* kept) {
    std::random_device random;
    const DWORD flags = kept == nullptr ? FILE_FLAG_DELETE_ON_CLOSE : 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char path[MAX_PATH];
        UINT number = 1 + random() % 0xFFFF;
        if (GetTempFileNameA(directory.c_str(), prefix, number, path) == 0) return -1;
        HANDLE file = CreateFileA(
            path, GENERIC_READ | GENERIC_WRITE | DELETE,
            kept == nullptr ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0, nullptr,
            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return -1;
        }
        FileHandle handle = reinterpret_cast<FileHandle>(file);
        if (identity_of(handle, made) != 0) {
            CloseHandle(file);
            if (kept != nullptr) DeleteFileA(path);
            return -1;
        }
        if (kept != nullptr) {
            *kept = handle;
        } else if (!keep_file(*made, path, file, KeptAs::DELETE_ON_CLOSE)) {
            return -1;
        }
        name->assign(path);
        return 0;
    }
    return -1;
}

}  // namespace platform
