// The pairs through Unicode, through real files: every direction on every kernel set against
// the character rule taken one character after the other over the whole file in memory
// (reference::through_unicode), with characters, malformed bytes, characters that the target
// lacks and line ends placed at every offset around the ends of the streams' blocks; UTF-8's
// offences of every kind there; the byte order mark; the six cells; code page 932's codes
// that name one character twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/unicode_rules.h"
#include "harness.h"
#include "kernel_case.h"
#include "reference.h"
#include "stream/text_stream.h"

// Found by GoogleTest's printer through the argument's namespace.
static void PrintTo(const Verdict& v, std::ostream* out) {
    *out << "{offence " << v.offence << ", offset " << v.offset << ", line " << v.line
         << ", column " << v.column << ", bytes";
    for (int k = 0; k < v.byte_count && k < 4; ++k) *out << " " << static_cast<int>(v.bytes[k]);
    *out << ", U+" << std::hex << static_cast<unsigned>(v.code_point) << std::dec << ", source "
         << v.source << ", target " << v.target << "}";
}

namespace {

constexpr std::size_t BLOCK = STREAM_BUFFER_SIZE;

template <std::size_t N>
std::string bytes_of(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

const char* const ENCODING_NAMES[] = {"Shift_JIS", "EUC-JP", "CP932", "UTF-8"};
const char* const LINE_NAMES[] = {"kept", "to Windows", "to Unix"};

std::string name_of(const Conversion& c) {
    return std::string(ENCODING_NAMES[c.from]) + " to " + ENCODING_NAMES[c.to] + ", lines " +
           LINE_NAMES[c.lines] + (c.bom ? ", BOM" : "");
}

// Every direction through Unicode, the same encoding on both sides included.
std::vector<Conversion> table_directions() {
    std::vector<Conversion> all;
    for (int from = 0; from < ENCODING_COUNT; ++from) {
        for (int to = 0; to < ENCODING_COUNT; ++to) {
            Conversion c;
            c.from = static_cast<Encoding>(from);
            c.to = static_cast<Encoding>(to);
            c.verification = VERIFY_STRICT;
            // The encodings with kernels; the others have tests of their own.
            if (!is_arithmetic_pair(c.from, c.to) && has_kernels(c.from, c.to)) all.push_back(c);
        }
    }
    return all;
}

// Characters of each encoding: well-formed ones of every length and kind, and what is wrong
// in it: bytes that begin nothing, second bytes that do not belong, unassigned codes, a
// character cut short, and characters that some target lacks.
const std::vector<std::string>& characters_of(Encoding e) {
    static const std::vector<std::string> sjis = {
        "a",        "\r\n",     "\n",       "\r",       "\x1A",     "\xB1",     "\xDF",
        "\x82\xA0", "\x88\x9F", "\xEA\xA4", "\x81\x60", "\x81\x5C", "\x81\xCA", "\x81\xAD",
        "\x80",     "\xA0",     "\xF0\x40", "\x81\x7F", "\x81",     "\x87\x40", "\xFD"};
    static const std::vector<std::string> cp932 = {
        "a",        "\r\n",     "\n",       "\r",       "\x1A",     "\xB1",
        "\x82\xA0", "\x88\x9F", "\x81\x60", "\x87\x40", "\x87\x90", "\xED\x40",
        "\xFA\x40", "\xFA\x54", "\xF0\x40", "\xF9\xFC", "\xFC\x4B", "\xFC\x4C",
        "\x85\x40", "\x80",     "\xA0",     "\xFD",     "\x81\x20", "\x81"};
    static const std::vector<std::string> euc = {"a",
                                                 "\r\n",
                                                 "\n",
                                                 "\r",
                                                 "\x1A",
                                                 "\x8E\xB1",
                                                 "\xA4\xA2",
                                                 "\xB0\xA1",
                                                 "\xA1\xC1",
                                                 "\xA2\xCC",
                                                 "\x8F\xB0\xA1",
                                                 "\x8F\xA2\xB7",
                                                 "\x8F\xA2\xAF",
                                                 "\xA9\xA1",
                                                 "\x8E\xE0",
                                                 "\xA1\x41",
                                                 "\x80",
                                                 "\xFF",
                                                 "\x8F\xA1",
                                                 "\xA4"};
    static const std::vector<std::string> utf8 = {"a",
                                                  "\r\n",
                                                  "\n",
                                                  "\r",
                                                  "\x1A",
                                                  "\xC2\xA9",
                                                  "\xC2\xA2",
                                                  "\xE3\x81\x82",
                                                  "\xEF\xBD\x9E",
                                                  "\xE3\x80\x9C",
                                                  "\xEF\xBD\xB1",
                                                  "\xE9\xAB\x99",
                                                  "\xE2\x91\xA0",
                                                  "\xEE\x80\x80",
                                                  "\xF0\x9F\x98\x80",
                                                  "\xEF\xBB\xBF",
                                                  "\xC0\x80",
                                                  "\xE0\x80\x80",
                                                  "\xED\xA0\x80",
                                                  "\xF4\x90\x80\x80",
                                                  "\xE3\x81",
                                                  "\x80",
                                                  "\xF8",
                                                  "\xE3\x41\x82"};
    switch (e) {
        case ENCODING_SHIFT_JIS:
            return sjis;
        case ENCODING_CP932:
            return cp932;
        case ENCODING_EUC_JP:
            return euc;
        default:
            break;
    }
    return utf8;
}

// Plain characters of each encoding that every target has: ASCII, kana and kanji.
std::string plain_text(std::mt19937& rng, Encoding e, std::size_t size) {
    static const char* const sjis[] = {"a",        "b",        " ",        "\n",       "\x82\xA0",
                                       "\x93\xFA", "\x96\x7B", "\x8C\xEA", "\x83\x4A", "\xB1"};
    static const char* const euc[] = {"a",        "b",        " ",        "\n",       "\xA4\xA2",
                                      "\xC6\xFC", "\xCB\xDC", "\xB8\xEC", "\xA5\xAB", "\x8E\xB1"};
    static const char* const utf8[] = {"a",
                                       "b",
                                       " ",
                                       "\n",
                                       "\xE3\x81\x82",
                                       "\xE6\x97\xA5",
                                       "\xE6\x9C\xAC",
                                       "\xE8\xAA\x9E",
                                       "\xE3\x82\xAB",
                                       "\xEF\xBD\xB1"};
    const char* const* pick = e == ENCODING_EUC_JP ? euc : e == ENCODING_UTF8 ? utf8 : sjis;
    std::uniform_int_distribution<int> any(0, 9);
    std::string text;
    while (text.size() < size) text += pick[any(rng)];
    return text;
}

class UnicodeCodec : public harness::KernelTest {
  protected:
    harness::TempDir dir;
    std::string source = dir / "source";
    std::string target = dir / "target";

    // The text converted strictly and judged only gives what the model gives: the status,
    // the verdict, and with STATUS_OK the bytes. The source is never changed.
    void expect_as_model(Conversion c, const std::string& text, const std::string& what) {
        Verdict want;
        reference::Outcome model = reference::through_unicode(c, text, &want);
        std::filesystem::remove(source);
        harness::write_file(source, text);
        std::filesystem::remove(target);
        Verdict got;
        c.verification = VERIFY_STRICT;
        ConversionStatus status = convert(c, source.c_str(), target.c_str(), {}, &got);
        EXPECT_EQ(status, model.status) << what << ": " << name_of(c);
        EXPECT_EQ(got, want) << what << ": " << name_of(c);
        if (model.status == STATUS_OK) {
            EXPECT_TRUE(harness::read_file(target) == model.bytes)
                << what << ": " << name_of(c) << ", " << harness::read_file(target).size()
                << " bytes written, the model " << model.bytes.size();
        }
        c.verification = VERIFY_ONLY;
        EXPECT_EQ(convert(c, source.c_str(), nullptr, {}, &got), model.status)
            << what << ", judged only: " << name_of(c);
        EXPECT_EQ(got, want) << what << ", judged only: " << name_of(c);
    }
};

KOTOBANE_EVERY_KERNEL_SET(UnicodeCodec);

// A text whose block ends fall inside random characters: plain text up to a window around
// the end, random characters of the encoding there, then `pattern` at `at` and plain text.
std::string around(std::mt19937& rng, Encoding e, std::size_t at, const std::string& pattern) {
    constexpr std::size_t WINDOW = 64;
    std::string text(at > WINDOW ? at - WINDOW : 0, 'x');
    text += plain_text(rng, e, at - text.size());
    text.resize(at, 'y');  // a character cut by the resize becomes ASCII
    for (std::size_t k = at > WINDOW ? at - WINDOW : 0; k < at; ++k) {
        if (static_cast<std::uint8_t>(text[k]) < 0x80) continue;
        text[k] = 'z';  // no half of a character before the pattern
    }
    return text + pattern + plain_text(rng, e, 40);
}

TEST_P(UnicodeCodec, EveryDirectionAsTheRuleSaysAroundTheBlockEnds) {
    std::mt19937 rng(932);
    for (Conversion c : table_directions()) {
        for (int offset = -5; offset <= 3; ++offset) {
            // Each character once at each offset, in a text of plain characters around it;
            // those that a line rule looks at under every line rule.
            for (const std::string& character : characters_of(c.from)) {
                bool line_byte = character[0] == '\r' || character[0] == '\x1A';
                for (LineRule lines : {LINES_KEPT, LINES_TO_WINDOWS, LINES_TO_UNIX}) {
                    if (lines != LINES_KEPT && !line_byte) continue;
                    c.lines = lines;
                    std::string text = around(rng, c.from, BLOCK + offset, character);
                    expect_as_model(c, text,
                                    "at " + std::to_string(offset) + " " + harness::hex(character));
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// Random mixes of every character, short and across the block ends, the output's included:
// the characters that change length move the ends of the room against those of the input.
TEST_P(UnicodeCodec, RandomMixesAsTheRuleSays) {
    std::mt19937 rng(2026);
    for (Conversion c : table_directions()) {
        const std::vector<std::string>& characters = characters_of(c.from);
        std::uniform_int_distribution<std::size_t> pick(0, characters.size() - 1);
        std::uniform_int_distribution<int> lines(0, 2);
        for (int round = 0; round < 12; ++round) {
            c.lines = static_cast<LineRule>(lines(rng));
            c.bom = round % 3 == 0;
            std::size_t size = round < 6 ? static_cast<std::size_t>(round) * 7 : 2 * BLOCK + 100;
            std::string text = plain_text(rng, c.from, size > 60 ? size - 60 : 0);
            while (text.size() < size) text += characters[pick(rng)];
            expect_as_model(c, text, "random round " + std::to_string(round));
            // And the same with only well-formed characters before its last 30 bytes.
            std::string clean = plain_text(rng, c.from, size);
            clean += characters[pick(rng)];
            expect_as_model(c, clean, "clean round " + std::to_string(round));
            if (HasFailure()) return;
        }
    }
}

// UTF-8's offences, each of its kind, with the verdict that says what and where: the first
// byte of the sequence, at every offset around the first block end, after well-formed text.
TEST_P(UnicodeCodec, MalformedUtf8OfEveryKindAroundTheBlockEnds) {
    struct Kind {
        std::string bytes;
        Offence offence;
        int count;  // the bytes of the offending sequence that the verdict holds
    };
    const Kind kinds[] = {
        {bytes_of("\x80"), NOT_A_FIRST_BYTE, 1},  // a continuation alone
        {bytes_of("\xBFx"), NOT_A_FIRST_BYTE, 1},
        {bytes_of("\xF8\x88\x80\x80\x80"), NOT_A_FIRST_BYTE, 1},  // a five-byte form
        {bytes_of("\xFF"), NOT_A_FIRST_BYTE, 1},
        {bytes_of("\xC0\x80"), OVERLONG_FORM, 2},  // U+0000 in two bytes
        {bytes_of("\xC1\xBF"), OVERLONG_FORM, 2},
        {bytes_of("\xE0\x9F\xBF"), OVERLONG_FORM, 3},       // U+07FF in three
        {bytes_of("\xF0\x8F\xBF\xBF"), OVERLONG_FORM, 4},   // U+FFFF in four
        {bytes_of("\xED\xA0\x80"), SURROGATE, 3},           // U+D800
        {bytes_of("\xED\xBF\xBF"), SURROGATE, 3},           // U+DFFF
        {bytes_of("\xF4\x90\x80\x80"), BEYOND_UNICODE, 4},  // U+110000
        {bytes_of("\xF7\xBF\xBF\xBF"), BEYOND_UNICODE, 4},
        {bytes_of("\xC3x"), BAD_CONTINUATION, 2},
        {bytes_of("\xE3\x81x"), BAD_CONTINUATION, 3},
        {bytes_of("\xE3\xE3\x81\x82"), BAD_CONTINUATION, 2},
        {bytes_of("\xF0\x9F\x98\n"), BAD_CONTINUATION, 4},
        {bytes_of("\xE3\x81"), CUT_OFF_AT_END, 2},  // the last bytes of the file
        {bytes_of("\xF0\x9F\x98"), CUT_OFF_AT_END, 3},
        {bytes_of("\xC3"), CUT_OFF_AT_END, 1},
    };
    std::mt19937 rng(8);
    for (const Kind& kind : kinds) {
        for (int offset = -5; offset <= 3; ++offset) {
            std::size_t at = BLOCK + offset;
            std::string text = plain_text(rng, ENCODING_UTF8, at + 8);
            text.resize(at);
            // Well-formed up to `at`: cut back to the start of the character there.
            while (!text.empty() && (static_cast<std::uint8_t>(text.back()) & 0xC0) == 0x80) {
                text.pop_back();
            }
            if (!text.empty() && static_cast<std::uint8_t>(text.back()) >= 0xC0) text.pop_back();
            text.resize(at, 'q');
            text += kind.bytes;
            if (kind.offence != CUT_OFF_AT_END) text += plain_text(rng, ENCODING_UTF8, 50);
            for (Encoding to : {ENCODING_CP932, ENCODING_EUC_JP, ENCODING_UTF8}) {
                Conversion c{ENCODING_UTF8, to, LINES_KEPT, VERIFY_STRICT, false};
                harness::write_file(source, text);
                std::filesystem::remove(target);
                Verdict got;
                ASSERT_EQ(convert(c, source.c_str(), target.c_str(), {}, &got),
                          STATUS_NOT_WELL_FORMED)
                    << harness::hex(kind.bytes) << " at " << at;
                EXPECT_EQ(got.offence, kind.offence) << harness::hex(kind.bytes) << " at " << at;
                EXPECT_EQ(got.offset, at) << harness::hex(kind.bytes);
                EXPECT_EQ(got.byte_count, kind.count) << harness::hex(kind.bytes);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.bytes), got.byte_count),
                          kind.bytes.substr(0, static_cast<std::size_t>(kind.count)));
                EXPECT_EQ(got.source, ENCODING_UTF8);
                EXPECT_EQ(got.target, to);
                EXPECT_EQ(got.line, 1 + static_cast<std::uint64_t>(
                                            std::count(text.begin(), text.begin() + at, '\n')));
                Verdict model;
                reference::through_unicode(c, text, &model);
                EXPECT_EQ(got, model);
                if (HasFailure()) return;
            }
        }
    }
}

// CP932 reads every character that Shift_JIS reads, with the same bytes: a recognition reads
// CP932 only where the Shift_JIS reading fails. The two part only in the six cells' characters.
TEST(UnicodeRules, CodePage932ReadsAllThatShiftJisReads) {
    int six = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 257; ++b) {
            std::uint8_t code[2] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
            std::size_t n = b == 256 ? 1 : 2;
            unicode::Reading sjis = unicode::read_sjis(code, n);
            if (sjis.result != unicode::READ_DONE) continue;
            unicode::Reading cp932 = unicode::read_cp932(code, n);
            ASSERT_EQ(cp932.result, unicode::READ_DONE) << a << " " << b;
            ASSERT_EQ(cp932.length, sjis.length) << a << " " << b;
            if (cp932.character != sjis.character) ++six;
        }
    }
    EXPECT_EQ(six, 6) << "the six cells, each once";
}

class Conversions : public ::testing::Test {
  protected:
    harness::TempDir dir;
    std::string source = dir / "source";
    std::string target = dir / "target";

    // The status, the verdict and the bytes written of a conversion of `text`.
    ConversionStatus run(const Conversion& c, const std::string& text, std::string* written,
                         Verdict* verdict = nullptr) {
        std::filesystem::remove(source);
        std::filesystem::remove(target);
        harness::write_file(source, text);
        Verdict ignored;
        ConversionStatus status =
            convert(c, source.c_str(), target.c_str(), {}, verdict != nullptr ? verdict : &ignored);
        *written = harness::read_file(target);
        return status;
    }

    std::string converted(Encoding from, Encoding to, const std::string& text,
                          LineRule lines = LINES_KEPT, bool bom = false) {
        std::string written;
        Verdict v;
        EXPECT_EQ(run({from, to, lines, VERIFY_STRICT, bom}, text, &written, &v), STATUS_OK)
            << harness::hex(text) << ": offence " << v.offence << " at " << v.offset;
        return written;
    }
};

// A byte order mark read from UTF-8 is not a character of the text; one is written first when
// asked; the offsets still count the file's own bytes.
TEST_F(Conversions, ByteOrderMarkInAndOut) {
    const std::string BOM = bytes_of("\xEF\xBB\xBF");
    const std::string a_utf8 = bytes_of("\xE3\x81\x82x\n");  // あx
    EXPECT_EQ(harness::hex(converted(ENCODING_UTF8, ENCODING_CP932, BOM + a_utf8)),
              harness::hex(bytes_of("\x82\xA0x\n")));
    EXPECT_EQ(harness::hex(converted(ENCODING_UTF8, ENCODING_EUC_JP, BOM + a_utf8)),
              harness::hex(bytes_of("\xA4\xA2x\n")));
    EXPECT_EQ(harness::hex(converted(ENCODING_UTF8, ENCODING_UTF8, BOM + a_utf8)),
              harness::hex(a_utf8));
    EXPECT_EQ(harness::hex(converted(ENCODING_UTF8, ENCODING_UTF8, BOM + a_utf8, LINES_KEPT, true)),
              harness::hex(BOM + a_utf8));
    EXPECT_EQ(harness::hex(converted(ENCODING_CP932, ENCODING_UTF8, bytes_of("\x82\xA0x\n"),
                                     LINES_KEPT, true)),
              harness::hex(BOM + a_utf8));
    EXPECT_EQ(converted(ENCODING_CP932, ENCODING_UTF8, "", LINES_KEPT, true), BOM);
    EXPECT_EQ(converted(ENCODING_UTF8, ENCODING_CP932, BOM), "");
    // Only at the start: a BOM later is U+FEFF, which code page 932 has not.
    std::string written;
    Verdict v;
    EXPECT_EQ(run({ENCODING_UTF8, ENCODING_CP932, LINES_KEPT, VERIFY_STRICT, false}, "ab" + BOM,
                  &written, &v),
              STATUS_NOT_WELL_FORMED);
    EXPECT_EQ(v.offence, NO_FORM_IN_TARGET);
    EXPECT_EQ(v.offset, 2u);
    EXPECT_EQ(v.code_point, 0xFEFFu);
    // The offsets after a BOM count it: the offence at byte 3 + 1.
    EXPECT_EQ(run({ENCODING_UTF8, ENCODING_CP932, LINES_KEPT, VERIFY_STRICT, false}, BOM + "a\x80",
                  &written, &v),
              STATUS_NOT_WELL_FORMED);
    EXPECT_EQ(v.offence, NOT_A_FIRST_BYTE);
    EXPECT_EQ(v.offset, 4u);
    EXPECT_EQ(v.column, 5u);
    // Part of a BOM is no BOM.
    EXPECT_EQ(run({ENCODING_UTF8, ENCODING_CP932, LINES_KEPT, VERIFY_STRICT, false},
                  bytes_of("\xEF\xBB"), &written, &v),
              STATUS_NOT_WELL_FORMED);
    EXPECT_EQ(v.offence, CUT_OFF_AT_END);
    EXPECT_EQ(v.offset, 0u);
}

// The six cells where the JIS and Microsoft mappings part. Read from Shift_JIS and EUC-JP they
// are the JIS forms, from CP932 the Microsoft forms; written, both forms give the cell in
// every encoding, so that CP932 text reaches EUC-JP as the arithmetic puts it.
TEST_F(Conversions, TheSixCells) {
    struct Cell {
        std::string sjis;
        std::string euc;
        std::string jis_form;        // UTF-8
        std::string microsoft_form;  // UTF-8
    };
    const Cell cells[] = {
        {"\x81\x60", "\xA1\xC1", "\xE3\x80\x9C", "\xEF\xBD\x9E"},  // 〜 U+301C, ～ U+FF5E
        {"\x81\x61", "\xA1\xC2", "\xE2\x80\x96", "\xE2\x88\xA5"},  // ‖ U+2016, ∥ U+2225
        {"\x81\x7C", "\xA1\xDD", "\xE2\x88\x92", "\xEF\xBC\x8D"},  // − U+2212, － U+FF0D
        {"\x81\x91", "\xA1\xF1", "\xC2\xA2", "\xEF\xBF\xA0"},      // ¢ U+00A2, ￠ U+FFE0
        {"\x81\x92", "\xA1\xF2", "\xC2\xA3", "\xEF\xBF\xA1"},      // £ U+00A3, ￡ U+FFE1
        {"\x81\xCA", "\xA2\xCC", "\xC2\xAC", "\xEF\xBF\xA2"},      // ¬ U+00AC, ￢ U+FFE2
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(harness::hex(cell.sjis));
        EXPECT_EQ(converted(ENCODING_SHIFT_JIS, ENCODING_UTF8, cell.sjis), cell.jis_form);
        EXPECT_EQ(converted(ENCODING_EUC_JP, ENCODING_UTF8, cell.euc), cell.jis_form);
        EXPECT_EQ(converted(ENCODING_CP932, ENCODING_UTF8, cell.sjis), cell.microsoft_form);
        for (const std::string& form : {cell.jis_form, cell.microsoft_form}) {
            EXPECT_EQ(converted(ENCODING_UTF8, ENCODING_CP932, form), cell.sjis);
            EXPECT_EQ(converted(ENCODING_UTF8, ENCODING_SHIFT_JIS, form), cell.sjis);
            EXPECT_EQ(converted(ENCODING_UTF8, ENCODING_EUC_JP, form), cell.euc);
        }
        // CP932 to EUC-JP and back through Unicode is the arithmetic on these cells.
        EXPECT_EQ(converted(ENCODING_CP932, ENCODING_EUC_JP, cell.sjis), cell.euc);
        EXPECT_EQ(converted(ENCODING_EUC_JP, ENCODING_CP932, cell.euc), cell.sjis);
        EXPECT_EQ(converted(ENCODING_CP932, ENCODING_SHIFT_JIS, cell.sjis), cell.sjis);
        std::string seed;
        EXPECT_EQ(run({ENCODING_SHIFT_JIS, ENCODING_EUC_JP, LINES_KEPT, VERIFY_FORCE, false},
                      cell.sjis, &seed),
                  STATUS_OK);
        EXPECT_EQ(seed, cell.euc);
    }
}

// Code page 932's characters with two or three codes: each code reads as the character, and
// the character is written with one code of them, Microsoft's (the JIS row over NEC row 13,
// NEC row 13 over the IBM extensions, the IBM extensions over the NEC-selected ones).
TEST_F(Conversions, CodePage932DuplicatesReadAndWriteMicrosoftsCode) {
    struct Duplicate {
        std::vector<std::string> codes;
        std::string written;
    };
    const Duplicate duplicates[] = {
        {{"\x81\xE0", "\x87\x90"}, "\x81\xE0"},              // ≒
        {{"\x81\xE6", "\x87\x9A", "\xFA\x5B"}, "\x81\xE6"},  // ∵
        {{"\x81\xCA", "\xEE\xF9", "\xFA\x54"}, "\x81\xCA"},  // ￢
        {{"\x87\x54", "\xFA\x4A"}, "\x87\x54"},              // Ⅰ
        {{"\x87\x82", "\xFA\x59"}, "\x87\x82"},              // №
        {{"\xEE\xEF", "\xFA\x40"}, "\xFA\x40"},              // ⅰ
        {{"\xED\x40", "\xFA\x5C"}, "\xFA\x5C"},              // 纊
        {{"\xEE\xEC", "\xFC\x4B"}, "\xFC\x4B"},              // 黑
    };
    // Each after あ, which keeps the text from reading as EUC-JP too.
    const std::string a_sjis = bytes_of("\x82\xA0");
    const std::string a_utf8 = bytes_of("\xE3\x81\x82");
    for (const Duplicate& d : duplicates) {
        std::string first_utf8;
        for (const std::string& code : d.codes) {
            SCOPED_TRACE(harness::hex(code));
            std::string utf8 = converted(ENCODING_CP932, ENCODING_UTF8, a_sjis + code);
            if (first_utf8.empty()) first_utf8 = utf8;
            EXPECT_EQ(utf8, first_utf8) << "every code reads as the same character";
            EXPECT_EQ(harness::hex(converted(ENCODING_CP932, ENCODING_CP932, a_sjis + code)),
                      harness::hex(a_sjis + d.written));
        }
        EXPECT_EQ(harness::hex(converted(ENCODING_UTF8, ENCODING_CP932, first_utf8)),
                  harness::hex(a_sjis + d.written));
        EXPECT_EQ(first_utf8.substr(0, 3), a_utf8);
    }
    // 髙 and 﨑, the IBM extensions that the issue names, read and written; the user-defined
    // area's first and last codes.
    EXPECT_EQ(converted(ENCODING_CP932, ENCODING_UTF8, bytes_of("\x82\xA0\xFB\xFC\xFA\xB1")),
              bytes_of("\xE3\x81\x82\xE9\xAB\x99\xEF\xA8\x91"));
    EXPECT_EQ(converted(ENCODING_UTF8, ENCODING_CP932, bytes_of("\xE9\xAB\x99\xEF\xA8\x91")),
              bytes_of("\xFB\xFC\xFA\xB1"));
    EXPECT_EQ(converted(ENCODING_CP932, ENCODING_UTF8, bytes_of("\xF0\x40\xF9\xFC")),
              bytes_of("\xEE\x80\x80\xEE\x9D\x97"));
    EXPECT_EQ(converted(ENCODING_UTF8, ENCODING_CP932, bytes_of("\xEE\x80\x80\xEE\x9D\x97")),
              bytes_of("\xF0\x40\xF9\xFC"));
    // JIS X 0212's 丨 (U+4E28) has a CP932 form, the IBM one; JIS X 0212's 丂 has none.
    EXPECT_EQ(harness::hex(converted(ENCODING_EUC_JP, ENCODING_CP932, bytes_of("\x8F\xB0\xA9"))),
              harness::hex(bytes_of("\xFA\x68")));
    std::string written;
    Verdict v;
    EXPECT_EQ(run({ENCODING_EUC_JP, ENCODING_CP932, LINES_KEPT, VERIFY_STRICT, false},
                  bytes_of("ab\n\x8F\xB0\xA1"), &written, &v),
              STATUS_NOT_WELL_FORMED);
    EXPECT_EQ(v.offence, NO_FORM_IN_TARGET);
    EXPECT_EQ(v.offset, 3u);
    EXPECT_EQ(v.line, 2u);
    EXPECT_EQ(v.column, 1u);
    EXPECT_EQ(v.code_point, 0x4E02u);
    EXPECT_EQ(v.byte_count, 3);
    EXPECT_EQ(v.target, ENCODING_CP932);
}

// No substitute character, ever: an emoji has no Shift_JIS form, and the file is left.
TEST_F(Conversions, ACharacterTheTargetLacksIsAnOffence) {
    std::string written;
    Verdict v;
    EXPECT_EQ(run({ENCODING_UTF8, ENCODING_SHIFT_JIS, LINES_TO_WINDOWS, VERIFY_STRICT, false},
                  bytes_of("ok\n\xE3\x81\x82\xF0\x9F\x98\x80\n"), &written, &v),
              STATUS_NOT_WELL_FORMED);
    EXPECT_EQ(v.offence, NO_FORM_IN_TARGET);
    EXPECT_EQ(v.code_point, 0x1F600u);
    EXPECT_EQ(v.offset, 6u);
    EXPECT_EQ(v.line, 2u);
    EXPECT_EQ(v.column, 4u);
    EXPECT_EQ(v.byte_count, 4);
    EXPECT_EQ(v.source, ENCODING_UTF8);
    EXPECT_EQ(v.target, ENCODING_SHIFT_JIS);
    // NEC row 13 and the user-defined area have no EUC-JP or Shift_JIS form.
    for (Encoding to : {ENCODING_EUC_JP, ENCODING_SHIFT_JIS}) {
        for (const char* code : {"\x87\x40", "\xF0\x40", "\xFA\x40"}) {
            EXPECT_EQ(
                run({ENCODING_CP932, to, LINES_KEPT, VERIFY_STRICT, false}, code, &written, &v),
                STATUS_NOT_WELL_FORMED);
            EXPECT_EQ(v.offence, NO_FORM_IN_TARGET) << harness::hex(code);
        }
    }
}

// The line rules of /D and /U on the pairs through Unicode: LF written as CR LF, CR LF read as
// LF and the text ended at a 0x1A, with the same offences as the arithmetic pair's --strict.
TEST_F(Conversions, LineRules) {
    EXPECT_EQ(converted(ENCODING_UTF8, ENCODING_CP932, "a\nb\n", LINES_TO_WINDOWS), "a\r\nb\r\n");
    EXPECT_EQ(converted(ENCODING_CP932, ENCODING_UTF8, "a\r\nb\r\r\nc\r", LINES_TO_UNIX),
              "a\nb\r\nc\r");
    EXPECT_EQ(converted(ENCODING_CP932, ENCODING_UTF8, "a\r\n\x1A", LINES_TO_UNIX), "a\n");
    EXPECT_EQ(converted(ENCODING_CP932, ENCODING_UTF8, "a\r\n\x1A", LINES_KEPT), "a\r\n\x1A");
    std::string written;
    Verdict v;
    EXPECT_EQ(run({ENCODING_UTF8, ENCODING_CP932, LINES_TO_WINDOWS, VERIFY_STRICT, false},
                  "a\nb\r\n", &written, &v),
              STATUS_NOT_WELL_FORMED);
    EXPECT_EQ(v.offence, HAS_CR_LF);
    EXPECT_EQ(v.offset, 3u);
    EXPECT_EQ(v.line, 2u);
    EXPECT_EQ(run({ENCODING_CP932, ENCODING_UTF8, LINES_TO_UNIX, VERIFY_STRICT, false},
                  "a\r\n\x1A\r\n", &written, &v),
              STATUS_NOT_WELL_FORMED);
    EXPECT_EQ(v.offence, DATA_AFTER_END_MARK);
    EXPECT_EQ(v.offset, 3u);
    EXPECT_EQ(v.line, 2u);
    EXPECT_EQ(v.column, 1u);
    EXPECT_EQ(v.byte_count, 2);
}

// Text that is another encoding, given as Shift_JIS or CP932: UTF-8, and EUC-JP with its
// evidence; half-width katakana stays Shift_JIS.
TEST_F(Conversions, TextThatLooksLikeAnotherEncoding) {
    struct Case {
        Encoding from;
        std::string text;
        Offence offence;
        std::uint64_t offset;
    };
    const Case cases[] = {
        {ENCODING_CP932, bytes_of("\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\n"), LOOKS_LIKE_UTF8, 0},
        {ENCODING_SHIFT_JIS, bytes_of("a\xE6\x9D\xB1\n"), LOOKS_LIKE_UTF8, 1},
        {ENCODING_EUC_JP, bytes_of("\xE3\x81\x82\n"), LOOKS_LIKE_UTF8, 0},
        {ENCODING_CP932, bytes_of("\xA4\xB3\xA4\xCE"), LOOKS_LIKE_EUC, 0},       // この
        {ENCODING_CP932, bytes_of("\xB6\xBF\xB3\xBC\xC3\xDD"), WELL_FORMED, 0},  // ｶｿｳｼﾃﾝ
        {ENCODING_SHIFT_JIS, bytes_of("x\xB6\xBF\xB3\xBC\xC3\xDD\n"), WELL_FORMED, 0},
        {ENCODING_UTF8, bytes_of("\xE3\x81\x82"), WELL_FORMED, 0},
    };
    for (const Case& k : cases) {
        std::string written;
        Verdict v;
        ConversionStatus status =
            run({k.from, ENCODING_UTF8 == k.from ? ENCODING_CP932 : ENCODING_UTF8, LINES_KEPT,
                 VERIFY_STRICT, false},
                k.text, &written, &v);
        EXPECT_EQ(status, k.offence == WELL_FORMED ? STATUS_OK : STATUS_NOT_WELL_FORMED)
            << harness::hex(k.text);
        EXPECT_EQ(v.offence, k.offence) << harness::hex(k.text);
        EXPECT_EQ(v.offset, k.offset) << harness::hex(k.text);
    }
}

}  // namespace
