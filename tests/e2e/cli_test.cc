// The command line: banner, usage text, option letters, messages and exit statuses.

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "files_fixture.h"
#include "harness.h"
#include "iconv_oracle.h"
#include "terminal.h"
#include "texts.h"

namespace {

using harness::RunResult;

using texts::BAD_PARAMETER;
using texts::BANNER;
using texts::USAGE;
using texts::VERSION;

// "--help", and the line after the usage text that says what is missing.
const std::string HELP = texts::shift_jis_of(texts::utf8::HELP);
const std::string NO_DIRECTION = texts::shift_jis_of(texts::utf8::HINT_NO_DIRECTION);
const std::string NO_FILE = texts::shift_jis_of(texts::utf8::HINT_NO_FILE);
const std::string NOTHING = texts::shift_jis_of(texts::utf8::HINT_NOTHING);

// The line after the bad-parameter message that names an argument outside the table.
std::string option(const std::string& argument) {
    // For "/D " this gives the line about the whole argument "/D ". The tables use it where no
    // single letter is blamed: a blank, a byte of 0x80 or more, or an unknown long name.
    return texts::about(argument, texts::UNKNOWN_OPTION);
}
// The line names both the whole argument and the letter that stopped the scan, so "/X?" is
// reported with 'X' and "/a.txt" with 'a'.
std::string letter(const std::string& argument, char letter) {
    return texts::about(argument, texts::unknown_letter(letter));
}

// One run of the command: the arguments, the exact bytes wanted on each stream and the exit
// status. The tables below fill the fields by position, so a new field has to go last or every row
// changes its meaning.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    // The banner leads this text unless a quiet option was read before the scan ended. {"-q",
    // "-h"} expects the message alone, while {"-h", "-q"} expects the banner too, because the scan
    // stops at 'h' and never reaches the -q.
    std::string err;
    // In these tables 0 goes with help or a version that was asked for, and 2 with a rejected
    // argument or with the usage text shown for want of a pattern or a direction. The text alone
    // does not tell them apart: {"/?"} and {} both show USAGE.
    int status;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of OptionCase.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name << ":";
    // PrintToString puts quotes around an argument and escapes unprintable bytes, so that "/D "
    // and "/D\xa4" can be told from "/D" in a failure message.
    for (const std::string& arg : c.args) *os << " " << ::testing::PrintToString(arg);
}

class OptionScan : public harness::FilesFixture<::testing::TestWithParam<OptionCase>> {};

TEST_P(OptionScan, ShowsTheTextsOnTheirStreams) {
    put("a.txt", "x\n");
    const OptionCase& c = GetParam();
    RunResult r = run(c.args);
    EXPECT_EQ(harness::hex(r.out), harness::hex(c.out));
    EXPECT_EQ(harness::hex(r.err), harness::hex(c.err));
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(file("a.txt"), "x\n") << "nothing may be converted";
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "no temporary file";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionScan,
    ::testing::Values(
        OptionCase{"NoArguments", {}, USAGE, BANNER + NOTHING, 2},
        OptionCase{"NoPattern", {"/D"}, USAGE, BANNER + NO_FILE, 2},
        OptionCase{"NoDirection", {"a.txt"}, USAGE, BANNER + NO_DIRECTION, 2},
        OptionCase{"StillNoDirection", {"/C", "/E", "a.txt"}, USAGE, BANNER + NO_DIRECTION, 2},
        OptionCase{"AskedFor", {"/?"}, USAGE, BANNER, 0},
        OptionCase{"QuestionMarkAfterADirection", {"/D?", "a.txt"}, USAGE, BANNER, 0},
        OptionCase{"QuestionMarkEndsTheScanFirst", {"/?X"}, USAGE, BANNER, 0},
        OptionCase{
            "XEndsTheScanFirst", {"/X?"}, "", BANNER + BAD_PARAMETER + letter("/X?", 'X'), 2},
        OptionCase{
            "ADigit", {"/D", "/1", "a.txt"}, "", BANNER + BAD_PARAMETER + letter("/1", '1'), 2},
        OptionCase{"ABlank", {"/D ", "a.txt"}, "", BANNER + BAD_PARAMETER + option("/D "), 2},
        OptionCase{"AByteOf0x80OrMore",
                   {"/D\xa4", "a.txt"},
                   "",
                   BANNER + BAD_PARAMETER + option("/D\xa4"),
                   2},
        OptionCase{"DashAndLowerCase", {"-d?", "a.txt"}, USAGE, BANNER, 0}),
    harness::CaseName());

