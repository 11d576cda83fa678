#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/posix/identity.h"
#include "platform/posix/resolve.h"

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

// The file that `path` leads to is first only looked up (O_PATH: whatever has taken the name
// meanwhile, a FIFO or a device among them, is not opened), and, when `acceptable` takes what
// was found, that very file is opened through its descriptor, whatever the name leads to by
// then. Where /proc is missing, the name is opened again instead; callers check the result.
template <typename Acceptable>
int open_looked_at(const char* path, int lookup_flags, int flags, struct stat* info,
                   Acceptable acceptable) {
    int looked;
    do {
        looked = ::open(path, O_PATH | O_CLOEXEC | lookup_flags);
    } while (looked < 0 && errno == EINTR);
    if (looked < 0) return -1;
    if (::fstat(looked, info) != 0 || !acceptable(*info)) {
        ::close(looked);
        return -1;
    }
    char through[32];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", looked);
    int fd = open_unblocked(through, flags, 0, info);
    if (fd < 0 && errno == ENOENT) fd = open_unblocked(path, flags | lookup_flags, 0, info);
    ::close(looked);
    return fd;
}

// Whether the entry at `path` itself (not what a link there leads to) is that plain file. Asked
// before a name of ours is opened again, so that nothing put there by someone else is opened.
bool entry_is(const char* path, const FileIdentity& expected) {
    struct stat info;
    return ::lstat(path, &info) == 0 && S_ISREG(info.st_mode) &&
           same_file(identity_from(info), expected);
}

FailureKind kind_of(int error) {
    switch (error) {
        case 0:
            return FAILURE_NONE;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FAILURE_NO_ROOM;
        case EIO:
            return FAILURE_DEVICE;
        case EWOULDBLOCK:
            return FAILURE_BUSY;
        default:
            return FAILURE_OTHER;
    }
}

// The last failed write or close of a file, for take_write_failure.
std::atomic<int> write_failure{FAILURE_NONE};

void note_write_failure(int error) {
    write_failure.store(error == 0 ? FAILURE_OTHER : kind_of(error), std::memory_order_relaxed);
}

// The files that open_for_writing opened (the temporary files), whose runs of zeros are written
// as holes: a sparse file converts into a sparse file. By descriptor, for the few that the
// process has open at once; one beyond the table is written whole.
constexpr int SPARSE_SLOTS = 4096;
std::atomic<bool> sparse_files[SPARSE_SLOTS];
constexpr std::size_t HOLE_STEP = 4096;  // a page: the smallest hole worth leaving

bool is_sparse(int fd) {
    return fd >= 0 && fd < SPARSE_SLOTS && sparse_files[fd].load(std::memory_order_relaxed);
}

void mark_sparse(int fd, bool sparse) {
    if (fd >= 0 && fd < SPARSE_SLOTS) sparse_files[fd].store(sparse, std::memory_order_relaxed);
}

bool all_zero(const unsigned char* bytes, std::size_t count) {
    static const unsigned char ZEROS[HOLE_STEP] = {};
    return bytes[0] == 0 && std::memcmp(bytes, ZEROS, count) == 0;
}

// Writes the bytes whole, as write_file does: the number written.
std::size_t write_whole(int fd, const unsigned char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(fd, buffer + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            note_write_failure(put < 0 ? errno : 0);
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    return done;
}

// Every page of zeros that lies whole on a page of the file is stepped over rather than
// written; the file's size is made right when it is closed.
std::size_t write_sparse(int fd, const unsigned char* buffer, std::size_t count) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return write_whole(fd, buffer, count);
    std::size_t done = 0;
    while (done < count) {
        std::size_t into = static_cast<std::size_t>(at + static_cast<off_t>(done)) % HOLE_STEP;
        std::size_t step = std::min(count - done, HOLE_STEP - into);
        bool hole = into == 0 && step == HOLE_STEP && all_zero(buffer + done, step);
        std::size_t run = step;
        // The run of the same kind from here, as one write or one step.
        while (done + run < count) {
            std::size_t next = std::min(count - done - run, HOLE_STEP);
            bool next_hole = next == HOLE_STEP && all_zero(buffer + done + run, next);
            if (next_hole != hole) break;
            run += next;
        }
        if (hole) {
            if (::lseek(fd, static_cast<off_t>(run), SEEK_CUR) < 0) {
                note_write_failure(errno);
                return done;
            }
            done += run;
        } else {
            std::size_t put = write_whole(fd, buffer + done, run);
            done += put;
            if (put < run) return done;
        }
    }
    return done;
}

}  // namespace

