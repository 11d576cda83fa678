#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/posix/identity.h"

namespace platform {

namespace {

// Opened without blocking, so that a FIFO put in a file's place cannot hang the open; the
// flag is then taken off again, since reads and writes of plain files never block anyway.
int open_unblocked(const char* path, int flags, mode_t mode, struct stat* info) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    int status_flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, info) != 0 || status_flags < 0 ||
        ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool is_expected(const struct stat& info, const FileIdentity* expected) {
    return expected == nullptr ||
           (S_ISREG(info.st_mode) && same_file(identity_from(info), *expected));
}

// Whether the entry at `path` itself (not what a link there leads to) is that plain file. Asked
// before a name of ours is opened again, so that nothing put there by someone else is opened.
bool entry_is(const char* path, const FileIdentity& expected) {
    struct stat info;
    return ::lstat(path, &info) == 0 && S_ISREG(info.st_mode) &&
           same_file(identity_from(info), expected);
}

}  // namespace

int identity_of(FileHandle handle, FileIdentity* identity) {
    struct stat info;
    if (::fstat(static_cast<int>(handle), &info) != 0) return -1;
    *identity = identity_from(info);
    return 0;
}

int identity_at(const char* path, FileIdentity* identity) {
    struct stat info;
    if (::stat(path, &info) != 0) return -1;
    *identity = identity_from(info);
    return 0;
}

// With an expected identity the file is looked at before it is opened, so that whatever else
// has taken the name (a FIFO among them) is not even opened; the descriptor is checked again.
FileHandle open_for_reading(const char* path, const FileIdentity* expected) {
    struct stat info;
    if (expected != nullptr && (::stat(path, &info) != 0 || !is_expected(info, expected))) {
        return INVALID_FILE_HANDLE;
    }
    int fd = open_unblocked(path, O_RDONLY, 0, &info);
    if (fd < 0) return INVALID_FILE_HANDLE;
    if (!is_expected(info, expected)) {
        ::close(fd);
        return INVALID_FILE_HANDLE;
    }
    return fd;
}

// The only file written this way is the temporary file, in a directory that others may write
// into. A file that is empty already is not truncated again: on ext4 a truncation to length 0
// makes the close start the write-back of everything written since, which costs the
// conversion a third of its time.
FileHandle open_for_writing(const char* path, const FileIdentity* expected) {
    if (expected != nullptr && !entry_is(path, *expected)) return INVALID_FILE_HANDLE;
    int flags = O_WRONLY | O_NOFOLLOW | (expected == nullptr ? O_CREAT : 0);
    struct stat info;
    int fd = open_unblocked(path, flags, 0600, &info);
    if (fd < 0) return INVALID_FILE_HANDLE;
    // Nor a plain file that someone else owns, or one with a second name: another user could
    // put a file of theirs, or a link to a file of ours, under a known name to receive our text
    // or lose its own.
    bool refused = !is_expected(info, expected) ||
                   (S_ISREG(info.st_mode) && (info.st_uid != ::geteuid() || info.st_nlink > 1));
    if (refused || (info.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return INVALID_FILE_HANDLE;
    }
    return fd;
}

int create_exclusive(const char* path, FileIdentity* made) {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info;
    bool known = ::fstat(fd, &info) == 0;
    if (::close(fd) != 0 || !known) {
        ::unlink(path);
        return -1;
    }
    *made = identity_from(info);
    return 0;
}

long read_file(FileHandle handle, unsigned char* buffer, std::size_t count) {
    ssize_t got;
    do {
        got = ::read(static_cast<int>(handle), buffer, count);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<long>(got);
}

// POSIX may write less than asked without a failure; the rest is offered again until the
// system writes nothing more, so that a short count here always means a real failure.
long write_file(FileHandle handle, const unsigned char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(static_cast<int>(handle), buffer + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    return static_cast<long>(done);
}

int step_back(FileHandle handle) {
    return ::lseek(static_cast<int>(handle), -1, SEEK_CUR) < 0 ? -1 : 0;
}

int close_file(FileHandle handle) {
    return ::close(static_cast<int>(handle)) == 0 ? 0 : -1;
}

int delete_file(const char* path) {
    return ::unlink(path) == 0 ? 0 : -1;
}

int delete_own_file(const char* path, const FileIdentity& identity) {
    if (!entry_is(path, identity)) return -1;
    return ::unlink(path) == 0 ? 0 : -1;
}

}  // namespace platform