// The long options and "--" among the letter groups; nothing is converted in any of these.
INSTANTIATE_TEST_SUITE_P(
    LongOptions, OptionScan,
    ::testing::Values(
        OptionCase{"Help", {"--help"}, HELP, BANNER, 0},
        OptionCase{"HelpAfterAGroup", {"/D", "--help", "a.txt"}, HELP, BANNER, 0},
        OptionCase{"HelpEndsTheScan", {"--help", "/X"}, HELP, BANNER, 0},
        OptionCase{"ShortHelp", {"-h"}, HELP, BANNER, 0},
        OptionCase{"ShortHelpInAGroup", {"/DH", "a.txt"}, HELP, BANNER, 0},
        OptionCase{"ShortVersion", {"-V"}, VERSION, BANNER, 0},
        OptionCase{"List", {"--list"}, texts::LIST, BANNER, 0},
        OptionCase{"ShortList", {"-ql"}, texts::LIST, "", 0},
        OptionCase{"XEndsTheScanFirst",
                   {"/X", "--help"},
                   "",
                   BANNER + BAD_PARAMETER + letter("/X", 'X'),
                   2},
        OptionCase{"Version", {"--version"}, VERSION, BANNER, 0},
        OptionCase{"VersionAfterAGroup", {"-d", "--version", "a.txt"}, VERSION, BANNER, 0},
        OptionCase{"DoubleDashAndNoPattern", {"--"}, USAGE, BANNER + NOTHING, 2},
        OptionCase{"DoubleDashIsNoPattern", {"/D", "--"}, USAGE, BANNER + NO_FILE, 2},
        OptionCase{"AfterDoubleDashSlashDIsAPattern",
                   {"--", "/D", "a.txt"},
                   USAGE,
                   BANNER + NO_DIRECTION,
                   2},
        OptionCase{"AfterDoubleDashHelpIsAPattern",
                   {"/C", "--", "--help"},
                   USAGE,
                   BANNER + NO_DIRECTION,
                   2},
        OptionCase{"UnknownName", {"--bogus"}, "", BANNER + BAD_PARAMETER + option("--bogus"), 2},
        OptionCase{"UnknownNameAfterAGroup",
                   {"/D", "--bogus", "a.txt"},
                   "",
                   BANNER + BAD_PARAMETER + option("--bogus"),
                   2},
        OptionCase{"NamesAreExact", {"--HELP"}, "", BANNER + BAD_PARAMETER + option("--HELP"), 2},
        OptionCase{"ThreeDashes", {"---"}, "", BANNER + BAD_PARAMETER + option("---"), 2},
        OptionCase{"NotInsideAGroup",
                   {"/D--", "a.txt"},
                   "",
                   BANNER + BAD_PARAMETER + letter("/D--", '-'),
                   2},
        // A name in the root directory alone is still a group: its 'a' is no option letter.
        OptionCase{"NameInTheRootDirectory",
                   {"/D", "/a.txt"},
                   "",
                   BANNER + BAD_PARAMETER + letter("/a.txt", 'a'),
                   2},
        OptionCase{
            "Verbose", {"--verbose", "a.txt"}, "", BANNER + BAD_PARAMETER + option("--verbose"), 2},
        OptionCase{"QuietTakesNoValue",
                   {"--quiet=1", "a.txt"},
                   "",
                   BANNER + BAD_PARAMETER + option("--quiet=1"),
                   2},
        OptionCase{"QuietBeforeABadLetter", {"-q", "-x"}, "", BAD_PARAMETER + letter("-x", 'x'), 2},
        OptionCase{"QuietAfterABadLetterIsNotRead",
                   {"-x", "-q"},
                   "",
                   BANNER + BAD_PARAMETER + letter("-x", 'x'),
                   2},
        OptionCase{"QuietUsage", {"/Q?"}, USAGE, "", 0},
        OptionCase{"QuietHelp", {"--quiet", "--help"}, HELP, "", 0},
        OptionCase{"QuietNoPattern", {"/D", "-q"}, USAGE, NO_FILE, 2},
        OptionCase{"CheckWithStdout",
                   {"--check", "--stdout", "a.txt"},
                   "",
                   BANNER + BAD_PARAMETER + texts::about("--stdout", texts::CHECK_WITH_FILTER),
                   2},
        OptionCase{"StandardInputNeedsASource",
                   {"--to=utf-8", "-"},
                   "",
                   BANNER + BAD_PARAMETER + texts::about("-", texts::INPUT_NEEDS_SOURCE),
                   2}),
    harness::CaseName());

