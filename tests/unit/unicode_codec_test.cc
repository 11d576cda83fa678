// The pairs through Unicode, through real files: every direction on every kernel set against
// the character rule taken one character after the other over the whole file in memory
// (reference::through_unicode), with characters, malformed bytes, characters that the target
// lacks and line ends placed at every offset around the ends of the streams' blocks; UTF-8's
// offences of every kind there; the byte order mark; the six cells; code page 932's codes
// that name one character twice.

#include <gtest/gtest.h>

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
            if (!is_arithmetic_pair(c.from, c.to)) all.push_back(c);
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
        case ENCODING_UTF8:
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

}  // namespace
