// The built command between EUC-JP, Shift_JIS, CP932 and UTF-8: each conversion of the shared
// table on a real file, the names that are bad parameters, and recognition over a mixed tree.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "encoding_cases.h"
#include "harness.h"
#include "texts.h"

namespace encoding_cases {

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& option : c.options) *os << " " << option;
}

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& arg : c.args) *os << " " << arg;
}

}  // namespace encoding_cases

namespace {

using encoding_cases::BadCase;
using encoding_cases::Case;
using harness::RunResult;

class Encodings : public ::testing::TestWithParam<Case> {};

TEST_P(Encodings, ConvertsOrLeavesTheFile) {
    const Case& c = GetParam();
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.txt", c.before);
    std::vector<std::string> args = c.options;
    args.push_back("a.txt");
    RunResult r = harness::run(args, harness::in_dirs(dir.path(), tmp.path()));
    EXPECT_EQ(r.out, "a.txt\n");
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + c.err));
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(harness::hex(harness::read_file(dir / "a.txt")), harness::hex(c.after));
    EXPECT_EQ(harness::list_directory(dir.path()), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "the temporary file is gone";

    // --check says the same of the file and changes nothing.
    std::vector<std::string> check = c.options;
    check.push_back("--check");
    check.push_back("a.txt");
    harness::write_file(dir / "a.txt", c.before);
    RunResult judged = harness::run(check, harness::in_dirs(dir.path(), dir / "missing"));
    EXPECT_EQ(judged.out, "a.txt\n");
    EXPECT_EQ(harness::hex(judged.err), harness::hex(texts::BANNER + c.err));
    EXPECT_EQ(judged.exit_status, c.status);
    EXPECT_EQ(harness::hex(harness::read_file(dir / "a.txt")), harness::hex(c.before));
}

INSTANTIATE_TEST_SUITE_P(Cases, Encodings, ::testing::ValuesIn(encoding_cases::CONVERSIONS),
                         harness::CaseName());

// A conversion there and back gives the file again, byte for byte.
TEST(EncodingsRoundTrip, ExcelCsvThereAndBack) {
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.csv", encoding_cases::CSV_CP932);
    RunResult there = harness::run({"/U", "--to=utf-8", "--bom", "a.csv"},
                                   harness::in_dirs(dir.path(), tmp.path()));
    ASSERT_EQ(there.exit_status, 0) << harness::hex(there.err);
    RunResult back =
        harness::run({"/D", "--from=utf-8", "a.csv"}, harness::in_dirs(dir.path(), tmp.path()));
    ASSERT_EQ(back.exit_status, 0) << harness::hex(back.err);
    EXPECT_EQ(harness::hex(harness::read_file(dir / "a.csv")),
              harness::hex(encoding_cases::CSV_CP932));
}

class BadNames : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadNames, AreABadParameterThatNamesTheArgument) {
    const BadCase& c = GetParam();
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.txt", encoding_cases::TOKYO_UTF8);
    RunResult r = harness::run(c.args, harness::in_dirs(dir.path(), tmp.path()));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + texts::BAD_PARAMETER + c.line));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(harness::read_file(dir / "a.txt"), encoding_cases::TOKYO_UTF8);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "no temporary file";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadNames, ::testing::ValuesIn(encoding_cases::BAD_NAMES),
                         harness::CaseName());

}  // namespace
