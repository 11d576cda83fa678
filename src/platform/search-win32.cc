#include <windows.h>

#include <cstring>
#include <string>

#include "platform/search.h"
#include "platform/win32/search_rules.h"

namespace platform {

namespace {

// Read-only, hidden, system, directory, archive and normal: the bits that decide.
constexpr DWORD PLAIN_FILE_BITS = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;
static_assert(PLAIN_FILE_BITS == 0xB7);

// The directory part of a pattern gets MAX_PATH bytes with its NUL, a match's full name twice
// that.
constexpr std::size_t FULL_NAME_ROOM = 2 * MAX_PATH;

struct Search {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string prefix;
    bool as_written = false;  // no wildcard in the pattern: it names its one match
};

// Fills `match` from the system's record: false, with nothing filled, when its full name does
// not fit.
bool fill_match(const Search& search, const WIN32_FIND_DATAA& found, Match* match) {
    std::size_t length = strnlen(found.cFileName, MAX_PATH - 1);
    if (search.prefix.size() + length >= FULL_NAME_ROOM) return false;
    match->full_name.assign(search.prefix).append(found.cFileName, length);
    match->kind = kind_of_attributes(found.dwFileAttributes);
    match->convertible = is_convertible(found.dwFileAttributes);
    match->as_written = search.as_written;
    return true;
}

// The search's next match whose full name fits: 0, or -1 when there is none.
int next_match(Search* search, Match* match) {
    WIN32_FIND_DATAA found;
    while (FindNextFileA(search->handle, &found)) {
        if (fill_match(*search, found, match)) return 0;
    }
    return -1;
}

}  // namespace

bool is_path_separator(unsigned char byte) {
    return byte == '\\' || byte == '/' || byte == ':';
}

bool is_double_byte_lead(unsigned char byte) {
    return IsDBCSLeadByte(byte) != FALSE;
}

int directory_prefix(const char* pattern, char* prefix, std::size_t capacity) {
    int last = -1;
    for (int k = 0; pattern[k] != '\0'; ++k) {
        unsigned char byte = static_cast<unsigned char>(pattern[k]);
        if (is_double_byte_lead(byte) && pattern[k + 1] != '\0') {
            ++k;  // the trail byte is never a separator, even 0x5C
        } else if (is_path_separator(byte)) {
            last = k;
        }
    }
    std::size_t length = static_cast<std::size_t>(last + 1);
    if (length >= capacity) {
        prefix[0] = '\0';
        return -1;
    }
    std::memcpy(prefix, pattern, length);
    prefix[length] = '\0';
    return static_cast<int>(length);
}

bool is_convertible(std::uint32_t attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    std::uint32_t m = attributes & PLAIN_FILE_BITS;
    return m == 0 || m == FILE_ATTRIBUTE_ARCHIVE || m == FILE_ATTRIBUTE_NORMAL;
}

MatchKind kind_of_attributes(std::uint32_t attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return MATCH_DIRECTORY;
    if (attributes & FILE_ATTRIBUTE_HIDDEN) return MATCH_HIDDEN;
    if (attributes & FILE_ATTRIBUTE_SYSTEM) return MATCH_SYSTEM;
    if (attributes & FILE_ATTRIBUTE_READONLY) return MATCH_READ_ONLY;
    return is_convertible(attributes) ? MATCH_PLAIN : MATCH_NOT_PLAIN;
}

SearchHandle find_first(const char* pattern, Match* match) {
    char prefix[MAX_PATH];
    if (directory_prefix(pattern, prefix, sizeof prefix) < 0) return INVALID_SEARCH_HANDLE;
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(pattern, &found);
    if (handle == INVALID_HANDLE_VALUE) return INVALID_SEARCH_HANDLE;
    auto* search = new Search{handle, prefix, std::strpbrk(pattern, "*?") == nullptr};
    if (!fill_match(*search, found, match) && next_match(search, match) != 0) {
        FindClose(handle);
        delete search;
        return INVALID_SEARCH_HANDLE;
    }
    return reinterpret_cast<SearchHandle>(search);
}

int find_next(SearchHandle handle, Match* match) {
    if (handle == INVALID_SEARCH_HANDLE) return -1;
    return next_match(reinterpret_cast<Search*>(handle), match);
}

int find_close(SearchHandle handle) {
    if (handle == INVALID_SEARCH_HANDLE) return -1;
    auto* search = reinterpret_cast<Search*>(handle);
    bool closed = FindClose(search->handle) != 0;
    delete search;
    return closed ? 0 : -1;
}

}  // namespace platform
