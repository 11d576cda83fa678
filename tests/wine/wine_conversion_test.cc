// The conversions of kotobane.exe under wine, file by file: both directions, with and without
// the line-end translation, the end-of-file mark, and a long text against iconv.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "iconv_oracle.h"
#include "texts.h"
#include "wine_support.h"

namespace {

struct Case {
    std::vector<std::string> options;
    std::string before;
    std::string after;
};

const Case CASES[] = {
    // あい, abc; kanji 漢字; the half-width katakana ｱ; the ideographic space.
    {{"/D"}, "\xa4\xa2\xa4\xa4\nabc\n", "\x82\xa0\x82\xa2\r\nabc\r\n"},
    {{"/D", "/C"}, "\xa4\xa2\xa4\xa4\nabc\n", "\x82\xa0\x82\xa2\nabc\n"},
    {{"/D"}, "\xb4\xc1\xbb\xfa\x8e\xb1\xa1\xa1", "\x8a\xbf\x8e\x9a\xb1\x81\x40"},
    {{"/D"}, "a\r\nb", "a\r\r\nb"},  // a CR before LF is an ordinary byte on the way there
    {{"/U"}, "\x82\xa0\x82\xa2\r\nabc\r\n", "\xa4\xa2\xa4\xa4\nabc\n"},
    {{"/U", "/C"}, "\x82\xa0\r\n", "\xa4\xa2\r\n"},
    {{"/U"}, "\x8a\xbf\x8e\x9a\xb1\x81\x40", "\xb4\xc1\xbb\xfa\x8e\xb1\xa1\xa1"},
    {{"/U"},
     "a\r\nb\x1a"
     "c\r\n",
     "a\nb"},  // the text ends at the first 0x1A
    {{"/U", "/C"},
     "a\x1a"
     "b",
     "a\x1a"
     "b"},                         // unless only the code is converted
    {{"/U"}, "a\rb\r", "a\rb\r"},  // a CR alone stays
    {{"/DC"}, "", ""},
};

TEST(WineConversion, EachDirectionAndMode) {
    for (const Case& c : CASES) {
        harness::TempDir dir;
        harness::write_file(dir / "f.txt", c.before);
        std::vector<std::string> args = c.options;
        args.push_back("f.txt");
        harness::RunResult r = wine::run(args, dir.path());
        std::string what = c.options[0] + " " + harness::hex(c.before);
        EXPECT_EQ(r.exit_status, 0) << what;
        EXPECT_EQ(r.out, "f.txt\r\n") << what;
        EXPECT_EQ(harness::hex(harness::read_file(dir / "f.txt")), harness::hex(c.after)) << what;
        EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty()) << what;
    }
}

// A CR that ends a 4096-byte read takes one byte more, and steps back (SetFilePointer -1) when
// that byte is no LF, so that the next read begins with it.
TEST(WineConversion, CrAtTheEndOfABlock) {
    const std::string head(4095, 'a');
    struct {
        std::string tail;
        std::string converted;
    } cases[] = {
        {"\r\nb", "\nb"},
        {"\rb\r\n", "\rb\n"},
        {"\r", "\r"},
        {"\r\x1a"
         "b",
         "\r"},
        {"\r\r\n", "\r\n"},
    };
    for (const auto& c : cases) {
        harness::TempDir dir;
        harness::write_file(dir / "f.txt", head + c.tail);
        harness::RunResult r = wine::run({"/U", "f.txt"}, dir.path());
        EXPECT_EQ(r.exit_status, 0) << harness::hex(c.tail);
        std::string got = harness::read_file(dir / "f.txt");
        EXPECT_EQ(got.substr(0, head.size()), head) << harness::hex(c.tail);
        EXPECT_EQ(harness::hex(got.substr(head.size())), harness::hex(c.converted))
            << harness::hex(c.tail);
    }
}

std::string iconv_of(const std::string& bytes, const char* from, const char* to) {
    return oracle::iconv(bytes, from, to).value_or("<iconv failed>");
}

// A dictionary's worth of JIS X 0208 text, many buffers long, there and back: iconv says what
// the Shift_JIS must be.
TEST(WineConversion, LongTextAgreesWithIconv) {
    std::ifstream dictionary("/usr/share/edict/edict", std::ios::binary);
    ASSERT_TRUE(dictionary) << "the edict package provides the text";
    harness::TempDir dir;
    std::string euc;
    int lines = 0;
    for (std::string line; lines < 3000 && std::getline(dictionary, line);) {
        // JIS X 0212 (8F and two bytes) has no Shift_JIS form: such lines stay out.
        if (line.find('\x8f') != std::string::npos) continue;
        euc += line + "\n";
        ++lines;
        if (euc.size() > 40000) break;
    }
    ASSERT_GT(euc.size(), 5u * 4096) << "several buffers";
    std::string sjis_lf = iconv_of(euc, "EUC-JP", "SHIFT_JIS");
    ASSERT_NE(sjis_lf, "<iconv failed>");
    const std::string sjis = texts::crlf(sjis_lf);  // /D writes its lines in text mode
    harness::write_file(dir / "dict.txt", euc);
    harness::RunResult r = wine::run({"/D", "dict.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(harness::read_file(dir / "dict.txt") == sjis) << "differs from iconv";
    r = wine::run({"/U", "dict.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(harness::read_file(dir / "dict.txt") == euc) << "not back to the original";
}

}  // namespace
