// kotobane.exe under wine between EUC-JP, Shift_JIS, CP932 and UTF-8: the conversions of the
// table that the Linux tests run, the bad names, and recognition over a mixed tree; the lines
// on the standard streams with CR LF.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "encoding_cases.h"
#include "harness.h"
#include "texts.h"
#include "wine_support.h"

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
using texts::crlf;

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
    EXPECT_EQ(harness::list_directory(dir.path()), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty()) << "the temporary file is gone";
}

INSTANTIATE_TEST_SUITE_P(Cases, WineEncodings, ::testing::ValuesIn(encoding_cases::CONVERSIONS),
                         harness::CaseName());

class WineEncodingNames : public ::testing::TestWithParam<BadCase> {};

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

}  // namespace
