#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace platform {

namespace {

// Opened without blocking, so that a FIFO put in a file's place cannot hang the open; the
// flag is then taken off again, since reads and writes of plain files never block anyway.
FileHandle checked_open(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return INVALID_FILE_HANDLE;
    struct stat info;
    int status_flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || status_flags < 0 ||
        ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return INVALID_FILE_HANDLE;
    }
    return fd;
}

}  // namespace

FileHandle open_for_reading(const char* path) {
    return checked_open(path, O_RDONLY, 0);
}

// The only file written this way is the temporary file, in a directory that others may write
// into, so it is made private (mode 0600, as mkstemp made it first) and a symbolic link in the
// last place of the path is refused. A file that is empty already is not truncated again: on
// ext4 a truncation to length 0 makes the close start the write-back of everything written
// since, which costs the conversion a third of its time.
FileHandle open_for_writing(const char* path) {
    FileHandle handle = checked_open(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600);
    if (handle == INVALID_FILE_HANDLE) return handle;
    // Nor is a plain file that someone else owns, or one with a second link: the temporary
    // file's name is known for the whole run, and another user could put a file of theirs, or
    // a link to a file of ours, under that name to receive our text or lose its own.
    struct stat info;
    if (::fstat(static_cast<int>(handle), &info) != 0 ||
        (S_ISREG(info.st_mode) && (info.st_uid != ::geteuid() || info.st_nlink > 1)) ||
        (info.st_size != 0 && ::ftruncate(static_cast<int>(handle), 0) != 0)) {
        ::close(static_cast<int>(handle));
        return INVALID_FILE_HANDLE;
    }
    return handle;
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

}  // namespace platform
