// kotobane.exe under wine between EUC-JP, Shift_JIS, CP932 and UTF-8: the conversions of the
// table that the Linux tests run, the bad names, and recognition over a mixed tree; the lines
// on the standard streams with CR LF.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "case_name.h"
#include "encoding_cases.h"
#include "harness.h"
#include "texts.h"
#include "wine_support.h"

namespace {

using encoding_cases::BadCase;
using encoding_cases::Case;
using encoding_cases::MIXED_TREE;
using harness::RunResult;
using texts::crlf;
using Lines = std::vector<std::string>;

// Runs the program on files with known bytes and checks its listing, messages, exit status and the
// bytes left on disk. Two parameterized suites take their rows from shared tables, one for
// conversions and one for bad names, with a fresh directory for each row. The last test works on a
// whole tree instead: it asks for a report, converts twice, and asks again, so its steps depend on
// the files that the earlier ones left. Expected texts gain their CR here, because the tables and
// texts hold plain LF.
class WineEncodings : public ::testing::TestWithParam<Case> {};

TEST_P(WineEncodings, ConvertsOrLeavesTheFile) {
    const Case& c = GetParam();
    harness::TempDir dir;
    harness::write_file(dir / "a.txt", c.before);
    std::vector<std::string> args = c.options;
    args.push_back("a.txt");
    RunResult r = wine::run(args, dir.path());
    EXPECT_EQ(r.out, "a.txt\r\n");
    EXPECT_EQ(harness::hex(r.err), harness::hex(crlf(texts::BANNER + c.err)));
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(harness::hex(harness::read_file(dir / "a.txt")), harness::hex(c.after));
    // Nothing may remain beside the file, such as a copy under another name.
    EXPECT_EQ(harness::list_directory(dir.path()), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty()) << "the temporary file is gone";
}

INSTANTIATE_TEST_SUITE_P(Cases, WineEncodings, ::testing::ValuesIn(encoding_cases::CONVERSIONS),
                         harness::CaseName());

class WineEncodingNames : public ::testing::TestWithParam<BadCase> {};

// A bad name has to be refused before a file is touched: nothing is listed, a.txt keeps its bytes,
// and the line about the argument follows the general message.
TEST_P(WineEncodingNames, AreABadParameterThatNamesTheArgument) {
    const BadCase& c = GetParam();
    harness::TempDir dir;
    harness::write_file(dir / "a.txt", encoding_cases::TOKYO_UTF8);
    RunResult r = wine::run(c.args, dir.path());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(crlf(texts::BANNER + texts::BAD_PARAMETER + c.line)));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(harness::read_file(dir / "a.txt"), encoding_cases::TOKYO_UTF8);
}

INSTANTIATE_TEST_SUITE_P(Cases, WineEncodingNames, ::testing::ValuesIn(encoding_cases::BAD_NAMES),
                         harness::CaseName());

// The mixed tree, half of it in sub/: moved to UTF-8, run again with nothing changed, and what
// --check says of each file before and after.
TEST(WineEncodingRecognition, MovesAMixedTreeToUtf8OnceAndForAll) {
    harness::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    auto name_of = [](std::size_t i) {
        return std::string(i < MIXED_TREE.size() / 2 ? "" : "sub/") + MIXED_TREE[i].name;
    };
    for (std::size_t i = 0; i < MIXED_TREE.size(); ++i) {
        harness::write_file(dir / name_of(i), MIXED_TREE[i].before);
    }
    const std::vector<std::string> patterns = {"*.txt", "sub/*.txt"};
    auto check = [&](bool converted) {
        std::vector<std::string> args = {"--check"};
        args.insert(args.end(), patterns.begin(), patterns.end());
        RunResult r = wine::run(args, dir.path());
        Lines report;
        for (std::size_t i = 0; i < MIXED_TREE.size(); ++i) {
            // The output is split at LF, so the CR of each line end stays on the line and has to
            // be expected here.
            report.push_back(name_of(i) + ": " +
                             (converted ? MIXED_TREE[i].is : MIXED_TREE[i].was) + "\r");
        }
        // Both sides are sorted, so the order in which a directory yields its files does not
        // matter.
        std::sort(report.begin(), report.end());
        std::string what = converted ? "after" : "before";
        EXPECT_EQ(harness::sorted_lines(r.out), report) << what;
        EXPECT_EQ(harness::hex(r.err), harness::hex(crlf(texts::BANNER))) << what;
        EXPECT_EQ(r.exit_status, 4) << what;
    };
    check(false);
    // Standard error is compared as one sorted set of lines, so the banner's own lines have to be
    // in it from the start.
    Lines listed, errors = harness::sorted_lines(crlf(texts::BANNER));
    for (std::size_t i = 0; i < MIXED_TREE.size(); ++i) {
        listed.push_back(name_of(i) + "\r");
        if (MIXED_TREE[i].left_with_a_line) {
            errors.push_back(name_of(i) + ": " + MIXED_TREE[i].was + "\r");
        }
    }
    std::sort(listed.begin(), listed.end());
    std::sort(errors.begin(), errors.end());
    // Both runs expect the same listing, messages, status and bytes. The second one meets files
    // that are already UTF-8; taking them for another encoding and converting them again would
    // change their bytes.
    for (int run = 1; run <= 2; ++run) {
        std::vector<std::string> args = {"--to=utf-8"};
        args.insert(args.end(), patterns.begin(), patterns.end());
        RunResult r = wine::run(args, dir.path());
        std::string what = "run " + std::to_string(run);
        EXPECT_EQ(harness::sorted_lines(r.out), listed) << what;
        EXPECT_EQ(harness::sorted_lines(r.err), errors) << what;
        EXPECT_EQ(r.exit_status, 4) << what;
        for (std::size_t i = 0; i < MIXED_TREE.size(); ++i) {
            EXPECT_EQ(harness::hex(harness::read_file(dir / name_of(i))),
                      harness::hex(MIXED_TREE[i].after))
                << what << ": " << name_of(i);
        }
        EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty()) << what;
    }
    check(true);
}

}  // namespace
