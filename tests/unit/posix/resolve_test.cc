// The careful lookup of a name: where each name leads, which links it follows, and the owners
// that decide it.

#include "platform/posix/resolve.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "harness.h"

namespace {

// Where `path` leads, as "<identity of the directory>/<name>" compared through stat, or the
// errno of the refusal.
struct Outcome {
    // A refusal leaves folder at 0 and name empty, and a success leaves error at 0, so the tests
    // can compare every field in both cases.
    bool resolved = false;
    int error = 0;
    ino_t folder = 0;
    std::string name;
};

Outcome resolve(const std::string& path, bool follow_last = true) {
    Outcome outcome;
    platform::Resolved found;
    // Cleared first, so that a refusal that sets no errno shows up as 0 and not as a value left by
    // an earlier call.
    errno = 0;
    if (platform::resolve_name(path.c_str(), follow_last, &found) != 0) {
        outcome.error = errno;
        return outcome;
    }
    struct stat info;
    // On success found.folder is an open descriptor that this helper must close, or each lookup
    // would leak one. The check is an EXPECT because a fatal ASSERT cannot be used in a function
    // that returns a value.
    EXPECT_EQ(::fstat(found.folder, &info), 0);
    ::close(found.folder);
    outcome.resolved = true;
    outcome.folder = info.st_ino;
    outcome.name = found.name;
    return outcome;
}

// Follows links, as stat does. A failure gives 0, which the case table below reads as "refused".
ino_t inode_of(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(ResolveName, FollowsTheUsersOwnLinksToWhereTheyLead) {
    harness::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "real/deep").c_str(), 0755), 0);
    harness::write_file(dir / "real/deep/f.txt", "x");
    ASSERT_EQ(::symlink("real/deep", (dir / "short").c_str()), 0);
    // A relative target counts from the directory that holds the link: from real/deep,
    // ../deep/f.txt is real/deep/f.txt. So chain leads through short/up and real/deep/up to that
    // same file.
    ASSERT_EQ(::symlink("../deep/f.txt", (dir / "real/deep/up").c_str()), 0);
    ASSERT_EQ(::symlink("short/up", (dir / "chain").c_str()), 0);
    ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
    ino_t deep = inode_of(dir / "real/deep");
    // A missing last name still resolves when it is written in the path itself (real/missing.txt),
    // but a link to a missing name is refused with ENOENT. With follow_last false, chain stays the
    // link's own name in the top directory.
    struct Case {
        std::string path;
        bool follow_last;
        ino_t folder;  // 0: refused
        std::string name;
        int error;
    } cases[] = {
        {dir / "real/deep/f.txt", true, deep, "f.txt", 0},
        {dir / "short/f.txt", true, deep, "f.txt", 0},
        {dir / "chain", true, deep, "f.txt", 0},
        {dir / "chain", false, inode_of(dir.path()), "chain", 0},
        {dir / "short/", true, inode_of(dir / "real"), "deep", 0},
        {dir / "short/..", true, inode_of(dir / "real"), ".", 0},
        {dir / "real//deep/./f.txt", true, deep, "f.txt", 0},
        {dir / "real/missing.txt", true, inode_of(dir / "real"), "missing.txt", 0},
        {dir / "loop", true, 0, "", ELOOP},
        {dir / "dangling", true, 0, "", ENOENT},
        {dir / "real/deep/f.txt/x", true, 0, "", ENOTDIR},
    };
    for (const Case& c : cases) {
        Outcome outcome = resolve(c.path, c.follow_last);
        EXPECT_EQ(outcome.resolved, c.folder != 0) << c.path;
        EXPECT_EQ(outcome.folder, c.folder) << c.path;
        EXPECT_EQ(outcome.name, c.name) << c.path;
        EXPECT_EQ(outcome.error, c.error) << c.path;
    }
}

// Root follows a link of another user's only to what that user owns; its own links anywhere.
TEST(ResolveName, ALinkOfAnotherUserLeadsOnlyToWhatThatUserOwns) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
    const uid_t other = 65534;
    harness::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "roots").c_str(), 0700), 0);
    // The directory itself stays root's; only the file in it is given away, so the owner of the
    // target is what separates the cases.
    ASSERT_EQ(::mkdir((dir / "theirs").c_str(), 0777), 0);
    harness::write_file(dir / "roots/file", "root's");
    harness::write_file(dir / "theirs/file", "theirs");
    ASSERT_EQ(::chown((dir / "theirs/file").c_str(), other, other), 0);
    struct Case {
        const char* link;
        std::string target;
        uid_t owner;
        std::string through;  // the path looked up
        bool followed;
    } cases[] = {
        {"theirs/to-roots-file", dir / "roots/file", other, "theirs/to-roots-file", false},
        {"theirs/to-roots-dir", dir / "roots", other, "theirs/to-roots-dir/file", false},
        {"theirs/to-their-file", "file", other, "theirs/to-their-file", true},
        {"theirs/roots-link", dir / "roots/file", 0, "theirs/roots-link", true},
        {"theirs/to-roots-link", "roots-link", other, "theirs/to-roots-link", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::symlink(c.target.c_str(), (dir / c.link).c_str()), 0) << c.link;
        // lchown changes the link itself; chown would follow it and give root's file to the other
        // user.
        ASSERT_EQ(::lchown((dir / c.link).c_str(), c.owner, c.owner), 0) << c.link;
    }
    // to-roots-link is refused although roots-link alone is followed: passing through root's link
    // does not widen where the other user's link may lead.
    for (const Case& c : cases) {
        Outcome outcome = resolve(dir / c.through);
        EXPECT_EQ(outcome.resolved, c.followed) << c.through;
        EXPECT_EQ(outcome.error, c.followed ? 0 : EACCES) << c.through;
        EXPECT_EQ(outcome.name, c.followed ? "file" : "") << c.through;
    }
}

}  // namespace
