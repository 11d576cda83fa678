// Converting files with the built command: both directions, with and without line ends,
// a character cut off at the end, and real EUC-JP text against iconv.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "case_name.h"
#include "files_fixture.h"
#include "harness.h"
#include "iconv_oracle.h"
#include "texts.h"
#include "traced.h"

namespace {

using harness::RunResult;

using texts::BANNER;
using texts::FILE_ACCESS;

struct ConversionCase {
    const char* name;
    // These are the options without the file name; the test appends "a.txt" as the last argument,
    // since scanning for options stops at the first pattern.
    std::vector<std::string> options;
    std::string before;
    // Without /C, /D puts a CR before every LF, even one that has a CR already, so CR LF becomes
    // CR CR LF. /U drops the CR of a CR LF and ends the text at the byte 1A. With /C only the
    // characters change: line ends stay, and 1A and what follows it are carried over.
    std::string after;
};

// The contents are printed in hex, since they are in two different encodings and hold control
// characters.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& option : c.options) *os << " " << option;
    *os << " on " << harness::hex(c.before);
}

class Conversion : public harness::FilesFixture<::testing::TestWithParam<ConversionCase>> {};

TEST_P(Conversion, ConvertsTheFileInPlace) {
    const ConversionCase& c = GetParam();
    put("a.txt", c.before);
    std::vector<std::string> args = c.options;
    args.push_back("a.txt");
    RunResult r = run(args);
    EXPECT_EQ(r.out, "a.txt\n");
    EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(harness::hex(file("a.txt")), harness::hex(c.after));
    EXPECT_EQ(harness::list_directory(dir.path()), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "the temporary file is gone";
}

// あい, half-width ｱ, a CR LF line and an LF line, in both encodings.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    ::testing::Values(ConversionCase{"ToShiftJis",
                                     {"/D"},
                                     "\xa4\xa2\xa4\xa4\r\n\x8e\xb1x\n",
                                     "\x82\xa0\x82\xa2\r\r\n\xb1x\r\n"},
                      ConversionCase{"ToShiftJisCodeOnly",
                                     {"/D", "/C"},
                                     "\xa4\xa2\xa4\xa4\r\n\x8e\xb1x\n",
                                     "\x82\xa0\x82\xa2\r\n\xb1x\n"},
                      ConversionCase{"ToEuc",
                                     {"/U"},
                                     "\x82\xa0\x82\xa2\r\n\xb1x\n\x1a\x82\xa0tail\r\n",
                                     "\xa4\xa2\xa4\xa4\n\x8e\xb1x\n"},
                      ConversionCase{"ToEucCodeOnly",
                                     {"/U", "/C"},
                                     "\x82\xa0\x82\xa2\r\n\xb1x\n\x1a\x82\xa0tail\r\n",
                                     "\xa4\xa2\xa4\xa4\r\n\x8e\xb1x\n\x1a\xa4\xa2tail\r\n"},
                      ConversionCase{"EmptyToShiftJis", {"/D"}, "", ""},
                      ConversionCase{"MarkFirstToEuc", {"/U"}, "\x1a\x82\xa0", ""}),
    harness::CaseName());

// A character cut off at the end fails the file, which keeps its old contents; the message is
// followed by the line that --strict would give, which says where.
TEST(ConversionFailure, CutCharacterLeavesTheFile) {
    using texts::verdict_line;
    struct Case {
        std::vector<std::string> args;
        std::string before;
        std::string where;
    } cases[] = {
        {{"/U", "a.txt"},
         "\x82\xa0\r\n\x82",
         verdict_line("a.txt", 2, 1, 4, "82", texts::REASON_CUT_OFF)},
        {{"/U", "/C", "a.txt"},
         "\x82\xa0\x82",
         verdict_line("a.txt", 1, 3, 2, "82", texts::REASON_CUT_OFF)},
        // cut by the end-of-file mark, which --strict reads as the second byte
        {{"/U", "a.txt"},
         "\x82\xa0\x82\x1a\x82\xa0",
         verdict_line("a.txt", 1, 3, 2, "82 1A", texts::REASON_SECOND_BYTE)},
        {{"/D", "a.txt"},
         "\xa4\xa2\n\xa4",
         verdict_line("a.txt", 2, 1, 3, "A4", texts::REASON_CUT_OFF)},
        {{"/D", "/C", "a.txt"},
         "\xa4\xa2\x8e",
         verdict_line("a.txt", 1, 3, 2, "8E", texts::REASON_CUT_OFF)},
    };
    for (const Case& c : cases) {
        harness::TempDir dir, tmp;
        harness::write_file(dir / "a.txt", c.before);
        RunResult r = harness::run(c.args, harness::in_dirs(dir.path(), tmp.path()));
        EXPECT_EQ(r.out, "a.txt\n");
        EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER + FILE_ACCESS + c.where)) << c.args[0];
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(harness::hex(harness::read_file(dir / "a.txt")), harness::hex(c.before));
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "the temporary file is gone";
    }
}

