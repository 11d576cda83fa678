// The well-formedness check of the arithmetic pair's two directions, through real files: the rules
// at the edges of every range, the line, column and offset of the first offence, the ends of the
// streams' blocks and of the check's vector blocks, and the slow reference on random texts;
// each in memory, judged only and through the strict conversion, once per kernel set, with
// line ends translated and not.

#include "codec/wellformed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/kernels.h"
#include "harness.h"
#include "kernel_case.h"
#include "platform/file.h"
#include "reference.h"
#include "stream/text_stream.h"

// Found by GoogleTest's printer through the argument's namespace.
static void PrintTo(const Verdict& v, std::ostream* out) {
    *out << "{offence " << v.offence << ", offset " << v.offset << ", line " << v.line
         << ", column " << v.column << ", bytes";
    for (int k = 0; k < v.byte_count && k < 4; ++k) *out << " " << static_cast<int>(v.bytes[k]);
    *out << "}";
}

namespace {

constexpr std::size_t BLOCK = STREAM_BUFFER_SIZE;
constexpr std::size_t VECTOR_BLOCK = 64;  // the SSE2 check's block; the scalar path's word is 8

struct Kind {
    Encoding source;
    int translate;
};

const Kind EVERY_KIND[] = {
    {ENCODING_EUC_JP, 0}, {ENCODING_EUC_JP, 1}, {ENCODING_SHIFT_JIS, 0}, {ENCODING_SHIFT_JIS, 1}};

std::string name_of(const Kind& k) {
    return std::string(k.source == ENCODING_EUC_JP ? "/D" : "/U") + (k.translate ? "" : " /C");
}

template <std::size_t N>
std::string bytes_of(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

const std::uint8_t* data_of(const std::string& text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

Verdict verdict_at(const std::string& text, Offence offence, std::uint64_t offset, int count,
                   std::uint64_t line = 1, std::uint64_t column = 0) {
    Verdict v;
    v.offence = offence;
    v.offset = offset;
    v.line = line;
    v.column = column != 0 ? column : offset + 1;
    v.byte_count = count;
    for (int k = 0; k < count; ++k) {
        v.bytes[k] = static_cast<std::uint8_t>(text[offset + static_cast<std::size_t>(k)]);
    }
    return v;
}

// Well-formed text of exactly `size` bytes in the encoding: ASCII and line ends, two-byte
// characters from every part of their ranges, half-width katakana; no CR before LF in EUC-JP
// and no 0x1A in Shift_JIS, so that it stays well-formed with line ends translated. The
// Shift_JIS text has lead bytes of 0x81..0x9F, which EUC-JP never begins with.
std::string wellformed_text(std::mt19937& rng, Encoding source, std::size_t size) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E);
    std::uniform_int_distribution<int> euc(0xA1, 0xFE);
    std::uniform_int_distribution<int> kana(0xA1, 0xDF);
    std::uniform_int_distribution<int> lead(0x81, 0x9F + 16);  // 0xE0..0xEF above 0x9F
    std::uniform_int_distribution<int> trail(0x40, 0xFB);      // 0x7F and above: one more
    std::string text;
    while (text.size() < size) {
        int k = kind(rng);
        bool pair_fits = text.size() + 2 <= size;
        if (k == 1 && pair_fits && source == ENCODING_SHIFT_JIS) {
            text += "\r\n";
        } else if (k < 3 || !pair_fits) {
            text += static_cast<char>(k == 0 ? '\n' : ascii(rng));
        } else if (k == 3 && source == ENCODING_EUC_JP) {
            text += '\x8E';
            text += static_cast<char>(kana(rng));
        } else if (k == 3) {
            text += static_cast<char>(kana(rng));
        } else if (source == ENCODING_EUC_JP) {
            text += static_cast<char>(euc(rng));
            text += static_cast<char>(euc(rng));
        } else {
            int l = lead(rng);
            int t = trail(rng);
            text += static_cast<char>(l <= 0x9F ? l : l - 0xA0 + 0xE0);
            text += static_cast<char>(t < 0x7F ? t : t + 1);
        }
    }
    return text;
}

// The bytes around the edges of both encodings' ranges, and the line ends and the mark.
std::string awkward_byte(std::mt19937& rng) {
    static const unsigned char awkward[] = {0x0A, 0x0D, 0x1A, 0x3F, 0x40, 0x7E, 0x7F, 0x80, 0x81,
                                            0x8D, 0x8E, 0x8F, 0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xEF,
                                            0xF0, 0xFC, 0xFD, 0xFE, 0xFF, 0x00, 0x41, 0x0D};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof awkward - 1);
    return std::string(1, static_cast<char>(awkward[pick(rng)]));
}

