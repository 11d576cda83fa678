// --strict and --check of kotobane.exe under wine: the same mixed tree as on Linux, its lines on
// standard error with CR LF, the files byte for byte, and the exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "texts.h"
#include "wine_support.h"

namespace {

using harness::RunResult;
using Lines = std::vector<std::string>;

const std::string BANNER = "KOTOBANE Ver1.01\r\n\r\n";
const std::string EUC = "\xa4\xa2\xa4\xa4\n";         // あい
const std::string SJIS = "\x82\xa0\x82\xa2\r\n";      // あい, CR LF
const std::string SJIS_LF = "\x82\xa0\x82\xa2\n";     // あい, LF
const std::string JIS_X_0212 = "ab\n\x8f\xb0\xa1\n";  // a JIS X 0212 character on line 2
const std::string CR_LF = "\xa4\xa2\r\n";             // EUC-JP with CR LF already

std::string verdict_line(const std::string& name, int line, int column, int offset,
                         const std::string& bytes, const std::string& reason) {
    return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + texts::OFFSET +
           " " + std::to_string(offset) + " (" + bytes + "): " + reason + "\r\n";
}

// The lines of a text, sorted: wine's search gives the names in the directory's own order.
Lines sorted_lines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class WineStrict : public ::testing::Test {
  protected:
    harness::TempDir dir;
    std::string file(const std::string& name) { return harness::read_file(dir / name); }
    void put(const std::string& name, const std::string& bytes) {
        harness::write_file(dir / name, bytes);
    }
    void put_mixed_tree() {
        put("a.txt", EUC);
        put("b.txt", SJIS_LF);
        put("c.txt", JIS_X_0212);
        put("d.txt", CR_LF);
    }
    Lines mixed_tree_verdicts() {
        return sorted_lines(BANNER +
                            verdict_line("b.txt", 1, 1, 0, "82", texts::REASON_EUC_FIRST_BYTE) +
                            verdict_line("c.txt", 2, 1, 3, "8F", texts::REASON_JIS_X_0212) +
                            verdict_line("d.txt", 1, 3, 2, "0D 0A", texts::REASON_CR_LF));
    }
};

TEST_F(WineStrict, ConvertsOnlyWellFormedFiles) {
    put_mixed_tree();
    RunResult r = wine::run({"/D", "--strict", "*.txt"}, dir.path());
    EXPECT_EQ(sorted_lines(r.out), (Lines{"a.txt\r", "b.txt\r", "c.txt\r", "d.txt\r"}));
    EXPECT_EQ(sorted_lines(r.err), mixed_tree_verdicts());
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

TEST_F(WineStrict, CheckChangesNothing) {
    put_mixed_tree();
    RunResult r = wine::run({"/D", "/E", "--check", "*.txt"}, dir.path());
    EXPECT_EQ(sorted_lines(r.err), mixed_tree_verdicts());
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(file("a.txt"), EUC);
    EXPECT_EQ(file("b.txt"), SJIS_LF);
    EXPECT_EQ(file("c.txt"), JIS_X_0212);
    EXPECT_EQ(file("d.txt"), CR_LF);
    EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty());
    EXPECT_EQ(wine::run({"/D", "--check", "a.txt"}, dir.path()).exit_status, 0);
}

TEST_F(WineStrict, ShiftJisThatLooksLikeEucJpIsLeft) {
    put("a.txt", "x" + EUC);
    put("s.txt", SJIS);
    RunResult r = wine::run({"/U", "--strict", "*.txt"}, dir.path());
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(BANNER +
                           verdict_line("a.txt", 1, 2, 1, "A4 A2", texts::REASON_LOOKS_LIKE_EUC)));
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(file("a.txt"), "x" + EUC);
    EXPECT_EQ(file("s.txt"), EUC);
}

}  // namespace
