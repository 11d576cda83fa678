#include "platform/posix/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "platform/posix/identity.h"

namespace platform {

namespace {

bool is_ours(const char* name, const char* const* prefixes, int prefix_count) {
    for (int i = 0; i < prefix_count; ++i) {
        std::size_t length = std::strlen(prefixes[i]);
        if (std::strncmp(name, prefixes[i], length) != 0 || std::strlen(name) != length + 6) {
            continue;
        }
        bool letters = true;
        for (const char* c = name + length; *c != '\0'; ++c) {
            letters = letters && std::isalnum(static_cast<unsigned char>(*c));
        }
        if (letters) return true;
    }
    return false;
}

// Looked at first without opening it (another user's file, a FIFO or a link there is never
// opened), then through a descriptor of its own, so that a name changed meanwhile shows nothing
// else: a plain file of the user's that a lock test finds free.
bool left_free(int folder, const char* name) {
    struct stat entry;
    if (::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode) ||
        entry.st_uid != our_user()) {
        return false;
    }
    int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    bool free = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == our_user() &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

void scan_left_behind(int folder, const std::string& shown, const char* const* prefixes,
                      int prefix_count, std::vector<std::string>* found) {
    int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return;
    }
    while (struct dirent* entry = ::readdir(listing)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        if (!is_ours(entry->d_name, prefixes, prefix_count)) continue;
        if (left_free(folder, entry->d_name)) found->push_back(shown + entry->d_name);
    }
    ::closedir(listing);
}

}  // namespace platform
