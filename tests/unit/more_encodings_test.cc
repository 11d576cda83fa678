// ISO-2022-JP, UTF-16, JIS X 0213 and eucJP-ms through the whole conversion, on both
// platforms: the line rules on UTF-16's characters, the byte order marks, the surrogates and
// the escape sequences in a table; every code of the encodings read and written back.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/unicode_rules.h"
#include "harness.h"
#include "kernel_case.h"
#include "stream/text_stream.h"

namespace {

// Shared by the conversion under test and by by_the_rule, so that the two can be compared field by
// field. The tests look at bytes only when status is STATUS_OK, and at verdict only when it is
// STATUS_NOT_WELL_FORMED.
struct Result {
    ConversionStatus status;
    std::string bytes;
    Verdict verdict;
};

// Runs one whole text through convert_bytes under strict verification. The two defaults, line ends
// kept and no mark asked for, let a caller name only what its case is about.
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

// Puts a zero byte after each character, which is UTF-16LE for ASCII alone: le("ab") is 61 00 62
// 00. A literal holding a zero would end there, so units with a zero byte that is not ASCII's are
// built with std::string(literal, length) instead.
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
    // A row that names no offence must convert, and its written bytes are checked. A row that
    // names one must fail, and its written text is left empty because nothing compares it. The
    // fields are filled by position, so a row that only wants bom still has to spell out
    // WELL_FORMED and 0 before it.
    struct Case {
        const char* what;
        Encoding from, to;
        LineRule lines;
        std::string source;
        std::string written;  // with STATUS_OK
        Offence offence = WELL_FORMED;
        // Counted in bytes of the source, not in characters: in le("a\r\nb") the CR is the second
        // character and stands at offset 2.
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
            // Compared as hex, so that a failure shows bytes that would not print as text.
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
            // Tries each value of the given length, with the first byte of the code in the highest
            // bits of k: 0x82A0 at length 2 gives 82, then A0.
            for (int k = 0; k < (1 << (8 * length)); ++k) {
                std::uint8_t code[3];
                for (int b = 0; b < length; ++b) code[b] = (k >> (8 * (length - 1 - b))) & 0xFF;
                // Only 0x8F is tried as the first of three bytes, which leaves 65536 of the
                // 16777216 values to be read.
                if (length == 3 && code[0] != 0x8F) continue;
                // Both states are new for each code, so that nothing left over from one code can
                // change how the next is read or written.
                unicode::CodecState read_state;
                unicode::Reading r = unicode::read_any(e, code, length, read_state);
                // A shorter character followed by other bytes also reads well, but with its own
                // length. Without the length check 41 42 would count as a code of two bytes,
                // although it is the letter A and one byte more.
                if (r.result != unicode::READ_DONE || r.length != length) continue;
                ++codes;
                unicode::CodecState write_state;
                // Takes up to three writes one after the other: the character, the second
                // character of the cell if there is one, and whatever the end of the text brings
                // out.
                std::uint8_t out[2 * unicode::MAX_WRITTEN];
                int n = unicode::write_any(e, r.character, out, write_state);
                ASSERT_GE(n, 0) << e << ": code " << k;
                // One cell can stand for two characters. Both go through the same write_state,
                // since the writer can only join them into one code again if it remembers the
                // first.
                if (r.second != 0) {
                    int more = unicode::write_any(e, r.second, out + n, write_state);
                    ASSERT_GE(more, 0);
                    n += more;
                }
                // The end has to be written too: a character that could begin a pair may be held
                // in write_state until what follows is known, and would otherwise be missing from
                // out.
                int end = unicode::write_any(e, unicode::END_OF_TEXT, out + n, write_state);
                ASSERT_GE(end, 0);
                n += end;
                // The lengths are given explicitly, so the code 00 is compared as one byte and not
                // as an empty string.
                if (std::string(reinterpret_cast<char*>(out), n) !=
                    std::string(reinterpret_cast<char*>(code), length)) {
                    ++again;
                }
            }
        }
        // Keeps the check below from passing for nothing: a reader that refused nearly all codes
        // would also give no differences.
        EXPECT_GT(codes, 11000) << e;
        // eucJP-ms reads 24 codes that another code of their character is written as.
        EXPECT_EQ(again, e == ENCODING_EUC_JP_MS ? 24 : 0) << e;
    }
}

// Between UTF-8 and UTF-16 the loop takes runs of characters of the BMP at once; what it gives
// must be what the rule gives one character at a time over the whole text: the bytes, and the
// offence with its offset, line and column, at every place around the block ends.
class Utf16Runs : public harness::KernelTest {};

KOTOBANE_EVERY_KERNEL_SET(Utf16Runs);