// Dense in the interesting bytes: most checks end early on these.
std::string random_bytes(std::mt19937& rng, std::size_t size) {
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> any(0, 255);
    std::string text;
    while (text.size() < size)
        text += kind(rng) == 0 ? std::string(1, any(rng)) : awkward_byte(rng);
    return text;
}

// A well-formed text with a few awkward bytes put anywhere in it (or none), so that the first
// offence, if any, may lie deep in the file.
std::string spoiled_text(std::mt19937& rng, Encoding source, std::size_t size) {
    std::string text = wellformed_text(rng, source, size);
    std::uniform_int_distribution<int> count(0, 3);
    for (int k = count(rng); k > 0 && !text.empty(); --k) {
        std::uniform_int_distribution<std::size_t> at(0, text.size() - 1);
        text[at(rng)] = awkward_byte(rng)[0];
    }
    return text;
}

// Once per kernel set, which the checks and the conversions take.
class WellFormed : public harness::KernelTest {
  protected:
    harness::TempDir dir;
    std::string source = dir / "source";
    std::string target = dir / "target";

    // The verdict of a check shown the text in the pieces that `cuts` (offsets, rising) make.
    static Verdict in_pieces(const Kind& k, const std::string& text,
                             const std::vector<std::size_t>& cuts) {
        WellFormedCheck check(k.source, k.translate);
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            if (cut < at || cut > text.size()) continue;
            check.see(data_of(text) + at, cut - at);
            at = cut;
        }
        check.see(data_of(text) + at, text.size() - at);
        check.finish();
        return check.verdict();
    }

    // The verdict of the one entry, which names the source and the target.
    static Verdict converted(const Kind& k, Verdict v) {
        if (v.offence == WELL_FORMED) return Verdict{};
        v.source = k.source;
        v.target = k.source == ENCODING_EUC_JP ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
        return v;
    }

    static Conversion conversion_of(const Kind& k, Verification verification) {
        Conversion c;
        c.from = k.source;
        c.to = k.source == ENCODING_EUC_JP ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
        c.lines = k.translate == 0              ? LINES_KEPT
                  : k.source == ENCODING_EUC_JP ? LINES_TO_WINDOWS
                                                : LINES_TO_UNIX;
        c.verification = verification;
        return c;
    }

    // The text judged in memory (whole and in pieces), by the one entry judging only and
    // converting strictly, on the kernel set of the test, gives `want`; the strict conversion
    // writes what the plain one writes when the text is well-formed, and the source is never
    // changed.
    void expect_verdict(const Kind& k, const std::string& text, const Verdict& want,
                        const std::string& what, const std::vector<std::size_t>& cuts = {}) {
        SCOPED_TRACE(what + ", " + name_of(k) + ", size " + std::to_string(text.size()));
        harness::write_file(source, text);
        bool well_formed = want.offence == WELL_FORMED;
        ConversionStatus status_wanted = well_formed ? STATUS_OK : STATUS_NOT_WELL_FORMED;
        reference::Outcome plain;
        if (well_formed) {
            plain = k.source == ENCODING_EUC_JP ? reference::to_sjis(k.translate, text)
                                                : reference::to_euc(k.translate, text);
        }
        EXPECT_EQ(check_bytes(k.source, k.translate, data_of(text), text.size()), want);
        if (!cuts.empty()) {
            EXPECT_EQ(in_pieces(k, text, cuts), want) << "in pieces";
        }

        Verdict got;
        EXPECT_EQ(convert(conversion_of(k, VERIFY_ONLY), source.c_str(), nullptr, {}, &got),
                  status_wanted);
        EXPECT_EQ(got, converted(k, want)) << "judged only";

        std::filesystem::remove(target);
        EXPECT_EQ(
            convert(conversion_of(k, VERIFY_STRICT), source.c_str(), target.c_str(), {}, &got),
            status_wanted);
        EXPECT_EQ(got, converted(k, want)) << "strict conversion";
        if (well_formed) {
            EXPECT_TRUE(harness::read_file(target) == plain.bytes)
                << "a well-formed text converts as without the check";
        }
        EXPECT_TRUE(harness::read_file(source) == text) << "the source is never written";
    }

    void expect_as_reference(const Kind& k, const std::string& text, const std::string& what,
                             const std::vector<std::size_t>& cuts = {}) {
        expect_verdict(k, text, reference::judge(k.source, k.translate, text), what, cuts);
    }
};

