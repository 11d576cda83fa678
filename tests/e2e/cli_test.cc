// The command line: banner, usage text, option letters, messages and exit statuses.

#include <gtest/gtest.h>

#include "harness.h"
#include "texts.h"

namespace {

using harness::RunResult;

using texts::BAD_PARAMETER;
using texts::BANNER;
using texts::USAGE;

struct OptionCase {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

class OptionScan : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionScan, ShowsTheTextsOnTheirStreams) {
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.txt", "x\n");
    const OptionCase& c = GetParam();
    RunResult r = harness::run(c.args, harness::in_dirs(dir.path(), tmp.path()));
    EXPECT_EQ(harness::hex(r.out), harness::hex(c.out));
    EXPECT_EQ(harness::hex(r.err), harness::hex(c.err));
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(harness::read_file(dir / "a.txt"), "x\n") << "nothing may be converted";
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "no temporary file";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionScan,
    ::testing::Values(OptionCase{{}, USAGE, BANNER, 2},                     // no arguments
                      OptionCase{{"/D"}, USAGE, BANNER, 2},                 // no pattern
                      OptionCase{{"a.txt"}, USAGE, BANNER, 2},              // no direction
                      OptionCase{{"/C", "/E", "a.txt"}, USAGE, BANNER, 2},  // still no direction
                      OptionCase{{"/?"}, USAGE, BANNER, 0},                 // asked for
                      OptionCase{{"/D?", "a.txt"}, USAGE, BANNER, 0},       // ? after a direction
                      OptionCase{{"/?X"}, USAGE, BANNER, 0},                // ? ends the scan first
                      OptionCase{{"/X?"}, "", BANNER + BAD_PARAMETER, 2},   // X ends it first
                      OptionCase{{"/D", "/1", "a.txt"}, "", BANNER + BAD_PARAMETER, 2},  // a digit
                      OptionCase{{"/D ", "a.txt"}, "", BANNER + BAD_PARAMETER, 2},       // a blank
                      OptionCase{
                          {"/D\xa4", "a.txt"}, "", BANNER + BAD_PARAMETER, 2},  // a byte >= 0x80
                      OptionCase{{"-d?", "a.txt"}, USAGE, BANNER, 0}));  // '-' and lower case

// The direction of the last D or U wins; a lone '/' or '-' is passed over; scanning stops
// at the first pattern, so a later "/E" is a pattern too.
TEST(OptionScan, DirectionLettersAndPatternBoundary) {
    const std::string euc = "\xa4\xa2\n";     // あ
    const std::string sjis = "\x82\xa0\r\n";  // あ, CR LF
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"/U", "/D", "a.txt"}, sjis},
        {{"/UD", "a.txt"}, sjis},
        {{"-d", "-", "a.txt"}, sjis},
        {{"/D", "/", "a.txt", "/E"}, sjis},
    };
    for (const Case& c : cases) {
        harness::TempDir dir, tmp;
        harness::write_file(dir / "a.txt", euc);
        RunResult r = harness::run(c.args, harness::in_dirs(dir.path(), tmp.path()));
        EXPECT_EQ(r.exit_status, 0) << c.args[0];
        EXPECT_EQ(r.out, "a.txt\n") << "no prompt, and /E matched no file";
        EXPECT_EQ(harness::hex(harness::read_file(dir / "a.txt")), harness::hex(c.expected));
    }
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.txt", sjis);
    RunResult r = harness::run({"/D", "/U", "a.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(harness::hex(harness::read_file(dir / "a.txt")), harness::hex(euc));
}

}  // namespace
