#include <dirent.h>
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
};

// The attribute bits that the Windows search would report, read off the POSIX file: a
// directory by stat (links followed); read-only when no write bit is set or we may not write
// it; hidden for a leading '.'; system for anything but a regular file or directory, and for
// a link that leads nowhere.
std::uint32_t attributes_of(const std::string& path, const char* name) {
    std::uint32_t attributes = 0;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return ATTRIBUTE_SYSTEM;
    if (S_ISDIR(info.st_mode))
        attributes |= ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(info.st_mode))
        attributes |= ATTRIBUTE_SYSTEM;
    if ((info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
        attributes |= ATTRIBUTE_READONLY;
    }
    if (name[0] == '.') attributes |= ATTRIBUTE_HIDDEN;
    return attributes == 0 ? ATTRIBUTE_NORMAL : attributes;
}

bool fill_record(const std::string& directory, const std::string& name, MatchRecord* record) {
    if (name.size() >= MATCH_NAME_SIZE) return false;
    std::string path = directory.empty() ? name : directory + name;
    record->dwFileAttributes = attributes_of(path, name.c_str());
    std::memcpy(record->cFileName, name.c_str(), name.size() + 1);
    return true;
}

// Delivers the search's next name that still fits a record; -1 when there is none.
int deliver(Search* search, MatchRecord* record) {
    while (search->next < search->names.size()) {
        const std::string& name = search->names[search->next++];
        if (fill_record(search->directory, name, record)) return 0;
    }
    return -1;
}

}  // namespace

SearchHandle find_first(const char* pattern, MatchRecord* record) {
    const char* slash = std::strrchr(pattern, '/');
    const char* last = slash ? slash + 1 : pattern;
    if (*last == '\0') return INVALID_SEARCH_HANDLE;
    auto* search = new Search;
    search->directory.assign(pattern, static_cast<std::size_t>(last - pattern));

    // A name that is there as written is that entry and no pattern, wildcards or not: names
    // that find or xargs pass on (a file called "a*.txt") are never expanded again. A link
    // counts as there. Only a pattern that names nothing is matched against the directory.
    struct stat info;
    if (::lstat(pattern, &info) == 0) {
        search->names.emplace_back(last);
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
    if (deliver(search, record) != 0) {
        delete search;
        return INVALID_SEARCH_HANDLE;
    }
    return reinterpret_cast<SearchHandle>(search);
}

int find_next(SearchHandle handle, MatchRecord* record) {
    if (handle == INVALID_SEARCH_HANDLE) return -1;
    return deliver(reinterpret_cast<Search*>(handle), record);
}

int find_close(SearchHandle handle) {
    if (handle == INVALID_SEARCH_HANDLE) return -1;
    delete reinterpret_cast<Search*>(handle);
    return 0;
}

}  // namespace platform
