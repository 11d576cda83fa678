// ISO-2022-JP, UTF-16, JIS X 0213 and eucJP-ms through the whole conversion, on both
// platforms: the line rules on UTF-16's characters, the byte order marks, the surrogates and
// the escape sequences in a table; every code of the encodings read and written back.

#include <gtest/gtest.h>

#include <string>

#include "codec/codec.h"
#include "codec/unicode_rules.h"
#include "harness.h"

namespace {

struct Result {
    ConversionStatus status;
    std::string bytes;
    Verdict verdict;
};

Result convert_text(Encoding from, Encoding to, const std::string& text,
                    LineRule lines = LINES_KEPT, bool bom = false) {
    Conversion c;
    c.from = from;
    c.to = to;
    c.lines = lines;
    c.verification = VERIFY_STRICT;
    c.bom = bom;
    Result r;
    r.status = convert_bytes(c, text, &r.bytes, &r.verdict);
    return r;
}

std::string le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The line rules, the byte order marks, the surrogates and the escape sequences: a table.
TEST(MoreEncodings, LineRulesMarksSurrogatesAndEscapes) {
    struct Case {
        const char* what;
        Encoding from, to;
        LineRule lines;
        std::string source;
        std::string written;  // with STATUS_OK
        Offence offence = WELL_FORMED;
        std::uint64_t offset = 0;
        bool bom = false;
    } cases[] = {
        {"Excel's Unicode text to the Unix side", ENCODING_UTF16, ENCODING_EUC_JP, LINES_TO_UNIX,
         "\xFF\xFE" + le("a\tb\r\nc\r\n"), "a\tb\nc\n"},
        {"big-endian without a mark", ENCODING_UTF16, ENCODING_UTF8, LINES_KEPT,
         std::string("\0a\0\r\0\n", 6), "a\r\n"},
        {"a mark of the other order", ENCODING_UTF16, ENCODING_UTF8, LINES_KEPT,
         std::string("\xFE\xFF\0a", 4), "a"},
        {"to the Windows side", ENCODING_UTF8, ENCODING_UTF16LE, LINES_TO_WINDOWS, "a\nb",
         le("a\r\nb")},
        {"a mark asked for", ENCODING_UTF8, ENCODING_UTF16BE, LINES_KEPT, "a",
         std::string("\xFE\xFF\0a", 4), WELL_FORMED, 0, true},
        {"utf-16 writes one mark", ENCODING_UTF8, ENCODING_UTF16, LINES_KEPT, "a",
         "\xFF\xFE" + le("a"), WELL_FORMED, 0, true},
        {"CR LF already", ENCODING_UTF16LE, ENCODING_UTF8, LINES_TO_WINDOWS, le("a\r\nb"), "",
         HAS_CR_LF, 2},
        {"data after the end mark", ENCODING_UTF16LE, ENCODING_UTF8, LINES_TO_UNIX,
         le("a\x1a"
            "b"),
         "", DATA_AFTER_END_MARK, 2},
        {"the end mark last", ENCODING_UTF16LE, ENCODING_UTF8, LINES_TO_UNIX, le("a\x1a"), "a"},
        {"a supplementary character", ENCODING_UTF8, ENCODING_UTF16LE, LINES_KEPT,
         "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},
        {"a low surrogate first", ENCODING_UTF16LE, ENCODING_UTF8, LINES_KEPT,
         std::string("a\0\x00\xDC", 4), "", SURROGATE, 2},
        {"a high surrogate alone", ENCODING_UTF16LE, ENCODING_UTF8, LINES_KEPT,
         std::string("\x00\xD8"
                     "a\0",
                     4),
         "", SURROGATE, 0},
        {"cut off", ENCODING_UTF16LE, ENCODING_UTF8, LINES_KEPT, std::string("a\0b", 3), "",
         CUT_OFF_AT_END, 2},
        {"JIS X 0201 Roman and katakana, JIS X 0212", ENCODING_ISO_2022_JP, ENCODING_UTF8,
         LINES_KEPT, "\x1B(J\\~\x1B(I\x31\x1B$(D\x22\x37\x1B(B",
         "\xC2\xA5\xE2\x80\xBE\xEF\xBD\xB1\xEF\xBD\x9E"},
        {"the line end in ASCII, and the end", ENCODING_UTF8, ENCODING_ISO_2022_JP,
         LINES_TO_WINDOWS, "\xE3\x81\x82\n\xE3\x81\x82", "\x1B$B$\"\x1B(B\r\n\x1B$B$\"\x1B(B"},
        {"no half-width katakana in it", ENCODING_UTF8, ENCODING_ISO_2022_JP, LINES_KEPT,
         "a\xEF\xBD\xB1", "", NO_FORM_IN_TARGET, 1},
        {"an escape sequence it has not", ENCODING_ISO_2022_JP, ENCODING_UTF8, LINES_KEPT,
         "\x1B$Aab", "", BAD_SECOND_BYTE, 0},
        {"a pair of JIS X 0213 read and written", ENCODING_SHIFT_JIS_2004, ENCODING_EUC_JIS_2004,
         LINES_KEPT, "\x82\xF5\x82\xA9\n", "\xA4\xF7\xA4\xAB\n"},
        {"its first character alone at the end", ENCODING_UTF8, ENCODING_SHIFT_JIS_2004, LINES_KEPT,
         "\xE3\x81\x8B", "\x82\xA9"},
        {"EM DASH as the seventh cell", ENCODING_UTF8, ENCODING_EUC_JP, LINES_KEPT,
         "\xE2\x80\x94\xE2\x80\x95", "\xA1\xBD\xA1\xBD"},
    };
    for (const Case& c : cases) {
        Result r = convert_text(c.from, c.to, c.source, c.lines, c.bom);
        if (c.offence == WELL_FORMED) {
            EXPECT_EQ(r.status, STATUS_OK) << c.what;
            EXPECT_EQ(harness::hex(r.bytes), harness::hex(c.written)) << c.what;
        } else {
            EXPECT_EQ(r.status, STATUS_NOT_WELL_FORMED) << c.what;
            EXPECT_EQ(r.verdict.offence, c.offence) << c.what;
            EXPECT_EQ(r.verdict.offset, c.offset) << c.what;
        }
    }
}

// Every code of one, two and three bytes that reads as a character (or the two of a cell) is
// written back as itself, but for the second codes of a character (eucJP-ms's duplicates) and
// the cells that another's form is written to.
TEST(MoreEncodings, EveryCodeReadIsWrittenBackAsItself) {
    for (Encoding e : {ENCODING_EUC_JIS_2004, ENCODING_SHIFT_JIS_2004, ENCODING_EUC_JP_MS}) {
        int codes = 0;
        int again = 0;
        for (int length = 1; length <= 3; ++length) {
            for (int k = 0; k < (1 << (8 * length)); ++k) {
                std::uint8_t code[3];
                for (int b = 0; b < length; ++b) code[b] = (k >> (8 * (length - 1 - b))) & 0xFF;
                if (length == 3 && code[0] != 0x8F) continue;
                unicode::CodecState read_state;
                unicode::Reading r = unicode::read_any(e, code, length, read_state);
                if (r.result != unicode::READ_DONE || r.length != length) continue;
                ++codes;
                unicode::CodecState write_state;
                std::uint8_t out[2 * unicode::MAX_WRITTEN];
                int n = unicode::write_any(e, r.character, out, write_state);
                ASSERT_GE(n, 0) << e << ": code " << k;
                if (r.second != 0) {
                    int more = unicode::write_any(e, r.second, out + n, write_state);
                    ASSERT_GE(more, 0);
                    n += more;
                }
                int end = unicode::write_any(e, unicode::END_OF_TEXT, out + n, write_state);
                ASSERT_GE(end, 0);
                n += end;
                if (std::string(reinterpret_cast<char*>(out), n) !=
                    std::string(reinterpret_cast<char*>(code), length)) {
                    ++again;
                }
            }
        }
        EXPECT_GT(codes, 11000) << e;
        // eucJP-ms reads 24 codes that another code of their character is written as.
        EXPECT_EQ(again, e == ENCODING_EUC_JP_MS ? 24 : 0) << e;
    }
}

}  // namespace