KOTOBANE_EVERY_KERNEL_SET(WellFormed);

// ---- The rules, at the edges of every range ----

struct Rule {
    Encoding source;
    int translate;  // -1: both
    std::string text;
    Offence offence;
    std::uint64_t offset;
    int count;  // the bytes of the offending character
};

std::vector<Rule> rules() {
    const Encoding E = ENCODING_EUC_JP;
    const Encoding S = ENCODING_SHIFT_JIS;
    return {
        // EUC-JP: ASCII; JIS X 0208 pairs 0xA1..0xFE twice; 0x8E and 0xA1..0xDF.
        {E, -1, bytes_of("\x00\x7F"), WELL_FORMED, 0, 0},
        {E, -1, bytes_of("\xA1\xA1\xA1\xFE\xFE\xA1\xFE\xFE"), WELL_FORMED, 0, 0},
        {E, -1, bytes_of("\x8E\xA1\x8E\xDF"), WELL_FORMED, 0, 0},
        {E, -1, bytes_of("\x80\xA1"), NOT_A_FIRST_BYTE, 0, 1},
        {E, -1, bytes_of("\x8D\xA1"), NOT_A_FIRST_BYTE, 0, 1},
        {E, -1, bytes_of("a\x8F\xA1\xA1"), NOT_A_FIRST_BYTE, 1, 1},  // JIS X 0212
        {E, -1, bytes_of("\x90\xA1"), NOT_A_FIRST_BYTE, 0, 1},
        {E, -1, bytes_of("\xA0\xA1"), NOT_A_FIRST_BYTE, 0, 1},
        {E, -1, bytes_of("\xFF\xA1"), NOT_A_FIRST_BYTE, 0, 1},
        {E, -1, bytes_of("\x8E\xA0"), BAD_SECOND_BYTE, 0, 2},
        {E, -1, bytes_of("\x8E\xE0"), BAD_SECOND_BYTE, 0, 2},
        {E, -1, bytes_of("\x8E\x41"), BAD_SECOND_BYTE, 0, 2},
        {E, -1, bytes_of("\x8E\x8E\xB1"), BAD_SECOND_BYTE, 0, 2},
        {E, -1, bytes_of("\xA1\xA0"), BAD_SECOND_BYTE, 0, 2},
        {E, -1, bytes_of("\xA1\xFF"), BAD_SECOND_BYTE, 0, 2},
        {E, -1, bytes_of("\xB0\xA1\xA4\n"), BAD_SECOND_BYTE, 2, 2},
        {E, -1, bytes_of("\xA4\x8E\xB1"), BAD_SECOND_BYTE, 0, 2},
        {E, -1, bytes_of("a\xA4"), CUT_OFF_AT_END, 1, 1},
        {E, -1, bytes_of("\x8E"), CUT_OFF_AT_END, 0, 1},
        // EUC-JP with line ends translated: CR right before LF.
        {E, 1, bytes_of("\r\n"), HAS_CR_LF, 0, 2},
        {E, 0, bytes_of("\r\n"), WELL_FORMED, 0, 0},
        {E, 1, bytes_of("ab\r\r\n"), HAS_CR_LF, 3, 2},
        {E, 1, bytes_of("\r\rx\n\r\xA4\xA2\n\r"), WELL_FORMED, 0, 0},
        {E, -1, bytes_of("\x1A\x41"), WELL_FORMED, 0, 0},
        // Shift_JIS: ASCII; katakana 0xA1..0xDF; leads 0x81..0x9F 0xE0..0xEF, trails 0x40..0x7E
        // 0x80..0xFC.
        {S, -1, bytes_of("\x82\xA0\xA1\xDF\x00\x7F"), WELL_FORMED, 0, 0},
        {S, -1, bytes_of("\x81\x40\x81\x7E\x81\x80\x81\xFC\x9F\x40\xE0\x40\xEF\xFC"), WELL_FORMED,
         0, 0},
        {S, -1, bytes_of("\x80"), NOT_A_FIRST_BYTE, 0, 1},
        {S, -1, bytes_of("\x82\xA0\xA0"), NOT_A_FIRST_BYTE, 2, 1},
        {S, -1, bytes_of("\xF0\x40"), NOT_A_FIRST_BYTE, 0, 1},
        {S, -1, bytes_of("\xFC\x41"), NOT_A_FIRST_BYTE, 0, 1},
        // Not Shift_JIS, and an empty cell of EUC-JP (row 92): no encoding's, the offence stands.
        {S, -1, bytes_of("\xFC\xFC"), NOT_A_FIRST_BYTE, 0, 1},
        {S, -1, bytes_of("\xFD"), NOT_A_FIRST_BYTE, 0, 1},
        {S, -1, bytes_of("\xFF"), NOT_A_FIRST_BYTE, 0, 1},
        {S, -1, bytes_of("\x81\x3F"), BAD_SECOND_BYTE, 0, 2},
        {S, -1, bytes_of("\x81\x7F"), BAD_SECOND_BYTE, 0, 2},
        {S, -1, bytes_of("\x81\xFD"), BAD_SECOND_BYTE, 0, 2},
        {S, -1, bytes_of("\xEF\x0D\n"), BAD_SECOND_BYTE, 0, 2},
        {S, -1, bytes_of("\x82\xA0\x81"), CUT_OFF_AT_END, 2, 1},
        {S, -1, bytes_of("ab\xE0"), CUT_OFF_AT_END, 2, 1},
        // Shift_JIS with line ends translated: nothing after the first 0x1A.
        {S, -1, bytes_of("ab\r\n\x1A"), WELL_FORMED, 0, 0},
        {S, 1, bytes_of("\x1A\x62"), DATA_AFTER_END_MARK, 0, 2},
        {S, 0, bytes_of("\x1A\x62"), WELL_FORMED, 0, 0},
        {S, 1, bytes_of("a\x1A\x1A"), DATA_AFTER_END_MARK, 1, 2},
        {S, 1, bytes_of("\x81\x1A"), BAD_SECOND_BYTE, 0, 2},
        // Shift_JIS that is well-formed EUC-JP too, with a byte of 0x80 or above.
        {S, -1, bytes_of("\xA4\xA2"), LOOKS_LIKE_EUC, 0, 2},
        // Without the evidence of kana the Shift_JIS reading stands:
        // half-width katakana (ｶｿｳｼﾃﾝ reads as three kanji), a kanji of lead byte 0x8E or 0x8F
        // read as half-width katakana or JIS X 0212.
        {S, -1, bytes_of("\xB6\xBF\xB3\xBC\xC3\xDD"), WELL_FORMED, 0, 0},
        {S, -1, bytes_of("ab\x8E\xB1"), WELL_FORMED, 0, 0},
        {S, -1, bytes_of("a\x8F\xB0\xA1\xB0\xA1"), WELL_FORMED, 0, 0},
        {S, -1, bytes_of("\xA5\xAB\xA5\xBF"), LOOKS_LIKE_EUC, 0, 2},  // カタ
        // Kanji alone, of any row, are no evidence that the text is EUC-JP.
        {S, -1, bytes_of("a\xB0\xA1\xE0\xA1"), WELL_FORMED, 0, 0},  // rows 16 and 64
        {S, -1, bytes_of("\xB1\xA4\xB1"), WELL_FORMED, 0, 0},       // ｱ､ｱ: cut as EUC-JP
        {S, -1, bytes_of("\xE0\xA1\xB0\xA1"), WELL_FORMED, 0, 0},
        {S, 1, bytes_of("\xA4\xA2\x1A"), LOOKS_LIKE_EUC, 0, 2},
        // EUC-JP as it is written holds JIS X 0212 characters (0x8F and two bytes), which have
        // no Shift_JIS form but make the text no less EUC-JP.
        {S, -1, bytes_of("a\x8F\xB0\xA1\xA4\xA2"), LOOKS_LIKE_EUC, 1, 2},
        {S, -1, bytes_of("\x8F\xB0\x41"), WELL_FORMED, 0, 0},      // 0x41 ends no JIS X 0212
        {S, -1, bytes_of("\x8F\xB0"), WELL_FORMED, 0, 0},          // cut off as EUC-JP
        {S, -1, bytes_of("\xA4\xA2\x82\xA0"), WELL_FORMED, 0, 0},  // 0x82 begins no EUC-JP
        {S, -1, bytes_of("\xA4"), WELL_FORMED, 0, 0},              // EUC-JP cut off
        {S, -1, bytes_of("\xB0\xA1\xC6\xFC"), NOT_A_FIRST_BYTE, 3, 1},
        {S, -1, bytes_of("plain ASCII\r\n"), WELL_FORMED, 0, 0},
        // Well-formed UTF-8 with a character of two bytes or more: refused as Shift_JIS even
        // when the Shift_JIS reading is well-formed (東京都), and in place of the offence of
        // either reading.
        {S, -1, bytes_of("\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\n"), LOOKS_LIKE_UTF8, 0, 3},
        {S, -1, bytes_of("ab\xC2\xA9"), LOOKS_LIKE_UTF8, 2, 2},
        {S, -1, bytes_of("x\xF0\x9F\x98\x80"), LOOKS_LIKE_UTF8, 1, 4},
        {E, -1, bytes_of("\xE3\x81\x82"), LOOKS_LIKE_UTF8, 0, 3},
        {E, -1, bytes_of("\xC2\xA9"), WELL_FORMED, 0, 0},           // EUC-JP as well: it stands
        {E, -1, bytes_of("\xE3\x81"), BAD_SECOND_BYTE, 0, 2},       // UTF-8 cut off
        {S, -1, bytes_of("\xE0\x80\x80"), NOT_A_FIRST_BYTE, 2, 1},  // overlong: no UTF-8
        {S, -1, "", WELL_FORMED, 0, 0},
        {E, -1, "", WELL_FORMED, 0, 0},
    };
}

