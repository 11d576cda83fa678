#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/posix/identity.h"
#include "platform/posix/resolve.h"
#include "platform/replace.h"

namespace platform {

namespace {

int folder_of(const Place& place) {
    return static_cast<int>(place.folder);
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

int entry_facts(const Place& place, const char* name, EntryFacts* facts) {
    struct stat info;
    if (::fstatat(folder_of(place), name, &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    facts->identity = identity_from(info);
    facts->plain = S_ISREG(info.st_mode);
    facts->links = static_cast<unsigned long>(info.st_nlink);
    facts->keeps_owner = info.st_uid == ::geteuid() || ::geteuid() == 0;
    facts->ours = info.st_uid == ::geteuid();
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
    bool others_own = directory.st_uid != ::geteuid() && directory.st_uid != 0;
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
int read_attributes(const Place& place, CarriedAttributes* attributes) {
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
        if (name.empty() || name == ACCESS_LIST || name == DEFAULT_ACCESS_LIST) continue;
        std::string value;
        if (!read_sized(&value, [&](char* data, std::size_t size) {
                return ::lgetxattr(path.c_str(), name.c_str(), data, size);
            })) {
            return -1;
        }
        attributes->extended.emplace_back(std::move(name), std::move(value));
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;  // flags of a file we may not read: none that we could give
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        attributes->has_flags = true;
        attributes->flags = static_cast<std::uint32_t>(flags) & CARRIED_FLAGS;
    }
    ::close(fd);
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

// A directory held only as looked up cannot be flushed by itself: syncfs through the file at
// the place's name (ours by now, or the one we were about to convert) flushes its file system.
int flush_place(const Place& place) {
    if (::fsync(folder_of(place)) == 0) return 0;
    if (errno != EBADF) return -1;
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
        name->clear();
        return fd;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return INVALID_FILE_HANDLE;
    return create_beside(place, name);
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

// Through the kernel where it can, else through a fixed buffer.
int copy_data(FileHandle from_handle, FileHandle to_handle) {
    int from = static_cast<int>(from_handle);
    int to = static_cast<int>(to_handle);
    for (;;) {
        ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (moved == 0) return 0;
        if (moved > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return -1;
    }
    static thread_local char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) return 0;
        if (!write_all(to, buffer, static_cast<std::size_t>(got))) return -1;
    }
}

int rewind_file(FileHandle file) {
    return ::lseek(static_cast<int>(file), 0, SEEK_SET) == 0 ? 0 : -1;
}

int cut_here(FileHandle file) {
    int fd = static_cast<int>(file);
    off_t length = ::lseek(fd, 0, SEEK_CUR);
    return length >= 0 && ::ftruncate(fd, length) == 0 ? 0 : -1;
}

}  // namespace platform