// The file is opened once, by the batch, which holds it, and converted through that handle into
// the temporary file through its own: the name is looked up once, and nothing is opened
// through /proc/self/fd but the one file that look-up found.
TEST(ConversionOpens, TheFileOnceAndTheTemporaryFileNeverAgain) {
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.txt", "\xa4\xa2\xa4\xa4\r\n\x8e\xb1x\n");
    std::vector<std::string> opened;
    traced::TracedResult r =
        traced::run_traced({"/D", "a.txt"}, dir.path(), tmp.path(),
                           [&](traced::Moment moment, pid_t, const std::string& path) {
                               if (moment == traced::Moment::OPEN) opened.push_back(path);
                               return traced::Then::GO_ON;
                           });
    ASSERT_TRUE(r.traced);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(harness::hex(harness::read_file(dir / "a.txt")),
              harness::hex("\x82\xa0\x82\xa2\r\r\n\xb1x\r\n"));
    std::size_t by_name = 0;
    std::size_t through_fd = 0;
    for (const std::string& path : opened) {
        by_name += path == "a.txt";
        through_fd += path.rfind("/proc/self/fd/", 0) == 0;
    }
    EXPECT_EQ(by_name, 1u);
    EXPECT_LE(through_fd, 1u);
}

// Real text: the lines of the EDICT dictionary that hold no JIS X 0212 character (no 0x8F)
// are JIS X 0208 and ASCII only, where glibc's iconv is the standard's table.
TEST(ConversionRealText, EdictAgainstIconv) {
    const std::string edict = "/usr/share/edict/edict";
    if (!harness::exists(edict)) GTEST_SKIP() << edict << " is missing (Debian package edict)";

    const std::string all = harness::read_file(edict);
    std::string euc;
    euc.reserve(all.size());
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        end = end == std::string::npos ? all.size() : end + 1;
        std::string_view line(all.data() + start, end - start);
        if (line.find('\x8f') == std::string_view::npos) euc.append(line);
        start = end;
    }
    ASSERT_GT(euc.size(), 1000000u);

    harness::TempDir dir, tmp;
    harness::write_file(dir / "edict.txt", euc);
    std::optional<std::string> by_iconv = oracle::iconv(euc, "EUC-JP", "SHIFT_JIS");
    ASSERT_TRUE(by_iconv) << "iconv converts the text";
    const std::string& sjis = *by_iconv;

    RunResult there =
        harness::run({"/D", "/C", "edict.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    ASSERT_EQ(there.exit_status, 0) << harness::hex(there.err);
    EXPECT_EQ(there.out, "edict.txt\n");
    EXPECT_EQ(harness::hex(there.err), harness::hex(BANNER));
    const std::string converted = harness::read_file(dir / "edict.txt");
    ASSERT_EQ(converted.size(), sjis.size());
    std::size_t mismatch = 0;
    while (mismatch < sjis.size() && converted[mismatch] == sjis[mismatch]) ++mismatch;
    EXPECT_EQ(mismatch, sjis.size()) << "the first difference from iconv is at byte " << mismatch;

    RunResult back =
        harness::run({"/U", "/C", "edict.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    ASSERT_EQ(back.exit_status, 0) << harness::hex(back.err);
    EXPECT_TRUE(harness::read_file(dir / "edict.txt") == euc) << "/U /C does not give it back";
}

}  // namespace