TEST_P(WellFormed, RulesAtTheEdgesOfEveryRange) {
    for (const Rule& rule : rules()) {
        for (int translate : {0, 1}) {
            if (rule.translate >= 0 && rule.translate != translate) continue;
            Kind k{rule.source, translate};
            Verdict want = rule.offence == WELL_FORMED
                               ? Verdict{}
                               : verdict_at(rule.text, rule.offence, rule.offset, rule.count);
            EXPECT_EQ(reference::judge(k.source, translate, rule.text), want)
                << "the reference, " << name_of(k) << " " << harness::hex(rule.text);
            expect_verdict(k, rule.text, want, "rule " + harness::hex(rule.text));
            if (HasFailure()) return;
        }
    }
}

// Every byte in the first place, and every byte after each first byte, against the reference.
TEST_P(WellFormed, EveryPairOfBytesAsTheReferenceSays) {
    for (const Kind& k : EVERY_KIND) {
        for (int first = 0; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                std::string text = {static_cast<char>(first), static_cast<char>(second)};
                ASSERT_EQ(check_bytes(k.source, k.translate, data_of(text), 2),
                          reference::judge(k.source, k.translate, text))
                    << name_of(k) << " "
                    << " " << harness::hex(text);
            }
        }
    }
}

// Every byte value put in every place of a text that spans three vector blocks, over it and
// between its bytes: in first place, in second place, at the ends of the blocks, in runs of
// pairs of either parity; in memory, on every check path.
TEST_P(WellFormed, EveryByteInEveryPlaceOfTheVectorBlocks) {
    std::mt19937 rng(3);
    std::string looks_like_euc;  // この語の亜: Shift_JIS that is EUC-JP as well
    while (looks_like_euc.size() < 3 * VECTOR_BLOCK) {
        looks_like_euc += bytes_of("\xA4\xB3\xA4\xCE\xB8\xEC\xA4\xCE\xB0\xA1\n");
    }
    for (const Kind& k : EVERY_KIND) {
        bool euc = k.source == ENCODING_EUC_JP;
        std::string pairs;  // with katakana too in EUC-JP, where the vector path tells them apart
        while (pairs.size() < 3 * VECTOR_BLOCK) pairs += euc ? "\xA4\xA2\x8E\xB1" : "\x82\xA0";
        const std::string bases[] = {pairs, wellformed_text(rng, k.source, 3 * VECTOR_BLOCK),
                                     looks_like_euc};
        for (const std::string& base : bases) {
            for (std::size_t at = 0; at < base.size(); ++at) {
                for (int value = 0; value < 256; ++value) {
                    std::string over = base;
                    over[at] = static_cast<char>(value);
                    std::string between = base;
                    between.insert(at, 1, static_cast<char>(value));
                    for (const std::string& text : {over, between}) {
                        Verdict want = reference::judge(k.source, k.translate, text);
                        ASSERT_EQ(check_bytes(k.source, k.translate, data_of(text), text.size()),
                                  want)
                            << name_of(k) << ", byte " << value << " at " << at << " of "
                            << harness::hex(text.substr(0, 16));
                    }
                }
            }
        }
    }
}

