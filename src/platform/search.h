// Wildcard search over one directory: the pattern's last component may hold * and ?.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t ATTRIBUTE_READONLY = 0x01;
inline constexpr std::uint32_t ATTRIBUTE_HIDDEN = 0x02;
inline constexpr std::uint32_t ATTRIBUTE_SYSTEM = 0x04;
inline constexpr std::uint32_t ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr std::uint32_t ATTRIBUTE_NORMAL = 0x80;

inline constexpr int MATCH_NAME_SIZE = 260;

// The platform's record of one match; the field names are those of the Windows record.
struct MatchRecord {
    std::uint32_t dwFileAttributes;
    char cFileName[MATCH_NAME_SIZE];
};

using SearchHandle = std::intptr_t;
inline constexpr SearchHandle INVALID_SEARCH_HANDLE = -1;

// Starts a search and fills `record` with the first match; INVALID_SEARCH_HANDLE when nothing
// matches or the pattern names no readable directory. Where a name may hold * and ?, a pattern
// that names an existing entry as it is written gives that entry alone.
SearchHandle find_first(const char* pattern, MatchRecord* record);

// The next match: 0, or -1 when there is none.
int find_next(SearchHandle handle, MatchRecord* record);

// Ends the search: 0, or -1 when the platform refused.
int find_close(SearchHandle handle);

}  // namespace platform