// Writes no byte order mark; a caller that wants one puts it in front. Values below 0x10000 become
// one unit as they are, without a check for surrogates.
std::string utf16_of(const std::u32string& text, bool big) {
    std::string out;
    auto unit = [&](char32_t u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    for (char32_t c : text) {
        if (c < 0x10000) {
            unit(c);
        } else {
            // For U+1F600 the rest after 0x10000 is 0xF600. Its upper bits are 0x3D and its lower
            // ten 0x200, which gives the units D83D DE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string utf8_of(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        // Four bytes are the longest form of a character in UTF-8; write_utf8 returns how many of
        // them it used.
        std::uint8_t b[4];
        out.append(reinterpret_cast<char*>(b), unicode::write_utf8(c, b));
    }
    return out;
}

// The rule one character at a time over the whole text, and the offence's place.
Result by_the_rule(Encoding from, Encoding to, LineRule lines, const std::string& text) {
    Result r{STATUS_OK, {}, {}};
    // Kept across the whole loop, because what one character leaves behind, such as the character
    // set chosen by an escape sequence or the byte order, decides how the next is handled.
    unicode::CodecState rs, ws;
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint8_t out[3 * unicode::MAX_WRITTEN];
        // Each step is given all the rest of the source, so no character is ever split at the end
        // of a block here. That is what makes this result a measure for the conversion that works
        // in blocks.
        unicode::RuleStep step = unicode::stateful_character(
            from, to, in + at, text.size() - at, out, sizeof out, true, lines, &rs, &ws);
        if (step.result == unicode::RULE_OFFENCE) {
            r.status = STATUS_NOT_WELL_FORMED;
            r.verdict.offence = step.offence;
            // The place where the failing step began, as at has not been moved past it.
            r.verdict.offset = at;
            break;
        }
        // Appended before RULE_END is looked at, so that what the last step wrote is kept.
        r.bytes.append(reinterpret_cast<char*>(out), step.written);
        if (step.result == unicode::RULE_END) break;
        at += step.taken;
    }
    // The line ends before the offence, as LF characters.
    bool wide = family_of(from) == FAMILY_UTF16;
    std::uint64_t line = 1;
    std::size_t line_start = 0;
    // Goes through the source again, up to the offence only, and in whole units for UTF-16, so
    // that a 0A that is half of another unit's bytes is not looked at by itself.
    for (std::size_t k = 0; k < r.verdict.offset; k += wide ? 2 : 1) {
        // Takes LF in either byte order, since from alone does not tell the order of
        // ENCODING_UTF16. This relies on the texts holding no U+0A00, whose bytes are those of LF
        // in the other order; a character added to the test's chars must keep to that.
        bool lf =
            wide ? (text[k] == '\n' && text[k + 1] == 0) || (text[k] == 0 && text[k + 1] == '\n')
                 : text[k] == '\n';
        if (lf) {
            ++line;
            line_start = k + (wide ? 2 : 1);
        }
    }
    r.verdict.line = line;
    // Columns count source bytes from 1. In FF FE, then "a\nbc" in UTF-16LE, then a lone DC00, the
    // LF is at 4, the line starts at 6 and the offence is at 10, so the column is 5.
    r.verdict.column = r.verdict.offset - line_start + 1;
    return r;
}

// The LFs of ASCII runs count as lines in the sources that are not ASCII-compatible too.
TEST(MoreEncodings, AnOffenceAfterAsciiLinesHasItsLineAndColumn) {
    struct Case {
        Encoding from;
        std::string source;
        std::uint64_t offset, line, column;
    } cases[] = {
        {ENCODING_ISO_2022_JP, "ab\ncd\nef\x80\n", 8, 3, 3},
        {ENCODING_UTF16LE, le("ab\ncd\n") + std::string("\x00\xDC", 2), 12, 3, 1},
        {ENCODING_UTF16, "\xFF\xFE" + le("a\nbc") + std::string("\x00\xDC", 2), 10, 2, 5},
    };
    for (const Case& c : cases) {
        // The place is one in the source, so it must be the same whatever is done to the line ends
        // in the output.
        for (LineRule lines : {LINES_KEPT, LINES_TO_UNIX}) {
            Result r = convert_text(c.from, ENCODING_UTF8, c.source, lines);
            ASSERT_EQ(r.status, STATUS_NOT_WELL_FORMED) << c.from;
            EXPECT_EQ(r.verdict.offset, c.offset) << c.from;
            EXPECT_EQ(r.verdict.line, c.line) << c.from << " lines " << lines;
            EXPECT_EQ(r.verdict.column, c.column) << c.from << " lines " << lines;
        }
    }
}

// Builds random texts of chosen sizes, adds each broken ending in turn, and converts them in seven
// directions. The expected result comes from by_the_rule and is not written down here, so a new
// character or ending needs no expectation of its own.
TEST_P(Utf16Runs, GiveWhatTheRuleGivesAroundTheBlockEnds) {
    // ASCII, line ends, two and three bytes (the edges of the surrogates and of a mark in the
    // middle among them), four bytes.
    const char32_t chars[] = {U'a',      U'\n',     U'\u00E9',    U'\u07FF', U'\u0800',
                              U'\u3042', U'\u65E5', U'\uD7FF',    U'\uE000', U'\uFEFF',
                              U'\uFFFD', U'\uFFFF', U'\U0001F600'};
    // Endings put after a good text, one for each form of the source. An empty one leaves the
    // source well-formed in that direction. The single bytes 42 and 30 are half a unit, so the
    // UTF-16 text ends in the middle of one.
    struct Bad {
        std::string utf8, le, be;
    } bads[] = {
        {"", "", ""},
        {"\xED\xA0\x80", std::string("\x00\xDC", 2), std::string("\xDC\x00", 2)},
        {"\xE0\x9F\xBF",
         std::string("\x00\xD8"
                     "a\x00",
                     4),
         std::string("\xD8\x00\x00"
                     "a",
                     4)},
        {"\xE3\x81", std::string("\x00\xD8", 2), std::string("\xD8\x00", 2)},
        {"\xE3\x81"
         "a",
         "\x42", "\x30"},
        {"\xC0\xAF", "", ""},
        {"\x80", "", ""},
    };
    // A fixed seed, so that a failing text comes again on the next run with the same library.
    std::mt19937 rng(27);
    // Both bounds are included, hence the size less one.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(chars)) - 1);
    std::vector<std::size_t> sizes = {1, 7, 100};
    // Sizes are in characters: a third of the buffer for characters of three bytes in UTF-8, half
    // of it for units of UTF-16, each from two below to one above. The characters are mixed, so
    // the length in bytes only comes near the block's end and differs from text to text.
    for (std::size_t end : {STREAM_BUFFER_SIZE, 2 * STREAM_BUFFER_SIZE}) {
        for (std::size_t d = 0; d < 4; ++d) sizes.push_back(end / 3 - 2 + d);
        for (std::size_t d = 0; d < 4; ++d) sizes.push_back(end / 2 - 2 + d);
    }
    for (std::size_t size : sizes) {
        std::u32string text = U"a";  // a mark at the start of UTF-8 is none of its text
        while (text.size() < size) text += chars[pick(rng)];
        for (const Bad& bad : bads) {
            // Each line rule in turn, not every one with each.
            static const LineRule RULES[] = {LINES_KEPT, LINES_TO_UNIX, LINES_TO_WINDOWS};
            // The row's index is added to the size: size 7 with row 1 gives 8 % 3 = 2,
            // LINES_TO_WINDOWS. Seven rows in a row of indices take each size through all three
            // rules. The subtraction needs bad to be a reference into bads; a copy would have no
            // index.
            LineRule lines = RULES[(size + static_cast<std::size_t>(&bad - bads)) % 3];
            {
                // ENCODING_UTF16 is given once with a little-endian mark and once as big-endian
                // without any. In the second the leading 'a' of the text also keeps a random
                // U+FEFF from standing first, where it would be read as a mark.
                struct Direction {
                    Encoding from, to;
                    std::string source;
                } directions[] = {
                    {ENCODING_UTF8, ENCODING_UTF16, utf8_of(text) + bad.utf8},
                    {ENCODING_UTF8, ENCODING_UTF16LE, utf8_of(text) + bad.utf8},
                    {ENCODING_UTF8, ENCODING_UTF16BE, utf8_of(text) + bad.utf8},
                    {ENCODING_UTF16, ENCODING_UTF8, "\xFF\xFE" + utf16_of(text, false) + bad.le},
                    {ENCODING_UTF16, ENCODING_UTF8, utf16_of(text, true) + bad.be},
                    {ENCODING_UTF16LE, ENCODING_UTF8, utf16_of(text, false) + bad.le},
                    {ENCODING_UTF16BE, ENCODING_UTF8, utf16_of(text, true) + bad.be},
                };
                for (const Direction& d : directions) {
                    Result want = by_the_rule(d.from, d.to, lines, d.source);
                    Result got = convert_text(d.from, d.to, d.source, lines);
                    std::string what = std::to_string(d.from) + " to " + std::to_string(d.to) +
                                       ", lines " + std::to_string(lines) + ", " +
                                       std::to_string(d.source.size()) + " bytes";
                    ASSERT_EQ(got.status, want.status) << what;
                    if (want.status == STATUS_OK) {
                        // Only for the message: the index of the first byte that differs, or the
                        // shorter length if one result is the beginning of the other.
                        std::size_t first = 0;
                        while (first < got.bytes.size() && first < want.bytes.size() &&
                               got.bytes[first] == want.bytes[first]) {
                            ++first;
                        }
                        // ASSERT_TRUE on the comparison, not ASSERT_EQ, which would print both
                        // texts in full when they differ.
                        ASSERT_TRUE(got.bytes == want.bytes)
                            << what << ": " << got.bytes.size() << " bytes written, "
                            << want.bytes.size() << " by the rule, the first difference at "
                            << first;
                    } else {
                        // The bytes written before the offence are not compared, only what it is
                        // and where it stands.
                        EXPECT_EQ(got.verdict.offence, want.verdict.offence) << what;
                        EXPECT_EQ(got.verdict.offset, want.verdict.offset) << what;
                        EXPECT_EQ(got.verdict.line, want.verdict.line) << what;
                        // The last of the four is an ASSERT, so a wrong column ends the test
                        // there, after the other three have been reported.
                        ASSERT_EQ(got.verdict.column, want.verdict.column) << what;
                    }
                }
            }
        }
    }
}

}  // namespace
