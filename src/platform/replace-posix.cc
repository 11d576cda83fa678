#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "platform/posix/identity.h"
#include "platform/posix/leftovers.h"
#include "platform/posix/resolve.h"
#include "platform/replace.h"

namespace platform {

namespace {

int folder_of(const Place& place) {
    return static_cast<int>(place.folder);
}

// Six characters of [0-9a-z] from the system's random source, for names nobody can guess.
bool random_suffix(char* out) {
    unsigned char bytes[6];
    if (::getentropy(bytes, sizeof bytes) != 0) return false;
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 6; ++i) out[i] = DIGITS[bytes[i] % 36];
    out[6] = '\0';
    return true;
}

constexpr const char* ACCESS_LIST = "system.posix_acl_access";

// The access list of an entry of the place's directory, read through the directory's
// descriptor without following a link there; empty when it has none or it cannot be read.
std::string access_list_of(const Place& place, const char* name) {
    std::string path = "/proc/self/fd/" + std::to_string(folder_of(place)) + "/" + name;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ssize_t size = ::lgetxattr(path.c_str(), ACCESS_LIST, nullptr, 0);
        if (size <= 0) return std::string();
        std::string list(static_cast<std::size_t>(size), '\0');
        size = ::lgetxattr(path.c_str(), ACCESS_LIST, list.data(), list.size());
        if (size >= 0) {
            list.resize(static_cast<std::size_t>(size));
            return list;
        }
        if (errno != ERANGE) break;  // grown meanwhile: once more
    }
    return std::string();
}

// The directory's path, for the messages that name a file there: where its descriptor leads.
std::string path_of_folder(int folder) {
    char through[32];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", folder);
    char path[PATH_MAX];
    ssize_t length = ::readlink(through, path, sizeof path - 1);
    if (length <= 0) return std::string();
    std::string directory(path, static_cast<std::size_t>(length));
    if (directory.back() != '/') directory += '/';
    return directory;
}

// The name looked up a component at a time (platform/posix/resolve.h), so that the place is
// where the name leads by the links that may be followed. Its directory is then opened for
// reading, to be flushed; one that the user may not read is kept as it was looked up (O_PATH),
// which serves every step but the flush.
int place_of(const char* path, bool follow_last, Place* place) {
    Resolved found;
    if (resolve_name(path, follow_last, &found) != 0) return -1;
    if (found.name == ".") {
        ::close(found.folder);
        return -1;
    }
    int fd;
    do {
        fd = ::openat(found.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        ::close(found.folder);
    } else if (errno == EACCES) {
        fd = found.folder;
    } else {
        ::close(found.folder);
        return -1;
    }
    place->folder = fd;
    place->name = found.name;
    place->directory = path_of_folder(fd);
    struct statx attributes;
    place->append_only =
        ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &attributes) == 0 &&
        (attributes.stx_attributes_mask & attributes.stx_attributes & STATX_ATTR_APPEND) != 0;
    return 0;
}

}  // namespace

int find_place(const char* target, Place* place) {
    return place_of(target, true, place);
}

int find_entry_place(const char* path, Place* place) {
    return place_of(path, false, place);
}

int place_identity(const Place& place, FileIdentity* identity) {
    struct stat info;
    if (::fstat(folder_of(place), &info) != 0) return -1;
    *identity = identity_from(info);
    return 0;
}

void leave_place(Place* place) {
    if (place->folder >= 0) ::close(folder_of(*place));
    place->folder = -1;
}