FailureKind last_failure() {
    return kind_of(errno);
}

FailureKind take_write_failure() {
    return static_cast<FailureKind>(write_failure.exchange(FAILURE_NONE));
}

bool is_append_only(FileHandle handle) {
    int flags = 0;
    return ::ioctl(static_cast<int>(handle), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

int identity_of(FileHandle handle, FileIdentity* identity) {
    struct stat info;
    if (::fstat(static_cast<int>(handle), &info) != 0) return -1;
    *identity = identity_from(info);
    return 0;
}

// Looked up a component at a time: a link that another user planted on the way is no way to
// a file (platform/posix/resolve.h).
int identity_at(const char* path, FileIdentity* identity) {
    Resolved found;
    if (resolve_name(path, true, &found) != 0) return -1;
    struct stat info;
    bool known = ::fstatat(found.folder, found.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(found.folder);
    if (!known) return -1;
    *identity = identity_from(info);
    return 0;
}

// With an expected identity the file is looked at before it is opened, so that whatever else
// has taken the name (a FIFO among them) is not even opened; the descriptor is checked again.
FileHandle open_for_reading(const char* path, const FileIdentity* expected) {
    struct stat info;
    int fd = expected == nullptr
                 ? open_unblocked(path, O_RDONLY, 0, &info)
                 : open_looked_at(path, 0, O_RDONLY, &info, [&](const struct stat& found) {
                       return is_expected(found, expected);
                   });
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
    // Nor a plain file that someone else owns, or one with a second name: another user could
    // put a file of theirs, or a link to a file of ours, under a known name to receive our text
    // or lose its own.
    auto acceptable = [&](const struct stat& found) {
        return is_expected(found, expected) &&
               !(S_ISREG(found.st_mode) && (found.st_uid != our_user() || found.st_nlink > 1));
    };
    // A file that this process holds with no name is opened again through its own descriptor,
    // which nobody else can change.
    bool held_here = std::strncmp(path, "/proc/self/fd/", 14) == 0;
    struct stat info;
    int fd = expected == nullptr
                 ? open_unblocked(path, O_WRONLY | O_NOFOLLOW | O_CREAT, 0600, &info)
                 : open_looked_at(path, held_here ? 0 : O_NOFOLLOW, O_WRONLY, &info, acceptable);
    if (fd < 0) return INVALID_FILE_HANDLE;
    bool refused = !acceptable(info);
    if (refused || (info.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return INVALID_FILE_HANDLE;
    }
    mark_sparse(fd, true);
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

int state_of(FileHandle handle, FileState* state) {
    struct stat info;
    if (::fstat(static_cast<int>(handle), &info) != 0) return -1;
    state->size = static_cast<std::uint64_t>(info.st_size);
    state->modified =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state->changed =
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return 0;
}

namespace {

std::int64_t nanoseconds_of(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

struct timespec timespec_of(std::int64_t nanoseconds) {
    std::int64_t seconds = nanoseconds / 1000000000;
    std::int64_t rest = nanoseconds % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --seconds;
    }
    struct timespec time;
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>(rest);
    return time;
}

}  // namespace

int times_of(FileHandle handle, FileTimes* times) {
    struct stat info;
    if (::fstat(static_cast<int>(handle), &info) != 0) return -1;
    times->accessed = nanoseconds_of(info.st_atim);
    times->modified = nanoseconds_of(info.st_mtim);
    return 0;
}

int set_times(FileHandle handle, const FileTimes& times) {
    struct timespec both[2] = {timespec_of(times.accessed), timespec_of(times.modified)};
    return ::futimens(static_cast<int>(handle), both) == 0 ? 0 : -1;
}

FileHandle standard_input() {
    return STDIN_FILENO;
}

FileHandle standard_output() {
    return STDOUT_FILENO;
}

bool is_disk_file(FileHandle handle) {
    struct stat info;
    return ::fstat(static_cast<int>(handle), &info) == 0 && S_ISREG(info.st_mode);
}

// Linux closes the descriptor even when close reports EINTR.
int close_standard_output() {
    if (::close(STDOUT_FILENO) == 0) return 0;
    return errno == EBADF || errno == EINTR ? 0 : -1;
}

FileHandle open_to_hold(const char* path, const FileIdentity& expected) {
    return open_for_reading(path, &expected);
}

// flock: a lock of the open file itself, the same through every name and every hard link,
// and gone with the descriptor, even when the process is killed.
LockResult lock_file(FileHandle handle) {
    for (;;) {
        if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return LOCK_TAKEN;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? LOCK_BUSY : LOCK_UNSUPPORTED;
    }
}

// The soft limit of descriptors less those open now: counted in /proc/self/fd (less the one
// that reads it), or, without /proc, looked up one by one below the limit.
int handles_to_spare() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    constexpr rlim_t COUNTED = 1 << 20;
    rlim_t top =
        limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > COUNTED ? COUNTED : limit.rlim_cur;
    long open = 0;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        open = -1;  // the listing's own descriptor
        while (struct dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] != '.') ++open;
        }
        ::closedir(listing);
    } else {
        for (rlim_t fd = 0; fd < top && fd < 4096; ++fd) {
            if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
        }
    }
    return static_cast<int>(static_cast<long>(top) - open);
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
    int fd = static_cast<int>(handle);
    std::size_t done = is_sparse(fd) && count >= HOLE_STEP ? write_sparse(fd, buffer, count)
                                                           : write_whole(fd, buffer, count);
    return static_cast<long>(done);
}

int step_back(FileHandle handle) {
    return ::lseek(static_cast<int>(handle), -1, SEEK_CUR) < 0 ? -1 : 0;
}

// A file written with holes that ends in one gets its size here.
int close_file(FileHandle handle) {
    int fd = static_cast<int>(handle);
    bool sized = end_writing(handle) == 0;
    if (::close(fd) != 0) {
        note_write_failure(errno);
        return -1;
    }
    return sized ? 0 : -1;
}

int begin_reading(FileHandle handle) {
    return ::lseek(static_cast<int>(handle), 0, SEEK_SET) == 0 ? 0 : -1;
}

// As open_for_writing with an expected identity, on the file's own descriptor.
int begin_writing(FileHandle handle) {
    int fd = static_cast<int>(handle);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_nlink > 1) {
        return -1;
    }
    if ((info.st_size != 0 && ::ftruncate(fd, 0) != 0) || ::lseek(fd, 0, SEEK_SET) != 0) return -1;
    mark_sparse(fd, true);
    return 0;
}

int end_writing(FileHandle handle) {
    int fd = static_cast<int>(handle);
    if (!is_sparse(fd)) return 0;
    mark_sparse(fd, false);
    struct stat info;
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end > 0 && ::fstat(fd, &info) == 0 && info.st_size < end && ::ftruncate(fd, end) != 0) {
        note_write_failure(errno);
        return -1;
    }
    return 0;
}

int start_writeback(FileHandle handle, std::uint64_t offset, std::uint64_t count) {
    int done = ::sync_file_range(static_cast<int>(handle), static_cast<off_t>(offset),
                                 static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
    return done == 0 ? 0 : -1;
}

void drop_cached(FileHandle handle, std::uint64_t offset, std::uint64_t count) {
    ::posix_fadvise(static_cast<int>(handle), static_cast<off_t>(offset), static_cast<off_t>(count),
                    POSIX_FADV_DONTNEED);
}

int delete_own_file(const char* path, const FileIdentity& identity) {
    if (!entry_is(path, identity)) return -2;
    return ::unlink(path) == 0 || errno == ENOENT ? 0 : -1;
}

}  // namespace platform