// ---- Where the offence stands ----

TEST_P(WellFormed, LineColumnAndOffsetCountTheFilesOwnBytes) {
    struct Place {
        Kind kind;
        std::string text;
        Offence offence;
        std::uint64_t offset, line, column;
        int count;
    };
    const Place places[] = {
        {{ENCODING_EUC_JP, 0},
         bytes_of("abc\ndef\n\xA4\xA2gh\x8F\xA1\xA1"),
         NOT_A_FIRST_BYTE,
         12,
         3,
         5,
         1},
        {{ENCODING_EUC_JP, 1}, bytes_of("x\n\ny\r\n"), HAS_CR_LF, 4, 3, 2, 2},
        {{ENCODING_EUC_JP, 0}, bytes_of("\r\n\r\n\xA4"), CUT_OFF_AT_END, 4, 3, 1, 1},
        {{ENCODING_EUC_JP, 0}, bytes_of("\n\n\n\xA4\n"), BAD_SECOND_BYTE, 3, 4, 1, 2},
        // Shift_JIS read with its CR LFs translated: still the file's own bytes.
        {{ENCODING_SHIFT_JIS, 1},
         bytes_of("ab\r\ncd\r\n\x82\xA0\x80"),
         NOT_A_FIRST_BYTE,
         10,
         3,
         3,
         1},
        {{ENCODING_SHIFT_JIS, 1}, bytes_of("a\r\nb\x1A\r\n"), DATA_AFTER_END_MARK, 4, 2, 2, 2},
        {{ENCODING_SHIFT_JIS, 0}, bytes_of("ab\ncd\r\n\xA4\xA2"), LOOKS_LIKE_EUC, 7, 3, 1, 2},
        {{ENCODING_SHIFT_JIS, 1}, bytes_of("\r\n\r\n\r\r\n\x81\x7F"), BAD_SECOND_BYTE, 7, 4, 1, 2},
    };
    for (const Place& p : places) {
        expect_verdict(p.kind, p.text,
                       verdict_at(p.text, p.offence, p.offset, p.count, p.line, p.column),
                       "place " + harness::hex(p.text));
    }
}