// The encodings' options without a pattern, or without anything to convert to: the usage text.
INSTANTIATE_TEST_SUITE_P(
    EncodingOptions, OptionScan,
    ::testing::Values(
        OptionCase{"TargetAndNoPattern", {"--to=utf-8"}, USAGE, BANNER + NO_FILE, 2},
        OptionCase{
            "TargetInTwoArgumentsAndNoPattern", {"--to", "utf-8"}, USAGE, BANNER + NO_FILE, 2},
        OptionCase{"CheckAloneAndNoPattern", {"--check"}, USAGE, BANNER + NO_FILE, 2},
        OptionCase{
            "SourceAloneIsNoDirection", {"--from=utf-8", "a.txt"}, USAGE, BANNER + NO_DIRECTION, 2},
        OptionCase{"BomAloneIsNoDirection", {"--bom", "a.txt"}, USAGE, BANNER + NO_DIRECTION, 2},
        OptionCase{"AfterDoubleDashTargetIsAPattern",
                   {"/C", "--", "--to=utf-8"},
                   USAGE,
                   BANNER + NO_DIRECTION,
                   2},
        OptionCase{"HelpAfterATarget", {"--to", "utf-8", "--help", "a.txt"}, HELP, BANNER, 0}),
    harness::CaseName());

// The direction of the last D or U wins; a lone '/' or '-' is passed over; scanning stops
// at the first pattern, so a later "/E" is a pattern too.
TEST(OptionScan, DirectionLettersAndPatternBoundary) {
    // Without /C the line end changes along with the character, so each expected value shows the
    // direction twice: A4 A2 becomes 82 A0, and LF becomes CR LF.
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
    // Conversion is done in place, so each row needs a fresh directory with the EUC-JP file
    // written anew.
    for (const Case& c : cases) {
        harness::TempDir dir, tmp;
        harness::write_file(dir / "a.txt", euc);
        RunResult r = harness::run(c.args, harness::in_dirs(dir.path(), tmp.path()));
        // "/E", a pattern that names nothing, has its line.
        bool e_named = c.args.back() == "/E";
        // A pattern that names nothing does not stop the others: in the "/E" row a.txt is still
        // converted and listed, and only the status, 1 instead of 0, and the line on the error
        // stream differ.
        EXPECT_EQ(r.exit_status, e_named ? 1 : 0) << c.args[0];
        EXPECT_EQ(r.err, BANNER + (e_named ? texts::about("/E", texts::NAMED_MISSING) : ""));
        EXPECT_EQ(r.out, "a.txt\n") << "no prompt, and /E matched no file";
        EXPECT_EQ(harness::hex(harness::read_file(dir / "a.txt")), harness::hex(c.expected));
    }
    // The opposite order, with a file in Shift JIS: /U comes last and wins, so 82 A0 CR LF goes
    // back to A4 A2 LF. Had /D won, the bytes would not match.
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.txt", sjis);
    RunResult r = harness::run({"/D", "/U", "a.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(harness::hex(harness::read_file(dir / "a.txt")), harness::hex(euc));
}

const std::string EUC = "\xa4\xa2\n";             // あ
const std::string AS_SJIS = "\x82\xa0\r\n";       // after /D
// The files are in EUC-JP already, so /U misreads them. A4 and A2 are each a one-byte half-width
// kana in Shift JIS, and each gets the prefix 8E in EUC-JP, which makes four bytes out of two. The
// result differs from both EUC and AS_SJIS, so a wrong direction cannot pass.
const std::string AS_EUC = "\x8e\xa4\x8e\xa2\n";  // after /U, its bytes read as half-width kana

// Every occurrence of "$dir" in `text` replaced by `dir`.
std::string with_dir(std::string text, const std::string& dir) {
    // The search starts from the front again after each replacement, so the loop ends only if
    // `dir` does not itself contain "$dir". With the directory /tmp/x, "/$dir/b.txt" becomes
    // "//tmp/x/b.txt"; the 4 is the length of "$dir".
    for (std::size_t at; (at = text.find("$dir")) != std::string::npos;) {
        text.replace(at, 4, dir);
    }
    return text;
}

// Files whose names an option scan could mistake for options, all in EUC-JP.
const char* const AWKWARD_FILES[] = {"a.txt", "b.txt", "c.dat", "-x.txt", "--help", "--"};

// Each of the awkward files and sub/d.txt under `dir`: converted into `into` when it is one of
// `converted`, else untouched.
void expect_converted(const std::string& dir, const std::vector<std::string>& converted,
                      const std::string& into, const std::string& what) {
    // The check goes over all the files and not just the converted ones, so that a pattern which
    // takes in too much fails as well as one which takes in too little.
    std::vector<std::string> names(std::begin(AWKWARD_FILES), std::end(AWKWARD_FILES));
    // Only the test with the shell scripts makes this subdirectory; the other caller has no such
    // file to read.
    if (harness::exists(dir + "/sub")) names.push_back("sub/d.txt");
    for (const std::string& name : names) {
        // The names are compared as they stand, so `converted` must hold them relative to `dir`,
        // as in "sub/d.txt", even where the listing shows an absolute path.
        bool is_converted = std::find(converted.begin(), converted.end(), name) != converted.end();
        EXPECT_EQ(harness::hex(harness::read_file(dir + "/" + name)),
                  harness::hex(is_converted ? into : EUC))
            << what << ": " << name;
    }
}

// Absolute paths are patterns, first or later, and "--" makes patterns of whatever follows;
// the command expands the wildcards itself. "$dir" stands for the files' directory, which is
// also the current one.
TEST(PatternsThatLookLikeOptions, AreConvertedAndListed) {
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "Windows build: its own paths";
    // A pattern "/D" names a file D in the root directory, which must not be there.
    ASSERT_FALSE(harness::exists("/D"));
    struct Case {
        std::vector<std::string> args;
        std::string listed;
        std::vector<std::string> converted;
        std::string into;
    } cases[] = {
        {{"/D", "$dir/*.txt"},
         "$dir/-x.txt\n$dir/a.txt\n$dir/b.txt\n",
         {"-x.txt", "a.txt", "b.txt"},
         AS_SJIS},
        {{"/D", "c.dat", "$dir/a.txt"}, "c.dat\n$dir/a.txt\n", {"c.dat", "a.txt"}, AS_SJIS},
        // /U on these EUC-JP files converts them only with --force.
        {{"-u", "--force", "$dir/a.txt", "$dir/*.dat"},
         "$dir/a.txt\n$dir/c.dat\n",
         {"a.txt", "c.dat"},
         AS_EUC},
        {{"/D", "/$dir/b.txt"}, "/$dir/b.txt\n", {"b.txt"}, AS_SJIS},  // "//..." as for the root
        {{"/D", "--", "a.txt"}, "a.txt\n", {"a.txt"}, AS_SJIS},
        {{"/D", "--", "-x.txt", "b.txt"}, "-x.txt\nb.txt\n", {"-x.txt", "b.txt"}, AS_SJIS},
        {{"/U", "--force", "--", "-x.txt", "/D"}, "-x.txt\n", {"-x.txt"}, AS_EUC},  // /D a name
        {{"-d", "--", "-*"}, "--\n--help\n-x.txt\n", {"--", "--help", "-x.txt"}, AS_SJIS},
        {{"/D", "--", "--", "--help"}, "--\n--help\n", {"--", "--help"}, AS_SJIS},
        {{"/D", "a.txt", "--help"}, "a.txt\n--help\n", {"a.txt", "--help"}, AS_SJIS},
    };
    for (const Case& c : cases) {
        harness::TempDir dir, tmp;
        for (const char* name : AWKWARD_FILES) harness::write_file(dir / name, EUC);
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(with_dir(arg, dir.path()));
        std::string what = with_dir(c.args[1], dir.path());
        RunResult r = harness::run(args, harness::in_dirs(dir.path(), tmp.path()));
        EXPECT_EQ(r.out, with_dir(c.listed, dir.path())) << what;
        // "/D" as a pattern names nothing: its line, and the status says so.
        bool d_named = c.args.back() == "/D" && c.args.size() > 2;
        EXPECT_EQ(harness::hex(r.err),
                  harness::hex(BANNER + (d_named ? texts::about("/D", texts::NAMED_MISSING) : "")))
            << what;
        EXPECT_EQ(r.exit_status, d_named ? 1 : 0) << what;
        expect_converted(dir.path(), c.converted, c.into, what);
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << what;
    }
}

// The script lines that hand the command names from elsewhere, run by /bin/sh with the built
// command as $KOTOBANE and the files' directory as $DIR.
TEST(PatternsThatLookLikeOptions, FromFindXargsAndShellWildcards) {
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "Windows build: its own paths";
    const std::vector<std::string> found = {"$dir/-x.txt", "$dir/a.txt", "$dir/b.txt",
                                            "$dir/sub/d.txt"};
    const std::vector<std::string> all_txt = {"-x.txt", "a.txt", "b.txt", "sub/d.txt"};
    struct Case {
        std::string script;
        std::vector<std::string> listed;  // in any order
        std::vector<std::string> converted;
    } cases[] = {
        {"find \"$DIR\" -name '*.txt' -exec \"$KOTOBANE\" /D {} +", found, all_txt},
        {"find \"$DIR\" -name '*.txt' -exec \"$KOTOBANE\" /D -- {} +", found, all_txt},
        {"find \"$DIR\" -name '*.txt' | xargs \"$KOTOBANE\" /D", found, all_txt},
        {"find \"$DIR\" -name '*.txt' -print0 | xargs -0 \"$KOTOBANE\" /D --", found, all_txt},
        {"\"$KOTOBANE\" /D \"$DIR\"/*.txt",
         {"$dir/-x.txt", "$dir/a.txt", "$dir/b.txt"},
         {"-x.txt", "a.txt", "b.txt"}},
        {"cd \"$DIR\" && \"$KOTOBANE\" /D -- \"$PWD\"/*.dat *.txt",
         {"$dir/c.dat", "-x.txt", "a.txt", "b.txt"},
         {"-x.txt", "a.txt", "b.txt", "c.dat"}},
    };
    for (const Case& c : cases) {
        harness::TempDir dir, tmp;
        for (const char* name : AWKWARD_FILES) harness::write_file(dir / name, EUC);
        // The directory must be there before sub/d.txt is written into it, hence the ASSERT.
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        harness::write_file(dir / "sub/d.txt", EUC);
        harness::TerminalOptions options;
        // The argument list below is then the complete command line, beginning with /bin/sh, and
        // not just arguments for the built command.
        options.whole_command = true;
        // The files are not in the current directory, so the scripts have to reach them through
        // $DIR. Only the last one changes there itself, and its *.txt then yields a bare "-x.txt",
        // which needs the "--".
        options.cwd = "/";
        // After the skip above, the first element of the prefix is all there is of it, so a single
        // variable can carry the command.
        options.env = {{"KOTOBANE", harness::command_prefix()[0]},
                       {"DIR", dir.path()},
                       {"TMPDIR", tmp.path()}};
        harness::TerminalChild child({"/bin/sh", "-c", c.script}, options);
        ASSERT_TRUE(child.started()) << c.script;
        harness::TerminalResult r = child.finish();
        ASSERT_TRUE(r.finished) << c.script;
        std::vector<std::string> listed;
        // The placeholder is replaced before sorting, because the order depends on it: '$' sorts
        // before '-', but the '/' that begins the real path sorts after it. In the last row
        // "-x.txt" therefore comes ahead of the path of c.dat.
        for (const std::string& name : c.listed) listed.push_back(with_dir(name, dir.path()));
        std::sort(listed.begin(), listed.end());
        // find gives names in no particular order, so both sides are compared sorted.
        EXPECT_EQ(harness::sorted_lines(r.out), listed) << c.script;
        // The banner is expected exactly once, which also shows that all the names reached the
        // command in a single run.
        EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER)) << c.script;
        EXPECT_EQ(r.exit_status, 0) << c.script;
        expect_converted(dir.path(), c.converted, AS_SJIS, c.script);
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << c.script;
    }
}

