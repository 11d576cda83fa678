// The Win32 copy back: a new file swapped in by ReplaceFileA (which on Windows keeps the
// target's attributes and security; wine's does not, so that is not checked here); a rewrite in
// place for a file with a second name; failures that leave the target alone; and no replacement
// once the clean-up has stopped them.

#include "platform/replace.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using Names = std::vector<std::string>;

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
    EXPECT_EQ(platform::replace_contents(source("new contents").c_str(), target.c_str()), 0);
    EXPECT_EQ(harness::read_file(target), "new contents");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"target.txt"})) << "nothing beside it";
    EXPECT_EQ(harness::read_file(sources / "new"), "new contents") << "the source stays";
}

TEST_F(Win32Replace, SecondNameSeesTheNewContents) {
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old contents, longer than the new");
    ASSERT_TRUE(CreateHardLinkA((dir / "second").c_str(), target.c_str(), nullptr));
    EXPECT_EQ(platform::replace_contents(source("new").c_str(), target.c_str()), 0);
    EXPECT_EQ(harness::read_file(target), "new");
    EXPECT_EQ(harness::read_file(dir / "second"), "new");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"second", "target.txt"}));
}

TEST_F(Win32Replace, FailuresLeaveTheTargetAlone) {
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old");
    EXPECT_EQ(platform::replace_contents((sources / "missing").c_str(), target.c_str()), -1);
    EXPECT_EQ(platform::replace_contents(source("new").c_str(), (dir / "missing").c_str()), -1);
    ASSERT_TRUE(CreateDirectoryA((dir / "folder").c_str(), nullptr));
    EXPECT_EQ(platform::replace_contents(source("new").c_str(), (dir / "folder").c_str()), -1);
    EXPECT_EQ(harness::read_file(target), "old");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"folder", "target.txt"}));
}

// The clean-up's stop is for good, so it runs in a child process of its own.
TEST_F(Win32Replace, NoneAfterTheStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old");
    const std::string from = source("new");
    EXPECT_EXIT(
        {
            platform::stop_replacements();
            std::fprintf(stderr, "result %d\n",
                         platform::replace_contents(from.c_str(), target.c_str()));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "result -1");
    EXPECT_EQ(harness::read_file(target), "old");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"target.txt"}));
}

}  // namespace
