// The batch's services as POSIX gives them: the search (the directory part by Linux's rule,
// which matches are converted) and its matcher, and the copy back with modes, owners, links and
// a full file system.

#include "batch_test.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "platform/file.h"
#include "platform/posix/wildcard.h"
#include "platform/search.h"

namespace {

using batch_test::CopyOver;

TEST(Wildcard, MatchesStarAndQuestionMark) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.txt", "a.txt", true},
        {"*.txt", ".txt", true},
        {"*.txt", "a.txt.bak", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"?", "a", true},
        {"?", "", false},
        {"??", "a", false},
        {"*", "", true},
        {"a?c", "abc", true},
        {"A.txt", "a.txt", false},
        {"[ab].txt", "[ab].txt", true},
        {"[ab].txt", "a.txt", false},
        {"a\\*", "a\\b", true},
        {"**x", "x", true},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::wildcard_match(c.pattern, c.name), c.match)
            << c.pattern << " ~ " << c.name;
    }
}

// '?' is one character of the locale's encoding: a byte in the C locale, a whole UTF-8
// character in a UTF-8 one.
TEST(Wildcard, QuestionMarkFollowsTheLocale) {
    const char* name = "\xe3\x81\x82.txt";  // あ.txt
    std::string saved = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    EXPECT_FALSE(platform::wildcard_match("?.txt", name));
    EXPECT_TRUE(platform::wildcard_match("???.txt", name));
    if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
        EXPECT_TRUE(platform::wildcard_match("?.txt", name));
        EXPECT_FALSE(platform::wildcard_match("???.txt", name));
        EXPECT_TRUE(platform::wildcard_match("*?t", name));
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

using Found = std::vector<std::pair<std::string, bool>>;

// Every match of a pattern: its full name, and whether it is converted.
Found search_all(const std::string& pattern) {
    Found found;
    platform::Match match;
    platform::SearchHandle search = platform::find_first(pattern.c_str(), &match);
    if (search == platform::INVALID_SEARCH_HANDLE) return found;
    do {
        found.emplace_back(match.full_name, match.convertible);
    } while (platform::find_next(search, &match) == 0);
    EXPECT_EQ(platform::find_close(search), 0);
    return found;
}

// A match's full name keeps the pattern's directory part up to its last '/': no other byte
// separates, and no byte is skipped after one that would lead a two-byte character elsewhere.
TEST(DirectoryPrefix, OnlySlashSeparatesOnLinux) {
    struct Case {
        const char* pattern;
        const char* file;  // the one file there, which the pattern matches
    } cases[] = {
        {"*.txt", "a.txt"},
        {"dir/*.txt", "dir/a.txt"},
        {"abs/dir/x?.txt", "abs/dir/x1.txt"},
        {"a/b\\*.txt", "a/b\\c.txt"},  // '\' is an ordinary byte of a name
        {"X:*.txt", "X:a.txt"},        // so is ':'
        {"\x95\x5c*.txt",
         "\x95\x5c"
         "a.txt"},                                     // 表 in Shift_JIS: no separator in it
        {"\xe3\x81\x82/*.txt", "\xe3\x81\x82/a.txt"},  // あ/ in UTF-8: the slash still counts
        {"\x81/x", "\x81/x"},  // no byte is skipped after a would-be lead byte
    };
    for (const Case& c : cases) {
        harness::TempDir dir;
        std::string file = c.file;
        for (std::size_t slash = file.find('/'); slash != std::string::npos;
             slash = file.find('/', slash + 1)) {
            ::mkdir((dir / file.substr(0, slash)).c_str(), 0755);
        }
        harness::write_file(dir / file, "x");
        EXPECT_EQ(search_all(dir / c.pattern), (Found{{dir / file, true}})) << c.pattern;
    }
    harness::TempDir dir;
    ::mkdir((dir / "dir").c_str(), 0755);
    EXPECT_EQ(search_all(dir / "dir/"), (Found{{dir / "dir/", false}}))
        << "a name ending in '/' names its directory, which is never converted";
}

// What each match is, and whether the pattern named it as it is or matched it.
TEST(Search, TellsWhyAMatchIsNotConvertedAndWhetherItWasNamed) {
    harness::TempDir dir;
    harness::write_file(dir / "plain.txt", "x");
    harness::write_file(dir / ".hidden.txt", "x");
    harness::write_file(dir / "ro.txt", "x");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    ::mkdir((dir / "sub.txt").c_str(), 0755);
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling.txt").c_str()), 0);
    struct Case {
        const char* name;
        platform::MatchKind kind;
    } cases[] = {
        {"plain.txt", platform::MATCH_PLAIN},        {".hidden.txt", platform::MATCH_HIDDEN},
        {"sub.txt", platform::MATCH_DIRECTORY},      {"fifo.txt", platform::MATCH_NOT_PLAIN},
        {"dangling.txt", platform::MATCH_NOT_PLAIN},
    };
    for (const Case& c : cases) {
        platform::Match match;
        platform::SearchHandle search = platform::find_first((dir / c.name).c_str(), &match);
        ASSERT_NE(search, platform::INVALID_SEARCH_HANDLE) << c.name;
        EXPECT_EQ(match.kind, c.kind) << c.name;
        EXPECT_TRUE(match.as_written) << c.name;
        EXPECT_EQ(match.convertible, c.kind == platform::MATCH_PLAIN) << c.name;
        platform::find_close(search);
    }
    if (::geteuid() != 0) {  // root may write a file of mode 0444
        platform::Match match;
        platform::SearchHandle search = platform::find_first((dir / "ro.txt").c_str(), &match);
        ASSERT_NE(search, platform::INVALID_SEARCH_HANDLE);
        EXPECT_EQ(match.kind, platform::MATCH_READ_ONLY);
        platform::find_close(search);
    }
    platform::Match match;
    platform::SearchHandle search = platform::find_first((dir / "p*.txt").c_str(), &match);
    ASSERT_NE(search, platform::INVALID_SEARCH_HANDLE);
    EXPECT_EQ(match.full_name, dir / "plain.txt");
    EXPECT_FALSE(match.as_written) << "a wildcard match";
    platform::find_close(search);
}

TEST(Search, ReportsSortedMatchesAndWhichAreConverted) {
    harness::TempDir dir;
    for (const char* name : {"b.txt", "a.txt", ".hidden.txt", "ro.txt", "c.dat"}) {
        harness::write_file(dir / name, "x");
    }
    ::chmod((dir / "ro.txt").c_str(), 0444);
    ::mkdir((dir / "sub.txt").c_str(), 0755);
    ::mkfifo((dir / "fifo.txt").c_str(), 0644);
    ASSERT_EQ(::symlink("missing", (dir / "dangling.txt").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", (dir / "link.txt").c_str()), 0);

    Found expected = {
        {dir / ".hidden.txt", false},   // hidden
        {dir / "a.txt", true},          //
        {dir / "b.txt", true},          //
        {dir / "dangling.txt", false},  // a link that leads nowhere
        {dir / "fifo.txt", false},      // no plain file
        {dir / "link.txt", true},       // a link counts as what it leads to
        {dir / "ro.txt", false},        // read-only
        {dir / "sub.txt", false},       // a directory
    };
    EXPECT_EQ(search_all(dir / "*.txt"), expected);

    // Without a wildcard the pattern names one file, if it exists.
    EXPECT_EQ(search_all(dir / "c.dat"), (Found{{dir / "c.dat", true}}));
    EXPECT_TRUE(search_all(dir / "none.dat").empty());
    EXPECT_TRUE(search_all(dir / "nodir/*.txt").empty());
    EXPECT_TRUE(search_all(dir / "s*/x").empty()) << "wildcards only in the last component";
}

platform::FileIdentity identity_of(const std::string& path) {
    platform::FileIdentity identity;
    EXPECT_EQ(platform::identity_at(path.c_str(), &identity), 0) << path;
    return identity;
}

TEST_F(CopyOver, ReplacesTheFileKeepingItsModeAndLeavesNothingBehind) {
    std::string target = dir / "target.txt";
    harness::write_file(target, "old\n");
    ::chmod(target.c_str(), 0640);
    ASSERT_EQ(copy(source, target), 0);
    EXPECT_EQ(harness::read_file(target), "new contents\n");
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // On the target's file system the source itself took the target's place.
    EXPECT_EQ(harness::list_directory(dir.path()), (std::vector<std::string>{"target.txt"}));
}

TEST_F(CopyOver, ALinkStaysALinkAndItsFileIsReplaced) {
    ::mkdir((dir / "real").c_str(), 0755);
    harness::write_file(dir / "real/file.txt", "old\n");
    ASSERT_EQ(::symlink("real/file.txt", (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(copy(source, dir / "link.txt"), 0);
    struct stat info;
    ASSERT_EQ(::lstat((dir / "link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(harness::read_file(dir / "real/file.txt"), "new contents\n");
    EXPECT_EQ(harness::list_directory(dir / "real"), std::vector<std::string>{"file.txt"});
}

// A file with a second hard link is rewritten where it is, so that both names see the new
// contents; the backup copy in the temporary directory is gone afterwards.
TEST_F(CopyOver, HardLinkedFileIsRewrittenInPlace) {
    harness::TempDir tmp;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    std::string target = dir / "a.txt";
    harness::write_file(target, "old contents that are longer than the new ones\n");
    ASSERT_EQ(::link(target.c_str(), (dir / "b.txt").c_str()), 0);
    struct stat before, after;
    ::stat(target.c_str(), &before);
    ASSERT_EQ(copy(source, target), 0);
    ::stat(target.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(harness::read_file(dir / "b.txt"), "new contents\n");
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    ::unsetenv("TMPDIR");
}

// On a full file system both ways fail cleanly: the file keeps its old contents and no file
// of ours stays beside it or in the temporary directory.
TEST_F(CopyOver, FullFileSystemLeavesTheFileWhole) {
    harness::SmallFileSystem small(64 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    harness::TempDir tmp;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    // 20 KB of another file and 30 KB of old contents leave 14 KB free: too little for the
    // 50 KB of new contents, beside the old ones or over them.
    harness::write_file(small / "other", std::string(20 * 1024, 'x'));
    std::string old_contents(30 * 1024, 'o');
    harness::write_file(source, std::string(50 * 1024, 'n'));
    for (bool hard_linked : {false, true}) {
        std::string target = small / "a.txt";
        harness::write_file(target, old_contents);
        if (hard_linked) {
            ASSERT_EQ(::link(target.c_str(), (small / "b.txt").c_str()), 0);
        }
        EXPECT_EQ(copy(source, target), -1) << hard_linked;
        EXPECT_TRUE(harness::read_file(target) == old_contents) << hard_linked;
        auto left = harness::list_directory(small.path());
        std::vector<std::string> expected = {"a.txt", "other"};
        if (hard_linked) expected.insert(expected.begin() + 1, "b.txt");
        EXPECT_EQ(left, expected);
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    }
    ::unsetenv("TMPDIR");
}

// The name was changed after the file was listed: it now leads to another file (another user
// put a file, or a link to one, in its place). Nothing is replaced, by the rename or in place,
// and nothing of ours stays behind.
TEST_F(CopyOver, ReplacesOnlyTheFileThatWasListed) {
    harness::TempDir tmp;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    harness::write_file(dir / "victim", "not ours to change\n");
    for (bool hard_linked : {false, true}) {
        for (bool as_link : {false, true}) {
            std::string target = dir / "a.txt";
            harness::write_file(target, "old\n");
            if (hard_linked) {
                ASSERT_EQ(::link(target.c_str(), (dir / "second").c_str()), 0);
            }
            platform::FileIdentity from = identity_of(source), listed = identity_of(target), now;
            ASSERT_EQ(::rename(target.c_str(), (dir / "moved").c_str()), 0);
            if (as_link) {
                ASSERT_EQ(::symlink("victim", target.c_str()), 0);
            } else {
                harness::write_file(target, "planted\n");
            }
            SCOPED_TRACE(std::string(hard_linked ? "hard-linked " : "") +
                         (as_link ? "link" : "file"));
            EXPECT_EQ(copy_back(source.c_str(), from, target.c_str(), listed, &now), -1);
            EXPECT_EQ(harness::read_file(dir / "moved"), "old\n");
            EXPECT_EQ(harness::read_file(dir / "victim"), "not ours to change\n");
            EXPECT_EQ(harness::read_file(target), as_link ? "not ours to change\n" : "planted\n");
            std::vector<std::string> expected = {"a.txt", "moved", "source", "victim"};
            if (hard_linked) expected.insert(expected.begin() + 2, "second");
            EXPECT_EQ(harness::list_directory(dir.path()), expected);
            EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
            for (const char* name : {"a.txt", "moved", "second"}) ::unlink((dir / name).c_str());
        }
    }
    // A source that is no longer the temporary file that was written is not read.
    std::string target = dir / "t.txt";
    harness::write_file(target, "old\n");
    platform::FileIdentity from = identity_of(source), listed = identity_of(target), now;
    harness::write_file(dir / "other", "someone else's\n");
    ASSERT_EQ(::rename((dir / "other").c_str(), source.c_str()), 0);
    EXPECT_EQ(copy_back(source.c_str(), from, target.c_str(), listed, &now), -1);
    EXPECT_EQ(harness::read_file(target), "old\n");
    ::unsetenv("TMPDIR");
}

// Every bit of the mode is kept, set-user-ID and set-group-ID included, and the owner and
// group: root converting another user's file (a new file beside it, or in place) and its own
// (the temporary file itself moved into place, or in place).
TEST_F(CopyOver, KeepsEveryModeBitAndTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file for another user";
    harness::TempDir tmp;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    for (uid_t owner : {65534u, 0u}) {
        for (bool hard_linked : {false, true}) {
            SCOPED_TRACE("owner " + std::to_string(owner) + (hard_linked ? ", in place" : ""));
            harness::write_file(source, "new contents\n");
            std::string target = dir / "a.txt";
            harness::write_file(target, "old\n");
            ASSERT_EQ(::chown(target.c_str(), owner, 65534), 0);
            ASSERT_EQ(::chmod(target.c_str(), 06640), 0);
            if (hard_linked) {
                ASSERT_EQ(::link(target.c_str(), (dir / "second").c_str()), 0);
            }
            ASSERT_EQ(copy(source, target), 0);
            struct stat info;
            ASSERT_EQ(::stat(target.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 06640u);
            EXPECT_EQ(info.st_uid, owner);
            EXPECT_EQ(info.st_gid, 65534u);
            EXPECT_EQ(harness::read_file(target), "new contents\n");
            ::unlink(target.c_str());
            ::unlink((dir / "second").c_str());
        }
    }
    ::unsetenv("TMPDIR");
}

// A POSIX access list as the kernel stores it in an extended attribute: its version, then
// each entry's tag, permissions and user or group, in the order of the tags.
std::string access_list(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& users) {
    auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        std::string bytes(8, '\0');
        std::memcpy(&bytes[0], &tag, 2);
        std::memcpy(&bytes[2], &permissions, 2);
        std::memcpy(&bytes[4], &id, 4);
        return bytes;
    };
    const std::uint32_t VERSION = 2, NOBODY = 0xFFFFFFFF;
    std::string list(reinterpret_cast<const char*>(&VERSION), 4);
    list += entry(0x01, 6, NOBODY);  // the owner: read and write
    for (const auto& [permissions, user] : users) list += entry(0x02, permissions, user);
    list += entry(0x04, 4, NOBODY);  // the group: read
    list += entry(0x10, 4, NOBODY);  // the mask: read
    list += entry(0x20, 0, NOBODY);  // others: nothing
    return list;
}

std::string attribute(const std::string& path, const char* name) {
    char buffer[256];
    ssize_t length = ::lgetxattr(path.c_str(), name, buffer, sizeof buffer);
    return length < 0 ? "" : std::string(buffer, static_cast<std::size_t>(length));
}

// Whether the unprivileged user can open the file for reading.
bool readable_by_nobody(const std::string& path) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(::access(path.c_str(), R_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The directory's default access list lets the unprivileged user read every new file in it.
// A new file put in a file's place gets that file's own access list, or none when it had
// none, never the directory's: a file that the user could not read stays so.
TEST_F(CopyOver, KeepsTheFilesAccessListNotTheDirectorys) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
    harness::SmallFileSystem elsewhere(1 << 20);  // a source there is copied into a new file
    if (!elsewhere.mounted()) GTEST_SKIP() << "needs a small tmpfs";
    ::chmod(dir.path().c_str(), 0755);
    harness::write_file(dir / "plain.txt", "old\n");
    harness::write_file(dir / "listed.txt", "old\n");
    const std::string own = access_list({{4, 65533}});
    ASSERT_EQ(::setxattr((dir / "listed.txt").c_str(), "system.posix_acl_access", own.data(),
                         own.size(), 0),
              0);
    std::string directory_default = access_list({{4, 65534}});
    if (::setxattr(dir.path().c_str(), "system.posix_acl_default", directory_default.data(),
                   directory_default.size(), 0) != 0) {
        GTEST_SKIP() << "no access lists here";
    }
    for (const char* name : {"plain.txt", "listed.txt"}) {
        SCOPED_TRACE(name);
        std::string target = dir / name;
        ::chmod(target.c_str(), 0640);
        std::string before = attribute(target, "system.posix_acl_access");
        ASSERT_FALSE(readable_by_nobody(target));
        harness::write_file(elsewhere / "source", "new contents\n");
        ASSERT_EQ(copy(elsewhere / "source", target), 0);
        EXPECT_EQ(harness::read_file(target), "new contents\n");
        EXPECT_FALSE(readable_by_nobody(target));
        EXPECT_EQ(harness::hex(attribute(target, "system.posix_acl_access")), harness::hex(before));
        struct stat info;
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
}

}  // namespace
