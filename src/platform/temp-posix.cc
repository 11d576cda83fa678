#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/posix/leftovers.h"
#include "platform/temp.h"

namespace platform {

// $TMPDIR when it is set and not empty, else /tmp, always with a closing '/'.
bool temp_directory(std::string* directory) {
    const char* named = std::getenv("TMPDIR");
    directory->assign(named == nullptr || named[0] == '\0' ? "/tmp" : named);
    if (directory->back() != '/') directory->push_back('/');
    return true;
}

const char* temp_directory_variable() {
    return "TMPDIR";
}

bool removes_freely(const std::string& directory) {
    struct statx attributes;
    return ::statx(AT_FDCWD, directory.c_str(), 0, STATX_BASIC_STATS, &attributes) != 0 ||
           (attributes.stx_attributes_mask & attributes.stx_attributes & STATX_ATTR_APPEND) == 0;
}

// mkostemp makes the file exclusively, mode 0600, under six random characters after the prefix.
int create_temp_file(const std::string& directory, const char* prefix, std::string* name,
                     FileIdentity* made, FileHandle* kept) {
    std::string path = directory + prefix + "XXXXXX";
    int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (identity_of(fd, made) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    if (kept != nullptr) {
        ::flock(fd, LOCK_EX | LOCK_NB);  // held while it is ours: no later run takes it as left
        *kept = fd;
    } else if (::close(fd) != 0) {
        ::unlink(path.c_str());
        return -1;
    }
    *name = std::move(path);
    return 0;
}

// Locked while it is ours, so that a later run never takes it for one that a killed run left
// (once named beside a target, it keeps the lock).
int create_unnamed_temp_file(const std::string& directory, FileHandle* handle, FileIdentity* made,
                             std::string* reopen) {
    int fd;
    do {
        fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (identity_of(fd, made) != 0) {
        ::close(fd);
        return -1;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    *handle = fd;
    *reopen = "/proc/self/fd/" + std::to_string(fd);
    return 0;
}

int name_unnamed_file(const std::string& directory, FileHandle handle, const char* prefix,
                      std::string* path) {
    char through[32];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", static_cast<int>(handle));
    static const char LETTERS[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[6];
        if (::getentropy(bytes, sizeof bytes) != 0) return -1;
        std::string candidate = directory + prefix;
        for (unsigned char byte : bytes) candidate += LETTERS[byte % 62];
        if (::linkat(AT_FDCWD, through, AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            *path = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST && errno != EINTR) return -1;
    }
    return -1;
}

bool survives_power_cut(const std::string& directory) {
    struct statfs about;
    if (::statfs(directory.c_str(), &about) != 0) return true;  // the failure shows later
    return about.f_type != TMPFS_MAGIC && about.f_type != RAMFS_MAGIC;
}

int flush_directory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed ? 0 : -1;
}

void find_left_in(const std::string& directory, const char* const* prefixes, int prefix_count,
                  std::vector<std::string>* found) {
    int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    scan_left_behind(fd, directory, prefixes, prefix_count, found);
    ::close(fd);
}

}  // namespace platform