// "--help" names every option, short forms included, each description in one column, in
// English as in Japanese.
TEST(LongOptions, HelpNamesEveryOptionInOneColumn) {
    harness::TempDir work, tmp;
    const std::vector<std::string> options = {
        "/D",          "/U",       "/C",      "/E",          "--from=ENC", "--to=ENC",
        "--bom",       "--strict", "--check", "--porcelain", "-z",         "--backup[=SUFFIX]",
        "--keep-date", "--stdout", "--as-is", "-q",          "/Q",         "--quiet",
        "-h",          "--help",   "/?",      "-V",          "--version",  "-l",
        "--list",      "--",       "-"};
    for (const char* locale : {"C", "ja_XX.UTF-8"}) {
        SCOPED_TRACE(locale);
        harness::RunOptions run_options = harness::in_dirs(work.path(), tmp.path());
        run_options.env = {{"LANG", locale}};
        RunResult r = harness::run({"-q", "--help"}, run_options);
        EXPECT_EQ(r.exit_status, 0);
        std::vector<std::string> named;
        std::size_t start = 0;
        for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::string line = r.out.substr(start, end - start);
            if (line.rfind("  -", 0) != 0 && line.rfind("  /", 0) != 0) continue;
            // "  OPTIONS" up to column 21, then the description.
            ASSERT_GT(line.size(), 21u) << line;
            EXPECT_EQ(line.substr(19, 2), "  ") << line;
            EXPECT_NE(line[21], ' ') << line;
            std::string forms = line.substr(2, 17);
            for (std::size_t at = 0; at < forms.size();) {
                std::size_t next = forms.find_first_of(", ", at);
                if (next == std::string::npos) next = forms.size();
                if (next > at) named.push_back(forms.substr(at, next - at));
                at = next + 1;
            }
        }
        for (const std::string& option : options) {
            EXPECT_NE(std::find(named.begin(), named.end(), option), named.end()) << option;
        }
    }
}