// Long lines and many of them, the offence deep in the file: the lines that the vector path
// counts in bulk.
TEST_P(WellFormed, LinesCountedAcrossManyBlocks) {
    std::mt19937 rng(12);
    for (const Kind& k : EVERY_KIND) {
        std::string text = wellformed_text(rng, k.source, 3 * BLOCK + 1000);
        // 0xFF put between two characters, deep in the third chunk.
        std::size_t at = 0;
        while (at < 2 * BLOCK + 517) {
            auto b = static_cast<std::uint8_t>(text[at]);
            bool pair = k.source == ENCODING_EUC_JP
                            ? b >= 0x80
                            : (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
            at += pair ? 2 : 1;
        }
        text.insert(at, "\xFF");
        std::uint64_t lines = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < at; ++i) {
            if (text[i] == '\n') {
                ++lines;
                line_start = i + 1;
            }
        }
        Verdict want = verdict_at(text, NOT_A_FIRST_BYTE, at, 1, lines, at - line_start + 1);
        ASSERT_EQ(reference::judge(k.source, k.translate, text), want);
        expect_verdict(k, text, want, "deep offence");

        // Nothing but line ends, more than a byte can count in every place of a block.
        std::string blank(3 * BLOCK + 5, '\n');
        blank += "ab\xFF";
        expect_verdict(k, blank,
                       verdict_at(blank, NOT_A_FIRST_BYTE, blank.size() - 1, 1, 3 * BLOCK + 6, 3),
                       "empty lines");
    }
}

// ---- The ends of the blocks ----

