#include "platform/posix/resolve.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/identity.h"

namespace platform {

namespace {

constexpr int LINK_LIMIT = 40;  // as the kernel's own lookup allows

int open_path(int at, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void close_keeping_errno(int fd) {
    int saved = errno;
    if (fd >= 0) ::close(fd);
    errno = saved;
}

int walk(int start, const std::string& path, bool follow_last, int* links_left, Resolved* out);
int walk_from(int current, const std::string& path, bool follow_last, int* links_left,
              Resolved* out);

// Follows the link opened at `link` (found in the directory `at`): `out` receives where it
// leads, when the rule lets it be followed.
int follow(int at, int link, const struct stat& link_info, int* links_left, Resolved* out) {
    if (--*links_left < 0) {
        errno = ELOOP;
        return -1;
    }
    char text[PATH_MAX];
    ssize_t length = ::readlinkat(link, "", text, sizeof text);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) {
        if (length >= 0) errno = ENAMETOOLONG;
        return -1;
    }
    Resolved target;
    if (walk(at, std::string(text, static_cast<std::size_t>(length)), true, links_left, &target) !=
        0) {
        return -1;
    }
    struct stat target_info;
    if (::fstatat(target.folder, target.name.c_str(), &target_info, AT_SYMLINK_NOFOLLOW) != 0) {
        close_keeping_errno(target.folder);
        return -1;
    }
    if (link_info.st_uid != our_user() && link_info.st_uid != target_info.st_uid) {
        ::close(target.folder);
        errno = EACCES;
        return -1;
    }
    *out = std::move(target);
    return 0;
}

// The directory that a resolution gave, as a descriptor of its own.
int enter(Resolved* resolved) {
    if (resolved->name == ".") return resolved->folder;
    int fd = open_path(resolved->folder, resolved->name.c_str(), O_DIRECTORY);
    close_keeping_errno(resolved->folder);
    resolved->folder = -1;
    return fd;
}

// Resolves `path` from the directory `start` (which stays open): each component is opened on
// its own without following it; a link is read through its descriptor, so what is judged is
// what is followed.
int walk(int start, const std::string& path, bool follow_last, int* links_left, Resolved* out) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    int current =
        open_path(path[0] == '/' ? AT_FDCWD : start, path[0] == '/' ? "/" : ".", O_DIRECTORY);
    if (current < 0) return -1;
    return walk_from(current, path, follow_last, links_left, out);
}

// The walk from the directory `current`, which it takes over.
int walk_from(int current, const std::string& path, bool follow_last, int* links_left,
              Resolved* out) {
    std::size_t at = 0;
    for (;;) {
        while (at < path.size() && path[at] == '/') ++at;
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(at, end - at);
        std::size_t next = end;
        while (next < path.size() && path[next] == '/') ++next;
        bool last = next >= path.size();
        at = next;
        if (component.empty() || component == ".") {
            if (!last) continue;
            out->folder = current;
            out->name.assign(1, '.');  // a literal here trips a false -Wrestrict of GCC 12
            return 0;
        }
        if (component == "..") {
            int parent = open_path(current, "..", O_DIRECTORY);
            close_keeping_errno(current);
            if (parent < 0) return -1;
            current = parent;
            if (!last) continue;
            out->folder = current;
            out->name.assign(1, '.');
            return 0;
        }
        if (last && !follow_last) {
            out->folder = current;
            out->name = component;
            return 0;
        }
        // The last component, when it is no link, is only looked at.
        struct stat info;
        if (last && ::fstatat(current, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISLNK(info.st_mode)) {
            out->folder = current;
            out->name = component;
            return 0;
        }
        int entry = open_path(current, component.c_str(), 0);
        if (entry < 0) {
            if (last && errno == ENOENT) {
                out->folder = current;
                out->name = component;
                return 0;
            }
            close_keeping_errno(current);
            return -1;
        }
        if (::fstat(entry, &info) != 0) {
            close_keeping_errno(entry);
            close_keeping_errno(current);
            return -1;
        }
        if (S_ISLNK(info.st_mode)) {
            Resolved target;
            int followed = follow(current, entry, info, links_left, &target);
            close_keeping_errno(entry);
            close_keeping_errno(current);
            if (followed != 0) return -1;
            if (last) {
                *out = std::move(target);
                return 0;
            }
            current = enter(&target);
            if (current < 0) return -1;
            continue;
        }
        if (last) {
            ::close(entry);
            out->folder = current;
            out->name = component;
            return 0;
        }
        ::close(current);
        if (!S_ISDIR(info.st_mode)) {
            ::close(entry);
            errno = ENOTDIR;
            return -1;
        }
        current = entry;
    }
}

// A directory part with no link in it at all, opened in one lookup (openat2 refuses to go
// through any link): the descriptor, or -1 when the walk must look at each component.
int open_linkless(const std::string& directory) {
    open_how how = {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, AT_FDCWD, directory.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

}  // namespace

// Most names hold no link on the way: their directory part is then opened at once, and only
// the last component is looked at on its own.
int resolve_name(const char* path, bool follow_last, Resolved* out) {
    int links_left = LINK_LIMIT;
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr && slash != path) {
        std::string last(slash + 1);
        if (!last.empty() && last != "." && last != "..") {
            int folder = open_linkless(std::string(path, static_cast<std::size_t>(slash - path)));
            if (folder >= 0) return walk_from(folder, last, follow_last, &links_left, out);
        }
    }
    return walk(AT_FDCWD, path, follow_last, &links_left, out);
}

}  // namespace platform