int entry_identity(const Place& place, const char* name, FileIdentity* identity) {
    struct stat info;
    if (::fstatat(folder_of(place), name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
        return -1;
    }
    *identity = identity_from(info);
    return 0;
}

int entry_facts(const Place& place, const char* name, EntryFacts* facts) {
    struct stat info;
    if (::fstatat(folder_of(place), name, &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    facts->identity = identity_from(info);
    facts->plain = S_ISREG(info.st_mode);
    facts->links = static_cast<unsigned long>(info.st_nlink);
    facts->keeps_owner = info.st_uid == our_user() || our_user() == 0;
    facts->ours = info.st_uid == our_user();
    facts->mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    facts->owner = static_cast<std::uint32_t>(info.st_uid);
    facts->group = static_cast<std::uint32_t>(info.st_gid);
    facts->access_list = S_ISREG(info.st_mode) ? access_list_of(place, name) : std::string();
    return 0;
}

FileHandle create_beside(const Place& place, std::string* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[7];
        if (!random_suffix(suffix)) return INVALID_FILE_HANDLE;
        std::string candidate = std::string(".ktb") + suffix;
        int fd = ::openat(folder_of(place), candidate.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);  // ours while it is locked: see find_left_beside
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST && errno != EINTR) return INVALID_FILE_HANDLE;
    }
    return INVALID_FILE_HANDLE;
}

// Within one file system, in one step that replaces nothing. In a directory whose entries others
// may rename (group or others may write it and it is not sticky, or another user owns it), the
// name may hold a file of theirs by now, which would then be in the target's directory, and
// the old text, once swapped out, would be theirs to take: no move from there.
int move_beside(const Place& from, const FileIdentity& expected, const Place& place,
                std::string* name) {
    struct stat directory;
    if (::fstat(folder_of(from), &directory) != 0) return -1;
    bool others_own = directory.st_uid != our_user() && directory.st_uid != 0;
    bool others_write = (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (others_own || (others_write && (directory.st_mode & S_ISVTX) == 0)) return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[7];
        if (!random_suffix(suffix)) return -1;
        std::string candidate = std::string(".ktb") + suffix;
        if (::renameat2(folder_of(from), from.name.c_str(), folder_of(place), candidate.c_str(),
                        RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat moved;
        if (::fstatat(folder_of(place), candidate.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(moved.st_mode) && same_file(identity_from(moved), expected)) {
            *name = candidate;
            return 0;
        }
        // Not ours after all: back where it was found.
        ::renameat2(folder_of(place), candidate.c_str(), folder_of(from), from.name.c_str(),
                    RENAME_NOREPLACE);
        return -1;
    }
    return -1;
}

int give_owner(FileHandle file, const EntryFacts& facts, bool* changed) {
    int fd = static_cast<int>(file);
    struct stat made;
    if (::fstat(fd, &made) != 0) return -1;
    bool other = made.st_uid != facts.owner || made.st_gid != facts.group;
    if (changed != nullptr) *changed = other;
    if (other && ::fchown(fd, facts.owner, facts.group) != 0) {
        return -1;  // an owner or group that we cannot give it
    }
    return 0;
}

// The old file's access list, or none: a list that the new file took from its directory's
// default could let others read what the old file did not. Then the mode, whose group bits
// are the list's mask.
int give_mode(FileHandle file, const EntryFacts& facts) {
    int fd = static_cast<int>(file);
    if (facts.access_list.empty()) {
        if (::fremovexattr(fd, ACCESS_LIST) != 0 && errno != ENODATA && errno != ENOTSUP) {
            return -1;
        }
    } else if (::fsetxattr(fd, ACCESS_LIST, facts.access_list.data(), facts.access_list.size(),
                           0) != 0) {
        return -1;
    }
    return ::fchmod(fd, facts.mode) == 0 ? 0 : -1;
}

namespace {

constexpr const char* DEFAULT_ACCESS_LIST = "system.posix_acl_default";
constexpr const char* BACKUP_MARK = "user.kotobane.backup";
constexpr const char* CAPABILITIES = "security.capability";

// The inode flags that chattr sets and a new file may be given; the append-only and immutable
// flags are not among them (such a file is never replaced).
constexpr std::uint32_t CARRIED_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL |
                                        FS_NODUMP_FL | FS_NOATIME_FL | FS_JOURNAL_DATA_FL |
                                        FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL | FS_DAX_FL;

// A value whose size is asked first, then read; once more when it grew in between. None on a
// file system without extended attributes.
template <typename Read>
bool read_sized(std::string* value, Read read) {
    value->clear();
    for (int attempt = 0; attempt < 2; ++attempt) {
        ssize_t size = read(nullptr, 0);
        if (size <= 0) return size == 0 || errno == ENOTSUP || errno == ENODATA;
        value->assign(static_cast<std::size_t>(size), '\0');
        size = read(value->data(), value->size());
        if (size >= 0) {
            value->resize(static_cast<std::size_t>(size));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

}  // namespace

// Read through the directory's descriptor without following a link there; the access lists
// are the mode's own business (give_mode).
int read_attributes(const Place& place, CarriedAttributes* attributes, FileHandle held) {
    *attributes = CarriedAttributes();
    std::string path = "/proc/self/fd/" + std::to_string(folder_of(place)) + "/" + place.name;
    std::string names;
    if (!read_sized(&names, [&](char* list, std::size_t size) {
            return ::llistxattr(path.c_str(), list, size);
        })) {
        return -1;
    }
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        std::string name = names.c_str() + at;
        if (name.empty() || name == ACCESS_LIST || name == DEFAULT_ACCESS_LIST ||
            name == BACKUP_MARK) {
            continue;
        }
        std::string value;
        if (!read_sized(&value, [&](char* data, std::size_t size) {
                return ::lgetxattr(path.c_str(), name.c_str(), data, size);
            })) {
            return -1;
        }
        attributes->extended.emplace_back(std::move(name), std::move(value));
    }
    int fd = held != INVALID_FILE_HANDLE
                 ? static_cast<int>(held)
                 : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;  // flags of a file we may not read: none that we could give
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        attributes->has_flags = true;
        attributes->flags = static_cast<std::uint32_t>(flags) & CARRIED_FLAGS;
    }
    if (held == INVALID_FILE_HANDLE) ::close(fd);
    return 0;
}

// The new file's own flags (those a file system sets for itself) stay; the carried ones are
// made the old file's, and read back, since a file system may take a flag silently.
int give_flags(FileHandle file, const CarriedAttributes& attributes) {
    int fd = static_cast<int>(file);
    int now = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &now) != 0) return attributes.flags == 0 ? 0 : -1;
    int wanted = static_cast<int>((static_cast<std::uint32_t>(now) & ~CARRIED_FLAGS) |
                                  (attributes.has_flags ? attributes.flags : 0));
    if (wanted == now) return 0;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &now) != 0) {
        return -1;
    }
    return now == wanted ? 0 : -1;
}

int give_extended(FileHandle file, const CarriedAttributes& attributes) {
    int fd = static_cast<int>(file);
    for (const auto& [name, value] : attributes.extended) {
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return -1;
    }
    return 0;
}

void keep_extended(FileHandle file, const CarriedAttributes& attributes) {
    int fd = static_cast<int>(file);
    for (const auto& [name, value] : attributes.extended) {
        if (name == CAPABILITIES && ::fgetxattr(fd, name.c_str(), nullptr, 0) < 0) {
            ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
        }
    }
}

void keep_mode(FileHandle file, const EntryFacts& facts) {
    int fd = static_cast<int>(file);
    struct stat now;
    if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != facts.mode) ::fchmod(fd, facts.mode);
}

