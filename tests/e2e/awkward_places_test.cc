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

#include <algorithm>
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

// A backup in the temporary directory must outlive a power cut: where that directory is a
// tmpfs, the file that needs one (in an append-only directory) is passed over before a byte is
// written, with a line that says why; the other files convert, and the run ends with status 2.
TEST_F(AwkwardPlaces, NoBackupInATemporaryDirectoryInMemory) {
    if (!is_root()) GTEST_SKIP() << "needs root to make a directory append-only";
    harness::SmallFileSystem memory(1 << 20);
    ASSERT_TRUE(memory.mounted());
    harness::TempDir kept;
    harness::write_file(kept / "a.txt", EUC);
    harness::write_file(dir / "b.txt", EUC);
    if (!change_flags(kept.path(), FS_APPEND_FL)) GTEST_SKIP() << "no append-only directories";
    RunResult r =
        harness::run({"/D", kept / "a.txt", "b.txt"}, harness::in_dirs(dir.path(), memory.path()));
    change_flags(kept.path(), 0, FS_APPEND_FL);
    EXPECT_EQ(r.out, kept / "a.txt" + "\nb.txt\n");
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::BANNER + texts::about(kept / "a.txt", texts::BACKUP_VOLATILE)));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(harness::read_file(kept / "a.txt"), EUC);
    EXPECT_EQ(file("b.txt"), SJIS);
    EXPECT_EQ(harness::list_directory(kept.path()), Names{"a.txt"});
    EXPECT_TRUE(harness::list_directory(memory.path()).empty());
}

// A file that its flags forbid replacing or writing over (chattr +a) is passed over with a
// line that says so, the others convert, and the run ends with status 2.
TEST_F(AwkwardPlaces, AnAppendOnlyFileIsPassedOverWithItsLine) {
    if (!is_root()) GTEST_SKIP() << "needs root to make a file append-only";
    for (const char* name : {"a.txt", "b.txt"}) harness::write_file(dir / name, EUC);
    if (!change_flags(dir / "a.txt", FS_APPEND_FL)) GTEST_SKIP() << "no append-only files here";
    RunResult r = run({"/D", "a.txt", "b.txt"});
    change_flags(dir / "a.txt", 0, FS_APPEND_FL);
    EXPECT_EQ(r.out, "a.txt\nb.txt\n");
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::BANNER + texts::about("a.txt", texts::APPEND_ONLY)));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(file("a.txt"), EUC);
    EXPECT_EQ(file("b.txt"), SJIS);
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"a.txt", "b.txt"}));
}

// A large file that is mostly a hole keeps its holes, whichever way it is replaced: by the
// temporary file moved into place, by a new file beside it (the temporary directory on another
// file system), or rewritten in place (a second name). Its text is converted byte for byte.
TEST_F(AwkwardPlaces, ASparseFileKeepsItsHoles) {
    const long long SIZE = 32LL << 20;
    const std::string head = EUC, tail = "\xa4\xa6 the end\n";
    std::string converted_head, converted_tail;
    {
        harness::TempDir reference;
        harness::write_file(reference / "h", head);
        harness::write_file(reference / "t", tail);
        harness::run({"/D", "/C", "h", "t"}, harness::in_dirs(reference.path(), tmp.path()));
        converted_head = harness::read_file(reference / "h");
        converted_tail = harness::read_file(reference / "t");
    }
    harness::SmallFileSystem elsewhere(1 << 20);
    struct Case {
        const char* way;
        bool second_name;
        bool other_tmpdir;
    } cases[] = {{"moved into place", false, false},
                 {"a new file beside it", false, true},
                 {"rewritten in place", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        if (c.other_tmpdir && !elsewhere.mounted()) continue;  // needs root for a tmpfs
        std::string path = dir / "sparse.txt";
        {
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
            ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), SIZE - static_cast<long>(tail.size())),
                      static_cast<ssize_t>(tail.size()));
            ::close(fd);
        }
        if (c.second_name) {
            ASSERT_EQ(::link(path.c_str(), (dir / "second").c_str()), 0);
        }
        RunResult r = harness::run(
            {"/D", "/C", "sparse.txt"},
            harness::in_dirs(dir.path(), c.other_tmpdir ? elsewhere.path() : tmp.path()));
        EXPECT_EQ(r.exit_status, 0) << r.err;
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, SIZE - static_cast<long long>(tail.size()) +
                                    static_cast<long long>(converted_tail.size()) -
                                    static_cast<long long>(head.size()) +
                                    static_cast<long long>(converted_head.size()));
        EXPECT_LT(static_cast<long long>(info.st_blocks) * 512, 1LL << 20)
            << "the hole was written out: " << info.st_blocks * 512 << " bytes of blocks";
        std::string now = harness::read_file(path);
        EXPECT_EQ(now.compare(0, converted_head.size(), converted_head), 0);
        EXPECT_EQ(
            now.compare(now.size() - converted_tail.size(), converted_tail.size(), converted_tail),
            0);
        std::size_t zeros = std::count(now.begin(), now.end(), '\0');
        EXPECT_EQ(zeros, now.size() - converted_head.size() - converted_tail.size());
        ::unlink((dir / "second").c_str());
        ::unlink(path.c_str());
    }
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
