// The temporary directory of kotobane.exe under wine is the one that GetTempPathA gives, which
// wine takes from the registry: a directory that cannot hold the file, or a path too long for
// the command's buffer, stops the run before any file is touched.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "iconv_oracle.h"
#include "texts.h"
#include "wine_support.h"

namespace {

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
        // no such directory: the message, and the line that names it
        {wine::windows_path(missing_parent / "none") + "\\",
         texts::FILE_ACCESS + texts::shift_jis_of(texts::utf8::working_directory(
                                  wine::windows_path(missing_parent / "none"), "TMP"))},
        {"Z:\\" + std::string(300, 'd') + "\\", texts::WORKDIR_BAD},  // 260 bytes or more
    };
    for (const Case& c : cases) {
        ASSERT_EQ(wine::set_temp_directory(c.directory), 0);
        harness::RunResult r = wine::run({"/D", "a.txt"}, dir.path());
        EXPECT_EQ(r.out, "") << c.directory;
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::crlf(texts::BANNER + c.message)))
            << c.directory;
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