int flush_file(FileHandle file) {
    return ::fsync(static_cast<int>(file)) == 0 ? 0 : -1;
}

// syncfs writes every dirty page and inode of the file system once and flushes the device once,
// where a flush of each file would write the blocks of inodes shared between them again and
// again and flush the device for each. It reports a failure of any file there; each file's own
// write-back is then asked through its handle, which reports a failure of its data once, to
// that handle. When syncfs fails, each file is flushed by itself, to tell which.
void flush_files(const std::vector<FileHandle>& files, std::vector<FailureKind>* failures) {
    failures->assign(files.size(), FAILURE_NONE);
    std::vector<bool> done(files.size(), false);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (done[i]) continue;
        struct stat first;
        std::vector<std::size_t> together = {i};
        if (::fstat(static_cast<int>(files[i]), &first) == 0) {
            for (std::size_t j = i + 1; j < files.size(); ++j) {
                struct stat other;
                if (!done[j] && ::fstat(static_cast<int>(files[j]), &other) == 0 &&
                    other.st_dev == first.st_dev) {
                    together.push_back(j);
                }
            }
        }
        bool synced = together.size() > 1 && ::syncfs(static_cast<int>(files[i])) == 0;
        for (std::size_t k : together) {
            int fd = static_cast<int>(files[k]);
            bool whole =
                synced ? ::sync_file_range(fd, 0, 0,
                                           SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                               SYNC_FILE_RANGE_WAIT_AFTER) == 0
                       : ::fsync(fd) == 0;
            if (!whole) (*failures)[k] = last_failure();
            done[k] = true;
        }
    }
}