// A character cut off at the end: the message, and the line that --strict would give, in the
// habit of compilers ("name:line:column: ..."), and the files after it are left.
TEST(ConversionFailure, CutCharacterIsNamedInEnglishToo) {
    harness::TempDir work, tmp;
    harness::write_file(work / "cut.txt", "\xa4\xa2\xa4");
    harness::write_file(work / "z.txt", "\xa4\xa2\n");
    harness::RunOptions options = harness::in_dirs(work.path(), tmp.path());
    options.env = {{"LANG", "C"}};
    RunResult r = harness::run({"/D", "cut.txt", "z.txt"}, options);
    EXPECT_EQ(r.out, "cut.txt\n");
    EXPECT_EQ(r.err, texts::BANNER + texts::english::FILE_ACCESS +
                         texts::english::verdict_line("cut.txt", 1, 3, 2, "A4",
                                                      "the file ends inside a character"));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(harness::read_file(work / "cut.txt"), "\xa4\xa2\xa4");
    EXPECT_EQ(harness::read_file(work / "z.txt"), "\xa4\xa2\n");
}

// The messages about the temporary directory name it, and the variable that names another.
TEST(ConversionFailure, TheTemporaryDirectoryIsNamed) {
    harness::TempDir work;
    harness::write_file(work / "a.txt", "\xa4\xa2\n");
    harness::RunOptions options = harness::in_dirs(work.path(), work / "gone/");
    options.env = {{"LANG", "C"}};
    RunResult r = harness::run({"/D", "a.txt"}, options);
    EXPECT_EQ(r.err, texts::BANNER + texts::english::FILE_ACCESS +
                         texts::english::working_directory(work / "gone"));
    EXPECT_EQ(r.exit_status, 2);
}

// "--help" writes its lines as the usage text is written: on a UTF-8 terminal, in UTF-8.
TEST(LongOptions, HelpOnATerminalIsShownInItsEncoding) {
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "Windows build: console";
    harness::TempDir work, tmp;
    harness::TerminalOptions options;
    options.cwd = work.path();
    options.unset = harness::LOCALE_VARIABLES;
    // A Japanese locale that no system has: its name alone says UTF-8.
    options.env = {{"LC_ALL", "ja_XX.UTF-8"}, {"TMPDIR", tmp.path()}};
    options.raw = true;
    options.out = harness::Stream::terminal;
    options.err = harness::Stream::terminal;
    harness::TerminalChild child({"--help"}, options);
    harness::TerminalResult r = child.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.screen, BANNER + texts::utf8::HELP) << harness::hex(r.screen);
    EXPECT_EQ(r.exit_status, 0);
}

}  // namespace
