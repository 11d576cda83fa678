// The Windows part of the test harness, for the unit tests of the Windows build: fresh
// directories and the files held open.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "harness.h"

namespace harness {

// A new, empty directory in the temporary directory, under a name the system made unique. The
// name's file is deleted before the directory takes it, so a test started at the same moment
// may get the same name in between: then another name is tried.
TempDir::TempDir() {
    char base[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, base);
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no temporary directory");
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[MAX_PATH];
        if (GetTempFileNameA(base, "ktt", 0, name) == 0) break;
        if (DeleteFileA(name) && CreateDirectoryA(name, nullptr)) {
            path_ = name;
            return;
        }
    }
    throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        SetFileAttributesA(it->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(path_, error);
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int delete_file(const std::string& path) {
    return DeleteFileA(path.c_str()) ? 0 : -1;
}

std::vector<std::string> list_directory(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name != "." && name != "..") names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A handle open on a file, in this process or another, makes an open for exclusive use fail with
// a sharing violation. (The process's own handles cannot be counted: wine gives no count, and
// its server does not survive listing the system's handles while processes come and go.)
int open_handle_count(const std::vector<std::string>& files) {
    int held = 0;
    for (const std::string& file : files) {
        HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
            ++held;
        }
    }
    return held;
}

}  // namespace harness
