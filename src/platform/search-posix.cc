#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/wildcard.h"
#include "platform/search.h"

namespace platform {

namespace {

struct Search {
    std::string directory;  // as the pattern gives it, with its closing '/', or empty
    std::vector<std::string> names;
    std::size_t next = 0;
    bool as_written = false;  // the one name is the pattern itself
};

// What the Windows attributes tell, read off the POSIX file: a plain file is a regular file
// (links followed) whose name does not begin with '.' (not hidden), with a write bit set and
// writable by us (not read-only); a device, a FIFO and a link that leads nowhere are not plain.
MatchKind kind_of(const std::string& path, const std::string& name) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return MATCH_NOT_PLAIN;
    if (S_ISDIR(info.st_mode)) return MATCH_DIRECTORY;
    if (!S_ISREG(info.st_mode)) return MATCH_NOT_PLAIN;
    if (name[0] == '.') return MATCH_HIDDEN;
    if ((info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) return MATCH_READ_ONLY;
    return MATCH_PLAIN;
}

// Fills `match` with the search's next name whose full name the system's calls take (shorter
// than PATH_MAX); -1 when there is none.
int next_match(Search* search, Match* match) {
    while (search->next < search->names.size()) {
        const std::string& name = search->names[search->next++];
        if (search->directory.size() + name.size() >= PATH_MAX) continue;
        match->full_name.assign(search->directory).append(name);
        // A pattern that ends in '/' names its directory.
        match->kind = name.empty() ? MATCH_DIRECTORY : kind_of(match->full_name, name);
        match->convertible = match->kind == MATCH_PLAIN;
        match->as_written = search->as_written;
        return 0;
    }
    return -1;
}

}  // namespace

SearchHandle find_first(const char* pattern, Match* match) {
    const char* slash = std::strrchr(pattern, '/');
    const char* last = slash ? slash + 1 : pattern;
    if (last - pattern >= PATH_MAX) return INVALID_SEARCH_HANDLE;
    struct stat info;
    if (*last == '\0' && (::stat(pattern, &info) != 0 || !S_ISDIR(info.st_mode))) {
        return INVALID_SEARCH_HANDLE;
    }
    auto* search = new Search;
    search->directory.assign(pattern, static_cast<std::size_t>(last - pattern));

    // A name that is there as written is that entry and no pattern, wildcards or not: names
    // that find or xargs pass on (a file called "a*.txt") are never expanded again. A link
    // counts as there. Only a pattern that names nothing is matched against the directory.
    if (*last == '\0' || ::lstat(pattern, &info) == 0) {
        search->names.emplace_back(last);
        search->as_written = true;
    } else if (std::strpbrk(last, "*?") != nullptr) {
        DIR* dir = ::opendir(search->directory.empty() ? "." : search->directory.c_str());
        if (dir != nullptr) {
            while (struct dirent* entry = ::readdir(dir)) {
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                if (wildcard_match(last, name)) search->names.emplace_back(name);
            }
            ::closedir(dir);
        }
        // Byte order, so that a listing is the same from run to run.
        std::sort(search->names.begin(), search->names.end());
    }
    if (next_match(search, match) != 0) {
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
    delete reinterpret_cast<Search*>(handle);
    return 0;
}

}  // namespace platform
