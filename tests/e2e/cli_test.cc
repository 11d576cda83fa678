// The command line: banner, usage text, option letters, messages and exit statuses.

#include <gtest/gtest.h>

#include "harness.h"

namespace {

using harness::RunResult;

const std::string BANNER = "KOTOBANE Ver1.01\n\n";
const std::string USAGE =
    "\x81\x79\x8f\x91\x8e\xae\x81\x7a"
    "KOTOBANE /D|/U [/C] [/E] file\n\n"
    "   /D  UNIX(EUC) -> MS-DOS(SJIS)\n"
    "   /U  MS-DOS(SJIS) -> UNIX(EUC)\n"
    "   /C  \x83\x52\x81\x5b\x83\x68\x95\xcf\x8a\xb7\x82\xcc\x82\xdd"
    "(\x89\xfc\x8d\x73\x82\xcd\x82\xbb\x82\xcc\x82\xdc\x82\xdc)\n"
    "   /E  \x8e\xc0\x8d\x73\x8a\x6d\x94\x46\x82\xcc\x96\xe2\x82\xa2\x8d\x87\x82\xed\x82\xb9\x82"
    "\xf0\x82\xb7\x82\xe9\n\n"
    "   \x8c\xb3\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8f\xe3\x8f\x91\x82\xab\x82\xb3"
    "\x82\xea\x82\xdc\x82\xb7\x82\xcc\x82\xc5"
    "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x95\x4b\x82\xb8\x82\xc6\x82\xc1"
    "\x82\xc4\x82\xa8\x82\xa2\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\n";
const std::string BAD_PARAMETER =
    "\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x82\xcc\x8e\x77\x92\xe8\x82\xc9\x8c\xeb\x82\xe8"
    "\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\n";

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
