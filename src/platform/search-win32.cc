/*
 * Lists the files that a pattern matches through the ANSI find calls of Windows and sorts each
 * into a kind. find_first allocates a Search, whose pointer serves as the handle; find_next
 * fetches further matches into the caller's Match, and find_close must end the search to free it.
 * Both finders pass what the system found through fill_match, which puts the pattern's directory
 * back before the name and judges the attributes. A pattern too long for the system still yields
 * one match, of kind MATCH_TOO_LONG, so the caller can report it.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/search.h"
#include "platform/win32/paths.h"
#include "platform/win32/search_rules.h"

namespace platform {

namespace {

// Read-only, hidden, system, directory, archive and normal: the bits that decide.
constexpr DWORD PLAIN_FILE_BITS = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;
static_assert(PLAIN_FILE_BITS == 0xB7);

struct Search {
    HANDLE handle = INVALID_HANDLE_VALUE;  // none for a pattern too long to search
    std::string prefix;
    bool as_written = false;  // no wildcard in the pattern: it names its one match
};

// Whether the system can reach `name` as the current directory leads it there: its full path
// within the paths that the system takes.
bool reachable(const std::string& name) {
    char full[PATH_BYTES_ROOM];
    DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
    // GetFullPathNameA gives 0 on failure and, when the buffer is too small, the size it needs;
    // only a length below the buffer's size means that `full` was filled.
    return length > 0 && length < sizeof full && system_length(full, length) <= SYSTEM_PATH_UNITS;
}

// The system reports a bare name, so the search's prefix goes before it: "C:\a\*.txt" finding
// "b.txt" gives "C:\a\b.txt".
void fill_match(const Search& search, const WIN32_FIND_DATAA& found, Match* match) {
    std::size_t length = strnlen(found.cFileName, MAX_PATH - 1);
    match->full_name.assign(search.prefix).append(found.cFileName, length);
    match->as_written = search.as_written;
    if (!reachable(match->full_name)) {
        match->kind = MATCH_TOO_LONG;
        match->convertible = false;
        return;
    }
    DWORD attributes = found.dwFileAttributes;
    // A file under one of our own names counts as hidden and so is not convertible; a directory so
    // named is still a directory, since that bit is tested first.
    if (is_own_name(found.cFileName)) attributes |= FILE_ATTRIBUTE_HIDDEN;
    match->kind = kind_of_attributes(attributes);
    match->convertible = is_convertible(attributes);
}

// A search over no directory at all: the pattern alone, as a name the system cannot reach.
SearchHandle too_long(const char* pattern, Match* match) {
    match->full_name = pattern;
    match->kind = MATCH_TOO_LONG;
    match->convertible = false;
    match->as_written = true;
    // With no system handle in it, find_next ends at once and find_close has only the memory to
    // free.
    return reinterpret_cast<SearchHandle>(new Search{});
}

}  // namespace

bool is_path_separator(unsigned char byte) {
    return byte == '\\' || byte == '/' || byte == ':';
}

bool is_double_byte_lead(unsigned char byte) {
    return IsDBCSLeadByte(byte) != FALSE;
}

// Copies the pattern up to and including its last separator and returns that length: 5 for
// "C:\a\*.txt", 2 for "C:*.txt", 0 for "*.txt". The capacity must leave room for the terminator,
// else -1 and an empty prefix.
int directory_prefix(const char* pattern, char* prefix, std::size_t capacity) {
    int last = -1;
    for (int k = 0; pattern[k] != '\0'; ++k) {
        unsigned char byte = static_cast<unsigned char>(pattern[k]);
        // A lead byte that ends the string is not skipped over, or the loop would step past the
        // terminator.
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
    // Bits outside the mask, such as compressed, do not count. Archive with read-only (0x21)
    // fails, since just one of the accepted values may remain.
    std::uint32_t m = attributes & PLAIN_FILE_BITS;
    return m == 0 || m == FILE_ATTRIBUTE_ARCHIVE || m == FILE_ATTRIBUTE_NORMAL;
}

// The first bit that applies decides: a file both hidden and read-only (0x03) is MATCH_HIDDEN.
MatchKind kind_of_attributes(std::uint32_t attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return MATCH_DIRECTORY;
    if (attributes & FILE_ATTRIBUTE_HIDDEN) return MATCH_HIDDEN;
    if (attributes & FILE_ATTRIBUTE_SYSTEM) return MATCH_SYSTEM;
    if (attributes & FILE_ATTRIBUTE_READONLY) return MATCH_READ_ONLY;
    return is_convertible(attributes) ? MATCH_PLAIN : MATCH_NOT_PLAIN;
}

// ".ktb" and four hex digits in lower case, with ".old" or not; earlier versions gave sixteen.
bool is_own_name(const char* name) {
    if (std::strncmp(name, ".ktb", 4) != 0) return false;
    std::size_t digits = 0;
    for (const char* c = name + 4; (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'); ++c) {
        ++digits;
    }
    const char* rest = name + 4 + digits;
    return (digits == 4 || digits == 16) && (*rest == '\0' || std::strcmp(rest, ".old") == 0);
}

SearchHandle find_first(const char* pattern, Match* match) {
    std::size_t length = std::strlen(pattern);
    char prefix[PATH_BYTES_ROOM];
    if (system_length(pattern, length) > SYSTEM_PATH_UNITS ||
        directory_prefix(pattern, prefix, sizeof prefix) < 0) {
        return too_long(pattern, match);
    }
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(pattern, &found);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILENAME_EXCED_RANGE ? too_long(pattern, match)
                                                            : INVALID_SEARCH_HANDLE;
    }
    // The wildcard test may go byte by byte, as trail bytes start at 0x40, above both '*' and '?'.
    auto* search = new Search{handle, prefix, std::strpbrk(pattern, "*?") == nullptr};
    fill_match(*search, found, match);
    return reinterpret_cast<SearchHandle>(search);
}

int find_next(SearchHandle handle, Match* match) {
    if (handle == INVALID_SEARCH_HANDLE) return -1;
    auto* search = reinterpret_cast<Search*>(handle);
    WIN32_FIND_DATAA found;
    // The end of the matches and a failure both give -1, and the search stays open until
    // find_close.
    if (search->handle == INVALID_HANDLE_VALUE || !FindNextFileA(search->handle, &found)) {
        return -1;
    }
    fill_match(*search, found, match);
    return 0;
}

int find_close(SearchHandle handle) {
    if (handle == INVALID_SEARCH_HANDLE) return -1;
    auto* search = reinterpret_cast<Search*>(handle);
    bool closed = search->handle == INVALID_HANDLE_VALUE || FindClose(search->handle) != 0;
    // Freed even when FindClose failed, so the handle must not be used again after either result.
    delete search;
    return closed ? 0 : -1;
}

}  // namespace platform
