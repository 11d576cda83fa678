// The texts of kotobane.exe under wine, byte for byte: the standard streams are in text mode,
// so every line of every text ends in CR LF; and the exit statuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "iconv_oracle.h"
#include "texts.h"
#include "wine_support.h"

namespace {

// The texts as the standard streams in text mode write them.
const std::string BANNER = texts::crlf(texts::BANNER);
const std::string USAGE = texts::crlf(texts::USAGE);
const std::string HELP = texts::crlf(texts::shift_jis_of(texts::utf8::HELP));
// The line after the usage text that says what is missing.
const std::string NO_DIRECTION = texts::crlf(texts::shift_jis_of(texts::utf8::HINT_NO_DIRECTION));
const std::string NO_FILE = texts::crlf(texts::shift_jis_of(texts::utf8::HINT_NO_FILE));
const std::string NOTHING = texts::crlf(texts::shift_jis_of(texts::utf8::HINT_NOTHING));
const std::string BAD_PARAMETER = texts::crlf(texts::BAD_PARAMETER);
const std::string NO_MATCH = texts::crlf(texts::NO_MATCH);

// The line after the bad-parameter message that names the argument.
std::string option(const std::string& argument) {
    return texts::crlf(texts::about(argument, texts::UNKNOWN_OPTION));
}
std::string letter(const std::string& argument, char letter) {
    return texts::crlf(texts::about(argument, texts::unknown_letter(letter)));
}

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
    {{}, USAGE, BANNER + NOTHING, 2},
    {{"/D"}, USAGE, BANNER + NO_FILE, 2},
    {{"*.txt"}, USAGE, BANNER + NO_DIRECTION, 2},
    {{"/?"}, USAGE, BANNER, 0},
    {{"-d?", "a.txt"}, USAGE, BANNER, 0},
    {{"/X?"}, "", BANNER + BAD_PARAMETER + letter("/X?", 'X'), 2},
    {{"/D\xef\xbd\xb1", "a.txt"}, "", BANNER + BAD_PARAMETER + option("/D\xb1"), 2},  // B1 in 932
    {{"/D", "*.none"}, "", BANNER + NO_MATCH, 1},
    {{"/U", "no?such", "x*"}, "", BANNER + NO_MATCH, 1},
    {{"/D", "*.txt"}, "a.txt\r\n", BANNER, 0},
    {{"--help"}, HELP, BANNER, 0},
    {{"/D", "--help", "a.txt"}, HELP, BANNER, 0},
    {{"-h"}, HELP, BANNER, 0},
    {{"-V"}, texts::crlf(texts::VERSION), BANNER, 0},
    {{"--list"}, texts::crlf(texts::LIST), BANNER, 0},
    {{"--version"}, texts::crlf(texts::VERSION), BANNER, 0},
    {{"--"}, USAGE, BANNER + NOTHING, 2},
    {{"--", "/D", "a.txt"}, USAGE, BANNER + NO_DIRECTION, 2},
    {{"--bogus"}, "", BANNER + BAD_PARAMETER + option("--bogus"), 2},
    {{"-x"}, "", BANNER + BAD_PARAMETER + letter("-x", 'x'), 2},
    {{"/tmp/x"}, "", BANNER + BAD_PARAMETER + letter("/tmp/x", 't'), 2},
    {{"/D", "/tmp/x", "a.txt"}, "", BANNER + BAD_PARAMETER + letter("/tmp/x", 't'), 2},
    {{"-q", "/D", "*.txt"}, "", "", 0},
    {{"/Q", "/D", "none.txt"},
     "",
     texts::crlf(texts::about("none.txt", texts::NAMED_MISSING)) + NO_MATCH,
     1},
};

TEST(WineTexts, EveryLineEndsInCrLf) {
    for (const Case& c : CASES) {
        harness::TempDir dir;
        harness::write_file(dir / "a.txt", "x\n");
        // Wine hands the arguments over from the locale's UTF-8 into the ANSI code page, 932.
        harness::RunResult r =
            wine::run(c.args, dir.path(), {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}});
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(harness::hex(r.out), harness::hex(c.out)) << what;
        EXPECT_EQ(harness::hex(r.err), harness::hex(c.err)) << what;
        EXPECT_EQ(r.exit_status, c.status) << what;
        EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty()) << what;
    }
}

}  // namespace
