// How long a path is as the system counts it: in UTF-16 units, after the ANSI code page's bytes
// have been read as characters, so that a Japanese character of code page 932 counts once,
// as its two bytes do not. The -A calls take a path of at most MAX_PATH - 1 such units.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace platform {

// The room for the longest full path the system takes in its -A calls, in units.
inline constexpr std::size_t SYSTEM_PATH_UNITS = MAX_PATH - 1;

// The bytes that a path of SYSTEM_PATH_UNITS units can take in the ANSI code page: up to two a
// character in a double-byte code page, three in UTF-8 (which some systems have as their own),
// and the NUL.
inline constexpr std::size_t PATH_BYTES_ROOM = 3 * MAX_PATH + 1;

inline std::size_t system_length(const char* path, std::size_t bytes) {
    if (bytes == 0) return 0;
    if (bytes > 0x7FFFFFFF) return bytes;
    int units = MultiByteToWideChar(CP_ACP, 0, path, static_cast<int>(bytes), nullptr, 0);
    return units <= 0 ? bytes : static_cast<std::size_t>(units);
}

inline std::size_t system_length(const std::string& path) {
    return system_length(path.data(), path.size());
}

// Whether the system takes `path` in its -A calls.
inline bool system_takes(const std::string& path) {
    return system_length(path) <= SYSTEM_PATH_UNITS;
}

}  // namespace platform