// A directory held only as looked up cannot be flushed by itself: syncfs through the file at
// the place's name (ours by now, or the one we were about to convert) flushes its file system.
int flush_place(const Place& place, FileHandle on_same) {
    if (::fsync(folder_of(place)) == 0) return 0;
    if (errno != EBADF) return -1;
    if (on_same != INVALID_FILE_HANDLE) return ::syncfs(static_cast<int>(on_same)) == 0 ? 0 : -1;
    int looked = ::openat(folder_of(place), place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (looked < 0 || ::fstat(looked, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (looked >= 0) ::close(looked);
        return -1;
    }
    char through[32];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", looked);
    int fd = ::open(through, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = ::open(through, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ::close(looked);
    if (fd < 0) return -1;
    bool flushed = ::syncfs(fd) == 0;
    ::close(fd);
    return flushed ? 0 : -1;
}

// A swap is one rename here: a killed run leaves no file's name empty.
void find_left_pairs(const Place&, std::vector<LeftPair>*) {}

// The names beside a file are of a fixed length, and a path has all the room it needs.
bool has_room_beside(const char*) {
    return true;
}

bool may_change_entries(const Place& place) {
    return ::faccessat(folder_of(place), ".", W_OK, AT_EACCESS) == 0;
}

// RENAME_EXCHANGE swaps the two entries in one step, so the old file is never under no name,
// and whatever was at the target's name is there to be looked at afterwards. Between two file
// systems it cannot: the caller copies instead.
SwapResult swap_into_place(const Place& place, const std::string& new_name,
                           std::string* displaced) {
    if (::renameat2(folder_of(place), new_name.c_str(), folder_of(place), place.name.c_str(),
                    RENAME_EXCHANGE) != 0) {
        return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EXDEV
                   ? SWAP_UNSUPPORTED
                   : SWAP_FAILED;
    }
    *displaced = new_name;
    return SWAP_DONE;
}

// Exchanged back, the new file is at its own name again, for the caller to remove.
int undo_swap(const Place& place, const std::string&, const std::string& displaced) {
    return ::renameat2(folder_of(place), displaced.c_str(), folder_of(place), place.name.c_str(),
                       RENAME_EXCHANGE) == 0
               ? 0
               : -1;
}

int remove_entry(const Place& place, const std::string& name, const FileIdentity& identity) {
    struct stat info;
    if (::fstatat(folder_of(place), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || !same_file(identity_from(info), identity)) {
        return NOT_OURS;
    }
    return ::unlinkat(folder_of(place), name.c_str(), 0) == 0 || errno == ENOENT ? 0 : -1;
}

// O_TMPFILE: an inode in the directory with no name, which a kill leaves nowhere; file systems
// without it get a fresh name instead.
FileHandle create_unnamed_beside(const Place& place, std::string* name) {
    int fd;
    do {
        fd = ::openat(folder_of(place), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX | LOCK_NB);
        name->clear();
        return fd;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return INVALID_FILE_HANDLE;
    return create_beside(place, name);
}

FileHandle create_new_beside(const Place& place, std::string* name) {
    return create_unnamed_beside(place, name);
}

// linkat gives the nameless file its name and fails when the name is taken; a named one is
// renamed without replacing anything.
int name_beside(const Place& place, FileHandle file, const std::string& name,
                const std::string& final_name) {
    if (!name.empty()) {
        return ::renameat2(folder_of(place), name.c_str(), folder_of(place), final_name.c_str(),
                           RENAME_NOREPLACE) == 0
                   ? 0
                   : -1;
    }
    char through[32];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", static_cast<int>(file));
    return ::linkat(AT_FDCWD, through, folder_of(place), final_name.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? 0
               : -1;
}

FileHandle open_for_rewrite(const Place& place, const FileIdentity& expected) {
    int fd;
    do {
        fd = ::openat(folder_of(place), place.name.c_str(),
                      O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return INVALID_FILE_HANDLE;
    struct stat info;
    int status_flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !same_file(identity_from(info), expected) || status_flags < 0 ||
        ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return INVALID_FILE_HANDLE;
    }
    return fd;
}

namespace {

// Copies `count` bytes from `from` at `from_at` to `to` at `to_at`: through the kernel where
// it can, else through a fixed buffer. True when all were copied.
bool copy_range(int from, off_t from_at, int to, off_t to_at, off_t count) {
    while (count > 0) {
        ssize_t moved =
            ::copy_file_range(from, &from_at, to, &to_at,
                              static_cast<std::size_t>(std::min<off_t>(count, 1 << 30)), 0);
        if (moved > 0) {
            count -= moved;
            continue;
        }
        if (moved == 0) return false;  // the source is shorter than it was
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return false;
    }
    static thread_local char buffer[1 << 16];
    while (count > 0) {
        ssize_t got = ::pread(
            from, buffer, static_cast<std::size_t>(std::min<off_t>(count, sizeof buffer)), from_at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::pwrite(to, buffer + done, static_cast<std::size_t>(got - done), to_at);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
            to_at += put;
        }
        from_at += got;
        count -= got;
    }
    return true;
}

// The range of `to` is made a hole: punched where it held data (a rewrite in place), nothing to
// do where the file ends before it. Where holes cannot be punched, zeros are written.
bool make_hole(int to, off_t at, off_t count) {
    struct stat info;
    if (::fstat(to, &info) != 0) return false;
    if (at >= info.st_size) return true;
    off_t punched = std::min(count, info.st_size - at);
    if (::fallocate(to, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, punched) == 0) return true;
    static const char ZEROS[1 << 16] = {};
    while (punched > 0) {
        ssize_t put = ::pwrite(
            to, ZEROS, static_cast<std::size_t>(std::min<off_t>(punched, sizeof ZEROS)), at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        punched -= put;
    }
    return true;
}

}  // namespace

// The source's data is copied extent by extent (SEEK_DATA, SEEK_HOLE), so that its holes stay
// holes in the copy; the copy's size is the source's at the end, and both positions end there.
int copy_data(FileHandle from_handle, FileHandle to_handle) {
    int from = static_cast<int>(from_handle);
    int to = static_cast<int>(to_handle);
    off_t from_start = ::lseek(from, 0, SEEK_CUR);
    off_t to_start = ::lseek(to, 0, SEEK_CUR);
    struct stat info;
    if (from_start < 0 || to_start < 0 || ::fstat(from, &info) != 0) return -1;
    off_t end = info.st_size;
    off_t at = from_start;
    while (at < end) {
        off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) data = end;  // a hole to the end
        if (data < 0) data = at;                     // no SEEK_DATA here: all of it is data
        off_t hole = data < end ? ::lseek(from, data, SEEK_HOLE) : end;
        if (hole < 0) hole = end;
        if (data > at && !make_hole(to, to_start + (at - from_start), data - at)) return -1;
        if (hole > data &&
            !copy_range(from, data, to, to_start + (data - from_start), hole - data)) {
            return -1;
        }
        at = hole;
    }
    off_t to_end = to_start + (end - from_start);
    struct stat written;
    if (::fstat(to, &written) != 0) return -1;
    if (written.st_size < to_end && ::ftruncate(to, to_end) != 0) return -1;
    if (::lseek(from, end, SEEK_SET) < 0 || ::lseek(to, to_end, SEEK_SET) < 0) return -1;
    return 0;
}

int rewind_file(FileHandle file) {
    return ::lseek(static_cast<int>(file), 0, SEEK_SET) == 0 ? 0 : -1;
}

int cut_here(FileHandle file) {
    int fd = static_cast<int>(file);
    off_t length = ::lseek(fd, 0, SEEK_CUR);
    return length >= 0 && ::ftruncate(fd, length) == 0 ? 0 : -1;
}

// Only a file with no name yet: a named one would get a second name.
int link_beside(const Place& place, FileHandle file, std::string* name) {
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0 || info.st_nlink != 0) return -1;
    char through[32];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", static_cast<int>(file));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[7];
        if (!random_suffix(suffix)) return -1;
        std::string candidate = std::string(".ktb") + suffix;
        if (::linkat(AT_FDCWD, through, folder_of(place), candidate.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            *name = candidate;
            return 0;
        }
        if (errno != EEXIST && errno != EINTR) return -1;
    }
    return -1;
}

namespace {

// When the one guard of the process (rewrites in place come one at a time) was taken.
std::atomic<long> guard_taken_at{0};

long seconds_now() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec);
}

}  // namespace

// A read lease can be had only while nobody has the file open to write it: the test for a
// writer. A write lease, which makes every later opener wait for its end, can be had only
// while the file is open once in all: the lock of other runs moves to the rewriting handle
// first. A broken lease signals its holder: SIGURG, whose default is to be ignored.

bool written_by_others(FileHandle held) {
    int fd = static_cast<int>(held);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return errno == EAGAIN;  // EACCES: not the owner's
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
}

GuardResult guard_rewrite(FileHandle* held, FileHandle rewrite) {
    int held_fd = static_cast<int>(*held);
    int fd = static_cast<int>(rewrite);
    if (held_fd < 0) return GUARD_NONE;
    ::flock(held_fd, LOCK_UN);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool busy = errno == EWOULDBLOCK;
        if (busy || ::flock(held_fd, LOCK_EX | LOCK_NB) != 0) return GUARD_LOCKED;
        return GUARD_NONE;
    }
    ::close(held_fd);
    *held = INVALID_FILE_HANDLE;
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        return GUARD_NONE;  // a reader has it open (written_by_others found no writer)
    }
    guard_taken_at.store(seconds_now());
    return GUARD_TAKEN;
}

// An opener's attempt breaks the lease, but the system takes it away only once the opener has
// waited the lease break time (/proc/sys/fs/lease-break-time): until then nobody else has the
// file open, whatever the lease says.
bool end_rewrite_guard(FileHandle rewrite) {
    int fd = static_cast<int>(rewrite);
    int lease = ::fcntl(fd, F_GETLEASE);
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    if (lease == F_WRLCK) return true;
    long patience = 45;
    if (FILE* setting = std::fopen("/proc/sys/fs/lease-break-time", "re")) {
        if (std::fscanf(setting, "%ld", &patience) != 1) patience = 45;
        std::fclose(setting);
    }
    return seconds_now() - guard_taken_at.load() + 1 < patience;
}

// "device:number:path" in the file's own extended attribute.
int record_backup(FileHandle file, const std::string& path, const FileIdentity& backup) {
    std::string value =
        std::to_string(backup.device) + ":" + std::to_string(backup.number) + ":" + path;
    if (::fsetxattr(static_cast<int>(file), BACKUP_MARK, value.data(), value.size(), 0) == 0) {
        return 0;
    }
    return errno == ENOTSUP ? MARKS_UNSUPPORTED : -1;
}

// One call for the common case, a file with no record.
int recorded_backup(FileHandle file, std::string* path, FileIdentity* backup) {
    char small[512];
    ssize_t size = ::fgetxattr(static_cast<int>(file), BACKUP_MARK, small, sizeof small);
    std::string value;
    if (size >= 0) {
        value.assign(small, static_cast<std::size_t>(size));
    } else if (errno == ENODATA) {
        return 0;
    } else if (errno == ENOTSUP) {
        return MARKS_UNSUPPORTED;
    } else if (errno != ERANGE || !read_sized(&value, [&](char* data, std::size_t length) {
                   return ::fgetxattr(static_cast<int>(file), BACKUP_MARK, data, length);
               })) {
        return -1;
    }
    unsigned long long device = 0, number = 0;
    int used = 0;
    if (std::sscanf(value.c_str(), "%llu:%llu:%n", &device, &number, &used) != 2 || used <= 0) {
        return -1;
    }
    backup->device = device;
    backup->number = number;
    backup->known = true;
    path->assign(value, static_cast<std::size_t>(used), std::string::npos);
    return 1;
}

int forget_backup(FileHandle file) {
    if (::fremovexattr(static_cast<int>(file), BACKUP_MARK) == 0) return 0;
    return errno == ENODATA || errno == ENOTSUP ? 0 : -1;
}

bool looks_like_backup_of(const EntryFacts& backup, const EntryFacts& file) {
    return backup.owner == file.owner && (backup.mode & 07777) == 0600;
}

void find_left_beside(const Place& place, std::vector<std::string>* found) {
    static const char* const PREFIXES[] = {".ktb"};
    scan_left_behind(folder_of(place), place.directory, PREFIXES, 1, found);
}

}  // namespace platform
