// Files in places that hold the command to less than usual: few descriptors to spare,
// directories it may search and write but not read, append-only directories, files of its own
// that cannot be removed, and files that carry extended attributes, capabilities, access lists
// and inode flags. Each case ends with the files byte for byte and what is left everywhere.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "faults.h"
#include "files_fixture.h"
#include "harness.h"
#include "iconv_oracle.h"
#include "samples.h"
#include "texts.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

using samples::EUC;
using samples::SJIS;
constexpr int NOBODY = 65534;

bool is_root() {
    return ::geteuid() == 0;
}

ino_t inode_of(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Sets or clears inode flags (chattr); false where the file system or the user may not.
bool change_flags(const std::string& path, int set, int clear = 0) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    bool changed = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = (flags | set) & ~clear;
    changed = changed && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return changed;
}

int flags_of(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
    if (fd >= 0) ::close(fd);
    return flags;
}

std::string attribute(const std::string& path, const char* name) {
    char buffer[512];
    ssize_t length = ::lgetxattr(path.c_str(), name, buffer, sizeof buffer);
    return length < 0 ? "<none>" : std::string(buffer, static_cast<std::size_t>(length));
}

class AwkwardPlaces : public harness::FilesFixture<> {
  protected:
    void SetUp() override {
        if (harness::command_prefix().size() > 1) GTEST_SKIP() << "runs under an emulator";
    }
    RunResult run(const std::vector<std::string>& args, const std::string& tmpdir = "") {
        return harness::run(args,
                            harness::in_dirs(dir.path(), tmpdir.empty() ? tmp.path() : tmpdir));
    }
};

// 200 directories with one file each, converted with 16 and with 64 descriptors at most: the
// directories waiting for their last flush never take the descriptors that a file needs.
TEST_F(AwkwardPlaces, EveryFileConvertsWithFewDescriptors) {
    constexpr int DIRECTORIES = 200;
    std::vector<std::string> patterns = {"/D"};
    std::string listed;
    for (int i = 0; i < DIRECTORIES; ++i) {
        std::string sub = "d" + std::to_string(1000 + i);
        ASSERT_EQ(::mkdir((dir / sub).c_str(), 0755), 0);
        patterns.push_back(sub + "/a.txt");
        listed += sub + "/a.txt\n";
    }
    for (long limit : {16L, 64L}) {
        SCOPED_TRACE(limit);
        for (int i = 0; i < DIRECTORIES; ++i) {
            harness::write_file(dir / ("d" + std::to_string(1000 + i) + "/a.txt"), EUC);
        }
        harness::RunOptions options = harness::in_dirs(dir.path(), tmp.path());
        options.open_files_limit = limit;
        RunResult r = harness::run(patterns, options);
        EXPECT_EQ(r.out, listed);
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER));
        EXPECT_EQ(r.exit_status, 0);
        int converted = 0;
        for (int i = 0; i < DIRECTORIES; ++i) {
            std::string sub = dir / ("d" + std::to_string(1000 + i));
            if (harness::read_file(sub + "/a.txt") == SJIS) ++converted;
            EXPECT_EQ(harness::list_directory(sub), Names{"a.txt"}) << sub;
        }
        EXPECT_EQ(converted, DIRECTORIES);
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    }
}

