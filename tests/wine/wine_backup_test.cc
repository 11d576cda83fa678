// --backup under wine: the old text stays beside the file as NAME~, and a taken name is never
// written over.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "iconv_oracle.h"
#include "texts.h"
#include "wine_support.h"

namespace {

// The same character, あ, in both codes: A4 A2 with LF, and 82 A0 with CR LF. /D therefore changes
// the line end as well as the bytes, and /U must restore both exactly.
const std::string EUC = "\xa4\xa2\n";
const std::string SJIS = "\x82\xa0\r\n";

TEST(WineBackup, TheOldTextStaysBeside) {
    harness::TempDir dir;
    harness::write_file(dir / "a.txt", EUC);
    harness::RunResult r = wine::run({"/D", "--backup", "a.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(harness::read_file(dir / "a.txt"), SJIS);
    EXPECT_EQ(harness::read_file(dir / "a.txt~"), EUC);
    // This run converts back what the first one wrote, so its backup holds the Shift_JIS text. It
    // needs its own suffix because a.txt~ is already taken.
    r = wine::run({"/U", "--backup=.sjis", "a.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(harness::read_file(dir / "a.txt"), EUC);
    EXPECT_EQ(harness::read_file(dir / "a.txt.sjis"), SJIS);
    EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty());
}

TEST(WineBackup, ATakenNameIsNeverWrittenOver) {
    harness::TempDir dir;
    harness::write_file(dir / "a.txt", EUC);
    harness::write_file(dir / "a.txt~", "mine\n");
    // With -q no banner precedes the message, so standard error can be compared whole.
    harness::RunResult r = wine::run({"-q", "/D", "--backup", "a.txt"}, dir.path());
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::crlf(texts::shift_jis_of(
                  texts::utf8::backup_in_the_way(wine::windows_path(dir / "a.txt~"))))));
    EXPECT_EQ(r.exit_status, 2);
    // The refusal must leave the source unconverted too, not just spare the taken name.
    EXPECT_EQ(harness::read_file(dir / "a.txt"), EUC);
    EXPECT_EQ(harness::read_file(dir / "a.txt~"), "mine\n");
}

}  // namespace
