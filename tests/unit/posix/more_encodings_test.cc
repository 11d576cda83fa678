// ISO-2022-JP, UTF-16 and JIS X 0213 through the whole conversion against the oracles:
// Python's CJK test files byte for byte both ways, every JIS X 0208 character in ISO-2022-JP,
// every Unicode scalar value in UTF-16.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "codec/codec.h"
#include "codec/tables.h"
#include "harness.h"
#include "iconv_oracle.h"
#include "stream/text_stream.h"

namespace {

struct Result {
    ConversionStatus status;
    std::string bytes;
    Verdict verdict;
};

// Through real files, so that the streams' blocks (and their second threads) are the file's.
Result convert_text(Encoding from, Encoding to, const std::string& text,
                    LineRule lines = LINES_KEPT, bool bom = false) {
    harness::TempDir dir;
    harness::write_file(dir / "source", text);
    Conversion c;
    c.from = from;
    c.to = to;
    c.lines = lines;
    c.verification = VERIFY_STRICT;
    c.bom = bom;
    Result r;
    r.status = convert(c, (dir / "source").c_str(), (dir / "target").c_str(), {}, &r.verdict);
    r.bytes = std::filesystem::exists(dir / "target") ? harness::read_file(dir / "target") : "";
    return r;
}

std::optional<std::string> iconv_text(const char* to, const char* from, const std::string& text) {
    return oracle::iconv(text, from, to);
}

std::optional<std::string> python_text(const char* codec, const std::string& utf8) {
    harness::TempDir dir;
    return oracle::python(utf8, codec, dir.path(), KOTOBANE_PYTHON);
}

std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

TEST(MoreEncodings, PythonTestFilesByteForByteBothWays) {
    const std::string dir = "/usr/lib/python3.11/test/cjkencodings/";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no " << dir << " (libpython3.11-testsuite)";
    struct {
        const char* file;
        Encoding encoding;
    } cases[] = {
        {"iso2022_jp", ENCODING_ISO_2022_JP},
        {"euc_jisx0213", ENCODING_EUC_JIS_2004},
        {"shift_jisx0213", ENCODING_SHIFT_JIS_2004},
    };
    for (const auto& c : cases) {
        std::string text = harness::read_file(dir + c.file + ".txt");
        std::string utf8 = harness::read_file(dir + c.file + "-utf8.txt");
        Result there = convert_text(c.encoding, ENCODING_UTF8, text);
        EXPECT_EQ(there.status, STATUS_OK) << c.file;
        EXPECT_TRUE(there.bytes == utf8) << c.file << " to UTF-8";
        Result back = convert_text(ENCODING_UTF8, c.encoding, utf8);
        EXPECT_EQ(back.status, STATUS_OK) << c.file;
        EXPECT_TRUE(back.bytes == text) << c.file << " from UTF-8";
    }
}

// Every character of JIS X 0208, a line each, and the yen sign of JIS X 0201 Roman.
TEST(MoreEncodings, IsoTwentyTwentyTwoJpAsIconvWritesAndReadsIt) {
    std::string utf8 = "ASCII \xC2\xA5 \\ ~\n";
    for (int k = 0; k < 94 * 94; ++k) {
        if (tables::JIS_X_0208[k] == 0) continue;
        utf8 += utf8_of(tables::JIS_X_0208[k]);
        if (k % 40 == 39) utf8 += "\n";
    }
    utf8 += "\n";
    std::optional<std::string> theirs = iconv_text("ISO-2022-JP", "UTF-8", utf8);
    ASSERT_TRUE(theirs);
    Result ours = convert_text(ENCODING_UTF8, ENCODING_ISO_2022_JP, utf8);
    EXPECT_EQ(ours.status, STATUS_OK);
    EXPECT_TRUE(ours.bytes == *theirs) << "as iconv writes it";
    Result back = convert_text(ENCODING_ISO_2022_JP, ENCODING_UTF8, *theirs);
    EXPECT_EQ(back.status, STATUS_OK);
    EXPECT_TRUE(back.bytes == utf8) << "read back";
    std::optional<std::string> python = python_text("iso2022_jp", utf8);
    ASSERT_TRUE(python);
    EXPECT_TRUE(ours.bytes == *python) << "as Python writes it";
}

// Every Unicode scalar value but the controls, in lines, as Python writes UTF-16 and reads it.
TEST(MoreEncodings, UtfSixteenAsPythonWritesAndReadsIt) {
    std::string utf8;
    for (char32_t c = 0x20; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        utf8 += utf8_of(c);
        if (c % 64 == 0) utf8 += "\n";
    }
    struct {
        Encoding encoding;
        const char* codec;
    } cases[] = {{ENCODING_UTF16LE, "utf-16-le"},
                 {ENCODING_UTF16BE, "utf-16-be"},
                 {ENCODING_UTF16, "utf-16"}};  // little-endian with its mark, as on Windows
    for (const auto& c : cases) {
        std::optional<std::string> theirs = python_text(c.codec, utf8);
        ASSERT_TRUE(theirs) << c.codec;
        Result ours = convert_text(ENCODING_UTF8, c.encoding, utf8);
        EXPECT_EQ(ours.status, STATUS_OK) << c.codec;
        EXPECT_TRUE(ours.bytes == *theirs) << c.codec;
        Result back = convert_text(c.encoding, ENCODING_UTF8, *theirs);
        EXPECT_EQ(back.status, STATUS_OK) << c.codec;
        EXPECT_TRUE(back.bytes == utf8) << c.codec << " read back";
    }
}

// The states carried across the streams' blocks: an escape sequence, a surrogate pair, a cell
// of two characters and a CR LF at every offset around a block's end, as iconv reads them.
TEST(MoreEncodings, StatesAcrossTheBlocks) {
    struct {
        Encoding encoding;
        const char* iconv_name;
        std::string piece;  // in the encoding
        LineRule lines;
        const char* iconv_lines;  // the same line rule, for comparison: "" or "crlf"
    } cases[] = {
        {ENCODING_ISO_2022_JP, "ISO-2022-JP", "a\x1b$B$\"$$\x1b(Bb\n", LINES_KEPT, ""},
        {ENCODING_UTF16LE, "UTF-16LE", std::string("a\0\x3d\xd8\x00\xde\r\0\n\0", 10),
         LINES_TO_UNIX, "crlf"},
        {ENCODING_EUC_JIS_2004, "EUC-JISX0213", "a\xa4\xf7\xa4\xab\x8f\xa1\xa1\n", LINES_KEPT, ""},
    };
    for (const auto& c : cases) {
        for (int offset = -6; offset <= 6; ++offset) {
            // UTF-16's units lie whole in a block: its prefix is of whole units.
            if (c.encoding == ENCODING_UTF16LE && offset % 2 != 0) continue;
            std::string text(STREAM_BUFFER_SIZE + offset, '\0');
            for (std::size_t k = 0; k < text.size(); k += 2) text[k] = 'x';
            if (c.encoding != ENCODING_UTF16LE) text.assign(STREAM_BUFFER_SIZE + offset, 'x');
            text += c.piece + c.piece;
            std::optional<std::string> theirs = iconv_text("UTF-8", c.iconv_name, text);
            ASSERT_TRUE(theirs) << c.iconv_name;
            std::string want = *theirs;
            if (std::string(c.iconv_lines) == "crlf") {
                for (std::size_t at; (at = want.find("\r\n")) != std::string::npos;) {
                    want.erase(at, 1);
                }
            }
            Result ours = convert_text(c.encoding, ENCODING_UTF8, text, c.lines);
            EXPECT_EQ(ours.status, STATUS_OK) << c.iconv_name << " at " << offset;
            EXPECT_TRUE(ours.bytes == want) << c.iconv_name << " at " << offset;
        }
    }
}

}  // namespace
