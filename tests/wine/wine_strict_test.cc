// --strict and --check of kotobane.exe under wine: the same mixed tree as on Linux, its lines on
// standard error with CR LF, the files byte for byte, and the exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "samples.h"
#include "texts.h"
#include "wine_support.h"

namespace {

using harness::RunResult;
using Lines = std::vector<std::string>;

const std::string BANNER = texts::crlf(texts::BANNER);
using samples::CR_LF;
using samples::EUC;
using samples::JIS_X_0212;
using samples::SJIS;
using samples::SJIS_LF;

// googletest builds a new fixture for every test, so each one starts with an empty directory of
// its own.
class WineStrict : public ::testing::Test {
  protected:
    harness::TempDir dir;
    std::string file(const std::string& name) { return harness::read_file(dir / name); }
    void put(const std::string& name, const std::string& bytes) {
        harness::write_file(dir / name, bytes);
    }
    // Only a.txt can be converted by /D. The other three are refused, each for a different reason,
    // so one run covers all three verdicts.
    void put_mixed_tree() {
        put("a.txt", EUC);
        put("b.txt", SJIS_LF);
        put("c.txt", JIS_X_0212);
        put("d.txt", CR_LF);
    }
    // The expected standard error as sorted lines, so that the tests don't depend on the order in
    // which *.txt is expanded. a.txt has no line here because it draws no verdict.
    Lines mixed_tree_verdicts() {
        return harness::sorted_lines(
            BANNER +
            texts::crlf(
                texts::verdict_line("b.txt", 1, 1, 0, "82 A0", texts::REASON_LOOKS_LIKE_SJIS)) +
            texts::crlf(texts::verdict_line("c.txt", 2, 1, 3, "8F", texts::REASON_JIS_X_0212)) +
            texts::crlf(texts::verdict_line("d.txt", 1, 3, 2, "0D 0A", texts::REASON_CR_LF)));
    }
};

// A refused file neither stops the run nor undoes the others: a.txt is converted while the rest
// keep their bytes, and the status is still 4.
TEST_F(WineStrict, ConvertsOnlyWellFormedFiles) {
    put_mixed_tree();
    RunResult r = wine::run({"/D", "--strict", "*.txt"}, dir.path());
    // The names of refused files are printed too. Lines are split at LF, so the CR stays at the
    // end of each.
    EXPECT_EQ(harness::sorted_lines(r.out), (Lines{"a.txt\r", "b.txt\r", "c.txt\r", "d.txt\r"}));
    EXPECT_EQ(harness::sorted_lines(r.err), mixed_tree_verdicts());
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(file("b.txt"), SJIS_LF);
    EXPECT_EQ(file("c.txt"), JIS_X_0212);
    EXPECT_EQ(file("d.txt"), CR_LF);
    EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty());

    // Its own output is Shift_JIS now: a second run changes nothing.
    RunResult again = wine::run({"/D", "--strict", "a.txt"}, dir.path());
    EXPECT_EQ(again.exit_status, 4);
    EXPECT_EQ(file("a.txt"), SJIS);
}

// The verdicts and the status match those of --strict, but a.txt stays EUC although it would
// convert.
TEST_F(WineStrict, CheckChangesNothing) {
    put_mixed_tree();
    RunResult r = wine::run({"/D", "/E", "--check", "*.txt"}, dir.path());
    EXPECT_EQ(harness::sorted_lines(r.err), mixed_tree_verdicts());
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(file("a.txt"), EUC);
    EXPECT_EQ(file("b.txt"), SJIS_LF);
    EXPECT_EQ(file("c.txt"), JIS_X_0212);
    EXPECT_EQ(file("d.txt"), CR_LF);
    EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty());
    // Without the refused files the status is 0, so the 4 above comes from them and not from
    // --check itself.
    EXPECT_EQ(wine::run({"/D", "--check", "a.txt"}, dir.path()).exit_status, 0);
}

// The opposite direction, /U: s.txt becomes EUC although a.txt is refused in the same run.
TEST_F(WineStrict, ShiftJisThatLooksLikeEucJpIsLeft) {
    put("a.txt", "x" + EUC);
    put("s.txt", SJIS);
    RunResult r = wine::run({"/U", "--strict", "*.txt"}, dir.path());
    // With one verdict there is nothing to sort, so the whole stream is compared, banner first.
    // The x before the pair A4 A2 gives 1, 2, 1, where b.txt above has 1, 1, 0.
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(BANNER + texts::crlf(texts::verdict_line(
                                        "a.txt", 1, 2, 1, "A4 A2", texts::REASON_LOOKS_LIKE_EUC))));
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(file("a.txt"), "x" + EUC);
    EXPECT_EQ(file("s.txt"), EUC);
}

}  // namespace
