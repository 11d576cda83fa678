// The texts of kotobane.exe under wine, byte for byte: the standard streams are in text mode,
// so every line of every text ends in CR LF; and the exit statuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "wine_support.h"

namespace {

const std::string BANNER = "KOTOBANE Ver1.01\r\n\r\n";
const std::string USAGE =
    "\x81\x79\x8f\x91\x8e\xae\x81\x7a"
    "KOTOBANE /D|/U [/C] [/E] file\r\n\r\n"
    "   /D  UNIX(EUC) -> MS-DOS(SJIS)\r\n"
    "   /U  MS-DOS(SJIS) -> UNIX(EUC)\r\n"
    "   /C  \x83\x52\x81\x5b\x83\x68\x95\xcf\x8a\xb7\x82\xcc\x82\xdd"
    "(\x89\xfc\x8d\x73\x82\xcd\x82\xbb\x82\xcc\x82\xdc\x82\xdc)\r\n"
    "   /E  \x8e\xc0\x8d\x73\x8a\x6d\x94\x46\x82\xcc\x96\xe2\x82\xa2\x8d\x87\x82\xed\x82\xb9\x82"
    "\xf0\x82\xb7\x82\xe9\r\n\r\n"
    "   \x8c\xb3\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8f\xe3\x8f\x91\x82\xab\x82\xb3"
    "\x82\xea\x82\xdc\x82\xb7\x82\xcc\x82\xc5"
    "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x95\x4b\x82\xb8\x82\xc6\x82\xc1"
    "\x82\xc4\x82\xa8\x82\xa2\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\r\n";
const std::string HELP_LINES =
    "\r\n"
    "   --help     \x82\xb1\x82\xcc\x90\xe0\x96\xbe\x82\xf0\x95\x5c\x8e\xa6\x82\xb7\x82\xe9\r\n"
    "   --version  "
    "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xf0\x95\x5c\x8e\xa6\x82\xb7\x82\xe9\r\n"
    "   --         \x82\xb1\x82\xea\x82\xe6\x82\xe8\x8c\xe3\x82\xcc\x88\xf8\x90\x94\x82\xcd\x82\xb7"
    "\x82\xd7\x82\xc4\x83\x74\x83\x40\x83\x43\x83\x8b\r\n"
    "   --strict   \x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xcc\x90\xb3\x82\xb5\x82\xad\x82\xc8"
    "\x82\xa2\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x95\xcf\x8a\xb7\x82\xb5\x82\xc8\x82\xa2\r\n"
    "   --check    \x95\xcf\x8a\xb7\x82\xb9\x82\xb8\x82\xc9\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68"
    "\x82\xf0\x92\xb2\x82\xd7\x82\xe9\x82\xbe\x82\xaf\x82\xc9\x82\xb7\x82\xe9\r\n";
const std::string BAD_PARAMETER =
    "\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x82\xcc\x8e\x77\x92\xe8\x82\xc9\x8c\xeb\x82\xe8"
    "\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\r\n";
const std::string NO_MATCH =
    "\x8a\x59\x93\x96\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x91\xb6\x8d\xdd"
    "\x82\xb5\x82\xdc\x82\xb9\x82\xf1\r\n";

struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

// A pattern like "*.txt" reaches the command as typed: the runtime expands no wildcard, and
// a pattern that matches nothing is no file name of its own. The long options and "--" are
// read as on Linux, but "/tmp/x" stays a group of option letters: Windows paths begin with a
// drive letter or "\".
const Case CASES[] = {
    {{}, USAGE, BANNER, 2},
    {{"/D"}, USAGE, BANNER, 2},
    {{"*.txt"}, USAGE, BANNER, 2},
    {{"/?"}, USAGE, BANNER, 0},
    {{"-d?", "a.txt"}, USAGE, BANNER, 0},
    {{"/X?"}, "", BANNER + BAD_PARAMETER, 2},
    {{"/D\xc2\xa4", "a.txt"}, "", BANNER + BAD_PARAMETER, 2},  // A4 in code page 1252
    {{"/D", "*.none"}, "", BANNER + NO_MATCH, 1},
    {{"/U", "no?such", "x*"}, "", BANNER + NO_MATCH, 1},
    {{"/D", "*.txt"}, "a.txt\r\n", BANNER, 0},
    {{"--help"}, USAGE + HELP_LINES, BANNER, 0},
    {{"/D", "--help", "a.txt"}, USAGE + HELP_LINES, BANNER, 0},
    {{"--version"}, "kotobane 1.01\r\n", BANNER, 0},
    {{"--"}, USAGE, BANNER, 2},
    {{"--", "/D", "a.txt"}, USAGE, BANNER, 2},
    {{"--bogus"}, "", BANNER + BAD_PARAMETER, 2},
    {{"/tmp/x"}, "", BANNER + BAD_PARAMETER, 2},
    {{"/D", "/tmp/x", "a.txt"}, "", BANNER + BAD_PARAMETER, 2},
};

TEST(WineTexts, EveryLineEndsInCrLf) {
    for (const Case& c : CASES) {
        harness::TempDir dir;
        harness::write_file(dir / "a.txt", "x\n");
        // Wine hands the arguments over from the locale's UTF-8 into the ANSI code page.
        harness::RunResult r =
            wine::run(c.args, dir.path(), {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}});
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(harness::hex(r.out), harness::hex(c.out)) << what;
        EXPECT_EQ(harness::hex(r.err), harness::hex(c.err)) << what;
        EXPECT_EQ(r.exit_status, c.status) << what;
        EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty()) << what;
    }
}

}  // namespace
