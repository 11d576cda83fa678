#include <windows.h>

#include "platform/temp.h"

namespace platform {

// GetTempPathA already gives the contract's results: the length when the path fits, the size
// that it needs with its NUL when it does not, and 0 on a failure.
std::size_t temp_directory(char* buffer, std::size_t capacity) {
    DWORD size = capacity > MAXDWORD ? MAXDWORD : static_cast<DWORD>(capacity);
    return GetTempPathA(size, buffer);
}

bool removes_freely(const char*) {
    return true;
}

// With 0 as the unique number the system picks a name that no file has, creates the file
// empty and fills `name_out`, which holds MAX_PATH bytes. The directory is the user's own; the
// file is opened once, unshared, to read its identity (and kept open when asked).
int create_temp_file(const char* directory, const char* prefix, char* name_out, FileIdentity* made,
                     FileHandle* kept) {
    if (GetTempFileNameA(directory, prefix, 0, name_out) == 0) return -1;
    HANDLE file = CreateFileA(name_out, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    FileHandle handle = reinterpret_cast<FileHandle>(file);
    if (file == INVALID_HANDLE_VALUE || identity_of(handle, made) != 0) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileA(name_out);
        return -1;
    }
    if (kept != nullptr) {
        *kept = handle;
    } else {
        CloseHandle(file);
    }
    return 0;
}

}  // namespace platform