// As an ordinary user: a directory of theirs that they may search and write but not read
// (0300), with a file that is replaced by a new one and a file with a second name that is
// rewritten in place; and root's directory that they may only search (0711), holding a file
// of theirs, which is rewritten in place with its backup in the temporary directory.
TEST_F(AwkwardPlaces, DirectoriesThatMayNotBeRead) {
    if (!is_root()) GTEST_SKIP() << "needs root to act as an ordinary user";
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(tmp.path().c_str(), 01777);
    const std::string unreadable = dir / "unreadable", searchable = dir / "searchable";
    ASSERT_EQ(::mkdir(unreadable.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(searchable.c_str(), 0700), 0);
    for (const std::string& path :
         {unreadable + "/a.txt", unreadable + "/b.txt", searchable + "/c.txt"}) {
        harness::write_file(path, EUC);
        ASSERT_EQ(::chown(path.c_str(), NOBODY, NOBODY), 0);
    }
    ASSERT_EQ(::link((unreadable + "/b.txt").c_str(), (unreadable + "/b2").c_str()), 0);
    ASSERT_EQ(::chown(unreadable.c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(::chmod(unreadable.c_str(), 0300), 0);
    ASSERT_EQ(::chmod(searchable.c_str(), 0711), 0);
    ino_t b_before = inode_of(unreadable + "/b.txt"), c_before = inode_of(searchable + "/c.txt");
    harness::RunOptions options = harness::in_dirs(dir.path(), tmp.path());
    options.run_as_uid = NOBODY;
    options.run_as_gid = NOBODY;
    RunResult r =
        harness::run({"/D", "unreadable/a.txt", "unreadable/b.txt", "searchable/c.txt"}, options);
    EXPECT_EQ(r.out, "unreadable/a.txt\nunreadable/b.txt\nsearchable/c.txt\n");
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(harness::read_file(unreadable + "/a.txt"), SJIS);
    EXPECT_EQ(harness::read_file(unreadable + "/b2"), SJIS);
    EXPECT_EQ(harness::read_file(searchable + "/c.txt"), SJIS);
    EXPECT_EQ(inode_of(unreadable + "/b.txt"), b_before) << "rewritten in place";
    EXPECT_EQ(inode_of(searchable + "/c.txt"), c_before) << "rewritten in place";
    EXPECT_EQ(harness::list_directory(unreadable), (Names{"a.txt", "b.txt", "b2"}));
    EXPECT_EQ(harness::list_directory(searchable), Names{"c.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// In a directory where entries can be made but never removed (chattr +a) nothing of ours is
// made: the file is rewritten in place with its backup in the temporary directory. A
// temporary directory of that kind is refused before anything is made in it.
TEST_F(AwkwardPlaces, AnAppendOnlyDirectoryKeepsNothingOfOurs) {
    if (!is_root()) GTEST_SKIP() << "needs root to make a directory append-only";
    harness::TempDir kept;
    harness::write_file(dir / "a.txt", EUC);
    harness::write_file(kept / "b.txt", EUC);
    if (!change_flags(dir.path(), FS_APPEND_FL)) GTEST_SKIP() << "no append-only directories";
    ino_t before = inode_of(dir / "a.txt");
    RunResult r = run({"/D", "a.txt"});
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(inode_of(dir / "a.txt"), before);
    EXPECT_EQ(harness::list_directory(dir.path()), Names{"a.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());

    ASSERT_TRUE(change_flags(tmp.path(), FS_APPEND_FL));
    r = harness::run({"/D", "b.txt"}, harness::in_dirs(kept.path(), tmp.path()));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::BANNER + texts::WORKDIR_BAD +
                           texts::shift_jis_of(texts::utf8::working_directory(tmp.path()))));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(harness::read_file(kept / "b.txt"), EUC);
    EXPECT_EQ(harness::list_directory(kept.path()), Names{"b.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    change_flags(dir.path(), 0, FS_APPEND_FL);
    change_flags(tmp.path(), 0, FS_APPEND_FL);
}

// A file of ours that the system will not remove (the old file swapped out beside the target)
// is named in a line; the file itself is converted. The temporary file, even on another file
// system than the file's, has no name to remove: nothing of it stays whatever the removals do.
TEST_F(AwkwardPlaces, AFileOfOursThatCannotBeRemovedIsNamed) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the tracer sets x86-64 registers";
#endif
    harness::SmallFileSystem elsewhere(1 << 20);  // a temporary file that cannot be moved over
    struct Case {
        const char* what;
        int call;
        std::string tmpdir;
        bool in_tmpdir;  // where the file left behind lies
    } cases[] = {
        {"the old file swapped out", SYS_unlinkat, tmp.path(), false},
        {"the temporary file", SYS_unlink, elsewhere.path(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.in_tmpdir && !elsewhere.mounted()) continue;  // needs root for a second file system
        harness::write_file(dir / "a.txt", EUC);
        harness::FaultedRun r =
            harness::run_faulted({"/D", "a.txt"}, harness::in_dirs(dir.path(), c.tmpdir), {c.call},
                                 [](const __ptrace_syscall_info&, pid_t) { return EIO; });
        ASSERT_TRUE(r.traced);
        if (c.in_tmpdir) {
            EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER));
            EXPECT_EQ(r.exit_status, 0);
            EXPECT_EQ(file("a.txt"), SJIS);
            EXPECT_TRUE(harness::list_directory(c.tmpdir).empty());
            EXPECT_EQ(harness::list_directory(dir.path()), Names{"a.txt"});
            continue;
        }
        ASSERT_GE(r.injected, 1);
        std::string left;
        std::string where = c.in_tmpdir ? c.tmpdir : dir.path();
        for (const std::string& name : harness::list_directory(where)) {
            if (name != "a.txt") left = where + "/" + name;
        }
        ASSERT_FALSE(left.empty()) << "nothing was left";
        EXPECT_EQ(harness::hex(r.err),
                  harness::hex(texts::BANNER + texts::about(left, texts::LEFT_BEHIND)));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(file("a.txt"), SJIS);
        EXPECT_EQ(harness::read_file(left), c.in_tmpdir ? SJIS : EUC);
        ::unlink(left.c_str());
        EXPECT_EQ(harness::list_directory(dir.path()), Names{"a.txt"});
        EXPECT_TRUE(harness::list_directory(c.tmpdir).empty());
    }
}

// A POSIX access list as the kernel stores it: the owner may read and write, `user` may read.
std::string access_list(std::uint32_t user) {
    auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        std::string bytes(8, '\0');
        std::memcpy(&bytes[0], &tag, 2);
        std::memcpy(&bytes[2], &permissions, 2);
        std::memcpy(&bytes[4], &id, 4);
        return bytes;
    };
    const std::uint32_t VERSION = 2, NONE = 0xFFFFFFFF;
    std::string list(reinterpret_cast<const char*>(&VERSION), 4);
    list += entry(0x01, 6, NONE);
    list += entry(0x02, 4, user);
    list += entry(0x04, 4, NONE);
    list += entry(0x10, 4, NONE);
    list += entry(0x20, 0, NONE);
    return list;
}

// A file's capabilities as the kernel stores them (revision 2): CAP_NET_RAW, effective.
std::string capabilities() {
    const std::uint32_t words[5] = {0x02000001, 1u << 13, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

// A file with extended attributes of every namespace, capabilities, an access list and inode
// flags has them all afterwards, whichever way the copy back goes: the temporary file moved
// into place, a new file beside it, or a rewrite in place (a second name).
TEST_F(AwkwardPlaces, AttributesCapabilitiesAndFlagsAreKept) {
    if (!is_root()) GTEST_SKIP() << "needs root for trusted attributes and capabilities";
    harness::SmallFileSystem elsewhere(1 << 20);
    struct Case {
        const char* way;
        std::string tmpdir;
        bool second_name;
    } cases[] = {
        {"moved into place", tmp.path(), false},
        {"a new file beside it", elsewhere.path(), false},
        {"rewritten in place", tmp.path(), true},
    };
    const std::pair<const char*, std::string> attributes[] = {
        {"user.note", "a note of the user's"},
        {"trusted.note", "root's note"},
        {"security.capability", capabilities()},
        {"system.posix_acl_access", access_list(NOBODY)},
    };
    const int flags = FS_NOATIME_FL | FS_NODUMP_FL;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        if (c.tmpdir.empty() || (c.tmpdir == elsewhere.path() && !elsewhere.mounted())) continue;
        const std::string path = dir / "a.txt";
        harness::write_file(path, EUC);
        ::chmod(path.c_str(), 0640);
        if (c.second_name) {
            ASSERT_EQ(::link(path.c_str(), (tmp / "second").c_str()), 0);
        }
        for (const auto& [name, value] : attributes) {
            if (::setxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) {
                GTEST_SKIP() << "this file system keeps no " << name;
            }
        }
        if (!change_flags(path, flags)) GTEST_SKIP() << "this file system keeps no such flags";
        ino_t before = inode_of(path);
        RunResult r = run({"/D", "a.txt"}, c.tmpdir);
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(file("a.txt"), SJIS);
        EXPECT_EQ(inode_of(path) == before, c.second_name) << "in place only with a second name";
        for (const auto& [name, value] : attributes) {
            EXPECT_EQ(harness::hex(attribute(path, name)), harness::hex(value)) << name;
        }
        EXPECT_EQ(flags_of(path) & flags, flags);
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(harness::list_directory(dir.path()), Names{"a.txt"});
        ::unlink((tmp / "second").c_str());
        EXPECT_TRUE(harness::list_directory(c.tmpdir).empty());
        change_flags(path, 0, flags);
    }
}

// An ordinary user's own file that carries capabilities, which only a privileged user may
// give a new file: the copy back takes the rewrite in place, and the file keeps its inode.
TEST_F(AwkwardPlaces, WhatCannotBeCarriedLeavesTheRewriteInPlace) {
    if (!is_root()) GTEST_SKIP() << "needs root to give a file capabilities";
    ::chmod(dir.path().c_str(), 0777);
    ::chmod(tmp.path().c_str(), 01777);
    const std::string path = dir / "a.txt";
    harness::write_file(path, EUC);
    ASSERT_EQ(::chown(path.c_str(), NOBODY, NOBODY), 0);
    std::string value = capabilities();
    if (::setxattr(path.c_str(), "security.capability", value.data(), value.size(), 0) != 0) {
        GTEST_SKIP() << "no file capabilities here";
    }
    ino_t before = inode_of(path);
    harness::RunOptions options = harness::in_dirs(dir.path(), tmp.path());
    options.run_as_uid = NOBODY;
    options.run_as_gid = NOBODY;
    RunResult r = harness::run({"/D", "a.txt"}, options);
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(inode_of(path), before) << "rewritten in place";
    EXPECT_EQ(harness::list_directory(dir.path()), Names{"a.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

}  // namespace
