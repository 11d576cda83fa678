// The copy back over the Win32 backend: a new file swapped in by ReplaceFileA (which on Windows
// keeps the target's attributes and security; wine's does not, so that is not checked here); a
// rewrite in place for a file with a second name; failures that leave the target alone; a name
// that leads to another file than the one listed; and no replacement once the clean-up has
// stopped them.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/copy_back.h"
#include "harness.h"

namespace {

using Names = std::vector<std::string>;

platform::FileIdentity identity_of(const std::string& path) {
    platform::FileIdentity identity;
    platform::identity_at(path.c_str(), &identity);
    return identity;
}

// The copy back as the batch asks for it: both files as they were a moment ago.
int replace_contents(const std::string& from, const std::string& target) {
    platform::FileIdentity now;
    return copy_back(from.c_str(), identity_of(from), target.c_str(), identity_of(target), &now);
}

class Win32Replace : public ::testing::Test {
  protected:
    harness::TempDir dir, sources;
    std::string source(const std::string& bytes) {
        harness::write_file(sources / "new", bytes);
        return sources / "new";
    }
};

TEST_F(Win32Replace, SwapPutsTheWholeNewFileInPlace) {
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old");
    EXPECT_EQ(replace_contents(source("new contents"), target), 0);
    EXPECT_EQ(harness::read_file(target), "new contents");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"target.txt"})) << "nothing beside it";
    EXPECT_EQ(harness::read_file(sources / "new"), "new contents") << "the source stays";
}

TEST_F(Win32Replace, SecondNameSeesTheNewContents) {
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old contents, longer than the new");
    ASSERT_TRUE(CreateHardLinkA((dir / "second").c_str(), target.c_str(), nullptr));
    EXPECT_EQ(replace_contents(source("new"), target), 0);
    EXPECT_EQ(harness::read_file(target), "new");
    EXPECT_EQ(harness::read_file(dir / "second"), "new");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"second", "target.txt"}));
}

TEST_F(Win32Replace, FailuresLeaveTheTargetAlone) {
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old");
    EXPECT_EQ(replace_contents(sources / "missing", target), -1);
    EXPECT_EQ(replace_contents(source("new"), dir / "missing"), -1);
    ASSERT_TRUE(CreateDirectoryA((dir / "folder").c_str(), nullptr));
    EXPECT_EQ(replace_contents(source("new"), dir / "folder"), -1);
    EXPECT_EQ(harness::read_file(target), "old");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"folder", "target.txt"}));
}

// The name leads to another file than the one listed: nothing is replaced, by the swap or in
// place, and nothing of ours stays beside it.
TEST_F(Win32Replace, ReplacesOnlyTheFileThatWasListed) {
    for (bool hard_linked : {false, true}) {
        const std::string target = dir / "target.txt";
        harness::write_file(target, "old");
        if (hard_linked) {
            ASSERT_TRUE(CreateHardLinkA((dir / "second").c_str(), target.c_str(), nullptr));
        }
        const std::string from = source("new");
        platform::FileIdentity listed = identity_of(target), now;
        ASSERT_TRUE(MoveFileA(target.c_str(), (dir / "moved").c_str()));
        harness::write_file(target, "planted");
        EXPECT_EQ(copy_back(from.c_str(), identity_of(from), target.c_str(), listed, &now), -1)
            << hard_linked;
        EXPECT_EQ(harness::read_file(target), "planted");
        EXPECT_EQ(harness::read_file(dir / "moved"), "old");
        Names expected = {"moved", "target.txt"};
        if (hard_linked) expected.insert(expected.begin() + 1, "second");
        EXPECT_EQ(harness::list_directory(dir.path()), expected);
        for (const char* name : {"moved", "second", "target.txt"})
            DeleteFileA((dir / name).c_str());
    }
}

// The clean-up's stop is for good, so it runs in a child process of its own.
TEST_F(Win32Replace, NoneAfterTheStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old");
    const std::string from = source("new");
    EXPECT_EXIT(
        {
            stop_copy_backs();
            std::fprintf(stderr, "result %d\n", replace_contents(from, target));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "result -1");
    EXPECT_EQ(harness::read_file(target), "old");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"target.txt"}));
}

}  // namespace
