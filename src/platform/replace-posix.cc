#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/replace.h"
#include "platform/temp.h"

namespace platform {

namespace {

// The file of ours that a replacement under way would leave behind if the process ended now:
// the new file beside the target. Changed and read only under `tracking_lock`, which is never
// held across a read or a write.
std::mutex tracking_lock;
bool stopped = false;
char tracked_name[PATH_MAX + 16] = "";

// Held across a rewrite in place, so that the clean-up waits until the target is whole again.
// The rewrite is a copy between two plain files that ends by itself, done or restored.
std::mutex rewrite_lock;

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool write_all(int fd, const char* data, std::size_t count) {
    while (count > 0) {
        ssize_t put = ::write(fd, data, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies everything from `from` (at its current position) to `to`, through the kernel where
// it can, else through a fixed buffer; false on any failure, a full disk included.
bool copy_data(int from, int to) {
    for (;;) {
        ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (moved == 0) return true;
        if (moved > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return false;
    }
    static thread_local char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!write_all(to, buffer, static_cast<std::size_t>(got))) return false;
    }
}

void sync_directory(const std::string& directory) {
    int fd = open_retrying(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Outcome { DONE, FAILED, CANNOT };  // CANNOT: fall back to the rewrite in place

// A new file in the target's directory, given the target's mode, owner and group, filled,
// flushed to disk and renamed over the target.
Outcome replace_by_rename(int source, const char* target, const struct stat& old) {
    std::string directory(target);
    directory.erase(directory.rfind('/') + 1);
    if (::access(directory.c_str(), W_OK) != 0) return Outcome::CANNOT;
    std::string name = directory + ".ktbXXXXXX";
    if (name.size() >= sizeof tracked_name) return Outcome::CANNOT;

    int fd;
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        if (stopped) return Outcome::FAILED;
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return Outcome::CANNOT;
        std::memcpy(tracked_name, name.c_str(), name.size() + 1);
    }
    auto forget = [&](Outcome outcome) {
        std::lock_guard<std::mutex> lock(tracking_lock);
        if (outcome != Outcome::DONE && tracked_name[0] != '\0') ::unlink(name.c_str());
        tracked_name[0] = '\0';
        return outcome;
    };

    struct stat made;
    if (::fstat(fd, &made) != 0 || ::fchmod(fd, old.st_mode & 07777) != 0) {
        ::close(fd);
        return forget(Outcome::CANNOT);
    }
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        ::close(fd);
        return forget(Outcome::CANNOT);  // an owner or group that we cannot give it
    }
    bool written = copy_data(source, fd) && ::fsync(fd) == 0;
    if (::close(fd) != 0) written = false;
    if (!written) return forget(Outcome::FAILED);
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        if (tracked_name[0] == '\0') return Outcome::FAILED;  // the clean-up took it away
        if (::rename(name.c_str(), target) != 0) {
            ::unlink(name.c_str());
            tracked_name[0] = '\0';
            return Outcome::FAILED;
        }
        tracked_name[0] = '\0';
    }
    sync_directory(directory);
    return Outcome::DONE;
}

// Writes `source` over `fd` from its first byte and cuts the file to what was written.
bool rewrite(int source, int fd) {
    if (::lseek(source, 0, SEEK_SET) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return false;
    if (!copy_data(source, fd)) return false;
    off_t length = ::lseek(fd, 0, SEEK_CUR);
    return length >= 0 && ::ftruncate(fd, length) == 0 && ::fsync(fd) == 0;
}

// The target is rewritten where it is (its links, owner and inode stay), with a copy of its
// old contents in the temporary directory from which it is restored when the rewrite fails.
Outcome replace_in_place(int source, const char* target) {
    std::unique_lock<std::mutex> lock(rewrite_lock);
    {
        std::lock_guard<std::mutex> tracking(tracking_lock);
        if (stopped) return Outcome::FAILED;
    }
    char directory[260];
    std::size_t length = temp_directory(directory, sizeof directory - 1);
    char backup_name[260];
    if (length == 0 || length >= sizeof directory - 1 ||
        create_temp_file(directory, "ktb", backup_name) != 0) {
        return Outcome::FAILED;
    }
    int backup = open_retrying(backup_name, O_RDWR | O_TRUNC | O_NOFOLLOW);
    int fd = open_retrying(target, O_RDWR);
    bool saved = backup >= 0 && fd >= 0 && copy_data(fd, backup);
    Outcome outcome = Outcome::FAILED;
    bool keep_backup = false;
    if (saved) {
        if (rewrite(source, fd)) {
            outcome = Outcome::DONE;
        } else if (!rewrite(backup, fd)) {
            keep_backup = true;  // the only whole copy of the old contents: never removed
        }
    }
    if (fd >= 0 && ::close(fd) != 0 && outcome == Outcome::DONE) outcome = Outcome::FAILED;
    if (backup >= 0) ::close(backup);
    if (!keep_backup) ::unlink(backup_name);
    return outcome;
}

}  // namespace

int replace_contents(const char* source_path, const char* target) {
    char resolved[PATH_MAX];
    if (::realpath(target, resolved) == nullptr) return -1;  // links resolved: they stay links
    struct stat old;
    if (::stat(resolved, &old) != 0 || !S_ISREG(old.st_mode)) return -1;
    int source = open_retrying(source_path, O_RDONLY);
    if (source < 0) return -1;

    Outcome outcome = Outcome::CANNOT;
    bool keeps_owner = old.st_uid == ::geteuid() || ::geteuid() == 0;
    if (old.st_nlink == 1 && keeps_owner) outcome = replace_by_rename(source, resolved, old);
    if (outcome == Outcome::CANNOT) outcome = replace_in_place(source, resolved);
    ::close(source);
    return outcome == Outcome::DONE ? 0 : -1;
}

void stop_replacements() {
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        stopped = true;
        if (tracked_name[0] != '\0') {
            ::unlink(tracked_name);
            tracked_name[0] = '\0';
        }
    }
    // A rewrite in place under way ends whole (done, or restored) before the process does,
    // however long it takes: ending sooner would leave the file half-written.
    std::lock_guard<std::mutex> wait(rewrite_lock);
}

}  // namespace platform
