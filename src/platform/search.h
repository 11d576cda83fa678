// Wildcard search over one directory: the pattern's last component may hold * and ?.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What a match is, for the batch: a plain file that it converts, or why it is not one. A match
// that is several of these is the first of them in this order.
enum MatchKind : int {
    MATCH_PLAIN = 0,
    MATCH_DIRECTORY,
    MATCH_NOT_PLAIN,  // a device, a FIFO, a socket, a link that leads nowhere
    MATCH_HIDDEN,     // POSIX: a name that begins with '.'
    MATCH_SYSTEM,     // Windows: the system attribute
    MATCH_READ_ONLY,  // no write permission for us, or the read-only attribute
    MATCH_TOO_LONG,   // its path is longer than the system's paths run (Windows: MAX_PATH)
};

// One match: the name to reach it by (the pattern's directory part as the pattern writes it,
// then the name found there), and whether the batch converts it: a plain file, neither a
// directory nor a device nor a link that leads nowhere, and not read-only, hidden or a system
// file. `as_written`: the pattern named this entry itself rather than matching it with a
// wildcard.
struct Match {
    std::string full_name;
    bool convertible = false;
    MatchKind kind = MATCH_NOT_PLAIN;
    bool as_written = false;
};

using SearchHandle = std::intptr_t;
inline constexpr SearchHandle INVALID_SEARCH_HANDLE = -1;

// Starts a search and fills `match` with the first match; INVALID_SEARCH_HANDLE when nothing
// matches or the pattern names no readable directory. On Windows a pattern that is itself longer
// than the system's paths run gives itself as its one match, of kind MATCH_TOO_LONG, and so does
// a match whose full path is. Where a name may hold * and ?, a pattern that names an existing
// entry as it is written gives that entry alone.
SearchHandle find_first(const char* pattern, Match* match);

// The next match: 0, or -1 when there is none.
int find_next(SearchHandle handle, Match* match);

// Ends the search: 0, or -1 when the platform refused.
int find_close(SearchHandle handle);

}  // namespace platform
