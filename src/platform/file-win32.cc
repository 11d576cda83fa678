#include <windows.h>

#include "platform/file.h"

namespace platform {

namespace {

HANDLE handle_of(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// A handle whose kind the system cannot tell is no file that the streams can use.
FileHandle checked(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return INVALID_FILE_HANDLE;
    if (GetFileType(handle) == FILE_TYPE_UNKNOWN) {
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

FileHandle open_for_reading(const char* path) {
    return checked(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle open_for_writing(const char* path) {
    return checked(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

long read_file(FileHandle handle, unsigned char* buffer, std::size_t count) {
    DWORD got = 0;
    if (!ReadFile(handle_of(handle), buffer, call_size(count), &got, nullptr)) return -1;
    return static_cast<long>(got);
}

long write_file(FileHandle handle, const unsigned char* buffer, std::size_t count) {
    DWORD put = 0;
    if (!WriteFile(handle_of(handle), buffer, call_size(count), &put, nullptr)) return -1;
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

int delete_file(const char* path) {
    return DeleteFileA(path) ? 0 : -1;
}

}  // namespace platform