// Patterns placed so that their first byte falls at every offset around the end of a vector
// block, of the scalar word and of the streams' chunks: an offending byte as the last byte of
// a block, a pair split across two blocks, a CR at the end of a block before an LF, a 0x1A as
// the last byte of a chunk with and without bytes after it.
TEST_P(WellFormed, PatternsAtEveryOffsetAroundTheBlockEnds) {
    const std::vector<std::string> euc_patterns = {
        bytes_of("\x80"),     bytes_of("\xA4\xA2"),     bytes_of("\xA4\x41"), bytes_of("\x8E\xB1"),
        bytes_of("\x8E\xE0"), bytes_of("\x8F\xA1\xA1"), bytes_of("\r\n"),     bytes_of("\r\r\n"),
        bytes_of("\rx"),      bytes_of("\xA4"),         bytes_of("\xFF"),     bytes_of("\n\x80"),
    };
    const std::vector<std::string> sjis_patterns = {
        bytes_of("\x80"),     bytes_of("\x82\xA0"),     bytes_of("\x82\x7F"),
        bytes_of("\xB1"),     bytes_of("\xF0\x40"),     bytes_of("\x1A"),
        bytes_of("\x1A\x41"), bytes_of("\r\n\x80"),     bytes_of("\x82"),
        bytes_of("\x82\r\n"), bytes_of("\r\x1A"),       bytes_of("\r\n\x1A"),
        bytes_of("\xA0"),     bytes_of("\xEF\xFC\xFD"), bytes_of("\x1A\r\n\x41"),
    };
    std::mt19937 rng(64);
    const std::size_t ends[] = {VECTOR_BLOCK, 2 * VECTOR_BLOCK, BLOCK, 2 * BLOCK};
    for (const Kind& k : EVERY_KIND) {
        const auto& patterns = k.source == ENCODING_EUC_JP ? euc_patterns : sjis_patterns;
        for (std::size_t end : ends) {
            for (int offset = -3; offset <= 2; ++offset) {
                std::size_t at = end + offset;
                std::string before = wellformed_text(rng, k.source, at);
                std::string after = wellformed_text(rng, k.source, 70);
                for (const std::string& pattern : patterns) {
                    std::string text = before + pattern;
                    std::vector<std::size_t> cuts = {end, at + 1};
                    expect_as_reference(k, text, "pattern last at " + std::to_string(at), cuts);
                    expect_as_reference(k, text + after, "pattern at " + std::to_string(at), cuts);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// A 0x1A as the last byte of a chunk of a source read with its line ends translated: the
// stream reads the byte after it for the check, and the conversion stays the same.
TEST_P(WellFormed, EndMarkAsTheLastByteOfAChunk) {
    std::mt19937 rng(26);
    const Kind k{ENCODING_SHIFT_JIS, 1};
    std::string before = wellformed_text(rng, ENCODING_SHIFT_JIS, BLOCK - 1) + "\x1A";
    expect_verdict(k, before, Verdict{}, "mark last in the file");
    std::string after = before + "x";
    expect_verdict(k, after,
                   verdict_at(after, DATA_AFTER_END_MARK, BLOCK - 1, 2,
                              reference::judge(k.source, 1, after).line,
                              reference::judge(k.source, 1, after).column),
                   "one byte after the mark");
    std::string next_chunk = before + wellformed_text(rng, ENCODING_SHIFT_JIS, BLOCK);
    expect_as_reference(k, next_chunk, "a chunk after the mark");
}

// ---- Against the reference ----

TEST_P(WellFormed, RandomTextsAsTheReferenceSays) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<std::size_t> size(0, 2 * BLOCK + 200);
    std::uniform_int_distribution<std::size_t> small(0, 300);
    std::uniform_int_distribution<std::size_t> piece(1, 300);
    for (int round = 0; round < 12; ++round) {
        for (const Kind& k : EVERY_KIND) {
            std::size_t n = round % 3 == 0 ? small(rng) : size(rng);
            std::string text =
                round % 4 == 1 ? random_bytes(rng, n) : spoiled_text(rng, k.source, n);
            std::vector<std::size_t> cuts;
            for (std::size_t at = piece(rng); at < text.size(); at += piece(rng))
                cuts.push_back(at);
            expect_as_reference(k, text, "random round " + std::to_string(round), cuts);
            if (HasFailure()) return;
        }
    }
}

// Shift_JIS that is EUC-JP already: EUC-JP texts checked for /U, the reference deciding.
TEST_P(WellFormed, EucJpTextsCheckedAsShiftJis) {
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        std::string text = wellformed_text(rng, ENCODING_EUC_JP, round * 700 + 3);
        for (int translate : {0, 1})
            expect_as_reference({ENCODING_SHIFT_JIS, translate}, text, "EUC-JP");
    }
    // この語の亜: every byte a katakana or a lead and trail in Shift_JIS.
    std::string kanji = bytes_of("\xA4\xB3\xA4\xCE\xB8\xEC\xA4\xCE\xB0\xA1\n");
    std::string text;
    while (text.size() < 3 * BLOCK) text += kanji;
    expect_verdict({ENCODING_SHIFT_JIS, 1}, text, verdict_at(text, LOOKS_LIKE_EUC, 0, 2),
                   "EUC-JP kanji and kana");
}

// Without memory for buffers the streams read two bytes at a time: every CR LF and every
// 0x1A meets the end of a chunk.
TEST_P(WellFormed, TwoByteChunksWithoutBuffers) {
    struct Refused {
        Refused() { refuse_stream_buffers(true); }
        ~Refused() { refuse_stream_buffers(false); }
    } refused;
    std::mt19937 rng(2);
    for (int round = 0; round < 8; ++round) {
        for (const Kind& k : EVERY_KIND) {
            std::string text = spoiled_text(rng, k.source, 300 + round);
            if (round % 2 == 0) text.insert(text.size() / 2, "\r\n\x1A");
            expect_as_reference(k, text, "two-byte chunks, round " + std::to_string(round));
        }
    }
}

// ---- What is not a verdict ----

TEST_P(WellFormed, OpenAndReadFailuresAreNoVerdict) {
    std::string missing = dir / "missing";
    for (const Kind& k : EVERY_KIND) {
        Verdict v;
        EXPECT_EQ(convert(conversion_of(k, VERIFY_ONLY), missing.c_str(), nullptr, {}, &v),
                  STATUS_OPEN_SOURCE);
        EXPECT_EQ(convert(conversion_of(k, VERIFY_STRICT), missing.c_str(), target.c_str(), {}, &v),
                  STATUS_OPEN_SOURCE);
        // A directory opens on some platforms and then fails its first read; never judged.
        ConversionStatus status =
            convert(conversion_of(k, VERIFY_ONLY), dir.path().c_str(), nullptr, {}, &v);
        EXPECT_TRUE(status == STATUS_READ || status == STATUS_OPEN_SOURCE) << status;
        EXPECT_EQ(v, Verdict{});
    }
}

// The identity that the batch listed: any other file at the name is not read.
TEST_P(WellFormed, OnlyTheExpectedFileIsRead) {
    std::string other = dir / "other";
    harness::write_file(source, "\x80");
    harness::write_file(other, "\x80");
    platform::FileIdentity listed, elsewhere;
    ASSERT_EQ(platform::identity_at(source.c_str(), &listed), 0);
    ASSERT_EQ(platform::identity_at(other.c_str(), &elsewhere), 0);
    Verdict v;
    const Kind k{ENCODING_EUC_JP, 0};
    ConversionFiles as_listed{&listed, nullptr};
    ConversionFiles other_file{&elsewhere, nullptr};
    EXPECT_EQ(convert(conversion_of(k, VERIFY_ONLY), source.c_str(), nullptr, as_listed, &v),
              STATUS_NOT_WELL_FORMED);
    EXPECT_EQ(convert(conversion_of(k, VERIFY_ONLY), source.c_str(), nullptr, other_file, &v),
              STATUS_OPEN_SOURCE);
    EXPECT_EQ(
        convert(conversion_of(k, VERIFY_STRICT), source.c_str(), target.c_str(), other_file, &v),
        STATUS_OPEN_SOURCE);
}

// The strict conversion ends at the chunk that holds the first offence: the target holds less
// than the converted text would.
TEST_P(WellFormed, StrictConversionStopsAtTheFirstOffence) {
    std::mt19937 rng(5);
    std::string text = "ab\x8F" + wellformed_text(rng, ENCODING_EUC_JP, 6 * BLOCK);
    harness::write_file(source, text);
    Verdict v;
    const Kind k{ENCODING_EUC_JP, 0};
    EXPECT_EQ(convert(conversion_of(k, VERIFY_STRICT), source.c_str(), target.c_str(), {}, &v),
              STATUS_NOT_WELL_FORMED);
    EXPECT_EQ(v, converted(k, verdict_at(text, NOT_A_FIRST_BYTE, 2, 1)));
    EXPECT_LT(harness::read_file(target).size(), 2 * BLOCK);
}

}  // namespace
