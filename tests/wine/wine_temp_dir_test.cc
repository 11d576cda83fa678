// The temporary directory of kotobane.exe under wine is the one that GetTempPathA gives, which
// wine takes from the registry: a directory that cannot hold the file, or a path too long for
// the command's buffer, stops the run before any file is touched.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "wine_support.h"

namespace {

const std::string BANNER = "KOTOBANE Ver1.01\r\n\r\n";
const std::string FILE_ACCESS =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x41\x83\x4e\x83\x5a\x83\x58\x83\x47\x83\x89\x81\x5b\r\n";
const std::string WORKDIR_BAD =
    "\x8d\xec\x8b\xc6\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xaa\x88\xd9\x8f\xed"
    "\x82\xc5\x82\xb7\r\n";
const std::string EUC = "\xa4\xa2\n";

class WineTempDir : public ::testing::Test {
  protected:
    void TearDown() override {
        ASSERT_EQ(wine::set_temp_directory(wine::windows_path(wine::temp_dir()) + "\\"), 0);
    }
};

TEST_F(WineTempDir, TheFileIsMadeInTheRegistrysDirectory) {
    harness::TempDir dir, missing_parent;
    harness::write_file(dir / "a.txt", EUC);
    struct Case {
        std::string directory;
        std::string message;
    } cases[] = {
        {wine::windows_path(missing_parent / "none") + "\\", FILE_ACCESS},  // no such directory
        {"Z:\\" + std::string(300, 'd') + "\\", WORKDIR_BAD},               // 260 bytes or more
    };
    for (const Case& c : cases) {
        ASSERT_EQ(wine::set_temp_directory(c.directory), 0);
        harness::RunResult r = wine::run({"/D", "a.txt"}, dir.path());
        EXPECT_EQ(r.out, "") << c.directory;
        EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER + c.message)) << c.directory;
        EXPECT_EQ(r.exit_status, 2) << c.directory;
        EXPECT_EQ(harness::read_file(dir / "a.txt"), EUC) << c.directory;
    }
    // And back in the suite's own directory, which the run leaves empty.
    ASSERT_EQ(wine::set_temp_directory(wine::windows_path(wine::temp_dir()) + "\\"), 0);
    harness::RunResult r = wine::run({"/D", "a.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty());
    EXPECT_TRUE(harness::list_directory(missing_parent.path()).empty());
}

}  // namespace
