// The one conversion entry and the recognition, through real files: the arithmetic pair behind
// convert gives what the reference model gives, with the same verdicts as the check; a
// recognition reads a file once and decide picks its encoding.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/wellformed.h"
#include "harness.h"
#include "kernel_case.h"
#include "reference.h"

namespace {

struct SeedCase {
    Encoding from;
    LineRule lines;
};

const SeedCase SEED_CASES[] = {
    {ENCODING_EUC_JP, LINES_KEPT},
    {ENCODING_EUC_JP, LINES_TO_WINDOWS},
    {ENCODING_SHIFT_JIS, LINES_KEPT},
    {ENCODING_SHIFT_JIS, LINES_TO_UNIX},
};

Encoding other_of(Encoding from) {
    return from == ENCODING_EUC_JP ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
}

class Convert : public ::testing::Test {
  protected:
    harness::TempDir dir;
    std::string source = dir / "source";
    std::string target = dir / "target";

    ConversionStatus run(const Conversion& c, Verdict* verdict) {
        std::filesystem::remove(target);
        return convert(c, source.c_str(), target.c_str(), {}, verdict);
    }
};

// Random bytes of every class: the arithmetic converts them all, as the model says; strictly,
// the verdict is the check's, and the bytes those of the plain conversion when well-formed.
TEST_F(Convert, SeedPairAsTheModelAndTheCheckSay) {
    std::mt19937 rng(18);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        std::size_t size = round < 20 ? static_cast<std::size_t>(round) : 3000 + round * 17;
        while (text.size() < size) {
            text += kind(rng) == 0 ? static_cast<char>(any(rng))
                                   : "a\xA4\xA2\x82\xA0\r\n"[any(rng) % 7];
        }
        harness::write_file(source, text);
        for (const SeedCase& k : SEED_CASES) {
            int translate = k.lines != LINES_KEPT;
            bool to_sjis = k.from == ENCODING_EUC_JP;
            reference::Outcome want =
                to_sjis ? reference::to_sjis(translate, text) : reference::to_euc(translate, text);
            Conversion c{k.from, other_of(k.from), k.lines, VERIFY_FORCE, false};
            Verdict verdict;
            ConversionStatus status = run(c, &verdict);
            EXPECT_EQ(status, want.status) << round;
            EXPECT_TRUE(harness::read_file(target) == want.bytes) << round;
            EXPECT_EQ(verdict, Verdict{});

            Verdict judged = reference::judge(k.from, translate, text);
            judged.source = judged.offence == WELL_FORMED ? ENCODING_SHIFT_JIS : k.from;
            judged.target = judged.offence == WELL_FORMED ? ENCODING_SHIFT_JIS : other_of(k.from);
            ConversionStatus wanted =
                judged.offence == WELL_FORMED ? STATUS_OK : STATUS_NOT_WELL_FORMED;
            for (Verification v : {VERIFY_STRICT, VERIFY_ONLY}) {
                c.verification = v;
                EXPECT_EQ(run(c, &verdict), wanted) << round << " " << v;
                EXPECT_EQ(verdict.offence, judged.offence) << round << " " << v;
                EXPECT_EQ(verdict.offset, judged.offset) << round << " " << v;
                EXPECT_TRUE(verdict == judged) << round << " " << v;
                if (v == VERIFY_STRICT && wanted == STATUS_OK) {
                    EXPECT_TRUE(harness::read_file(target) == want.bytes) << round;
                }
                if (v == VERIFY_ONLY) {
                    EXPECT_FALSE(std::filesystem::exists(target)) << "nothing is written";
                }
            }
        }
    }
}

TEST_F(Convert, MissingSourceIsNoVerdict) {
    Verdict verdict;
    for (Verification v : {VERIFY_NONE, VERIFY_STRICT, VERIFY_ONLY}) {
        Conversion c{ENCODING_EUC_JP, ENCODING_SHIFT_JIS, LINES_KEPT, v, false};
        EXPECT_EQ(convert(c, (dir / "missing").c_str(), target.c_str(), {}, &verdict),
                  STATUS_OPEN_SOURCE);
        EXPECT_EQ(verdict, Verdict{});
    }
}

}  // namespace

namespace {

class Recognise : public ::testing::Test {
  protected:
    harness::TempDir dir;
    std::string file = dir / "file";

    Recognition of(const std::string& text, LineRule lines = LINES_KEPT) {
        std::filesystem::remove(file);
        harness::write_file(file, text);
        Recognition r;
        EXPECT_EQ(recognise_file(file.c_str(), nullptr, lines, &r), STATUS_OK);
        return r;
    }
};

TEST_F(Recognise, AsciiEucJpAndShiftJis) {
    Recognition ascii = of("plain\r\n");
    EXPECT_TRUE(ascii.ascii_only);
    EXPECT_EQ(decide(ascii).kind, RECOGNISED_ASCII);

    Recognition euc = of("\xC6\xFC\xCB\xDC\xA4\xCE\n");  // 日本の
    EXPECT_FALSE(euc.ascii_only);
    EXPECT_TRUE(euc.well_formed & (1u << ENCODING_EUC_JP));
    EXPECT_EQ(decide(euc).kind, RECOGNISED_ONE);
    EXPECT_EQ(decide(euc).encoding, ENCODING_EUC_JP);

    Recognition sjis = of("\x93\xFA\x96\x7B\x82\xCC\n");  // 日本の
    EXPECT_EQ(decide(sjis).kind, RECOGNISED_ONE);
    EXPECT_EQ(decide(sjis).encoding, ENCODING_SHIFT_JIS);
    EXPECT_EQ(sjis.first_offence[ENCODING_EUC_JP].offence, NOT_A_FIRST_BYTE);
    EXPECT_EQ(sjis.first_offence[ENCODING_EUC_JP].source, ENCODING_EUC_JP);

    Recognition none = of("\xFF\xFF");
    EXPECT_EQ(decide(none).kind, RECOGNISED_NONE);
}

// A mixed tree's files, each judged once: what each is well-formed in, and the decision.
TEST_F(Recognise, EveryKindOfFile) {
    constexpr unsigned SJIS = 1u << ENCODING_SHIFT_JIS;
    constexpr unsigned EUC = 1u << ENCODING_EUC_JP;
    constexpr unsigned CP932 = 1u << ENCODING_CP932;
    constexpr unsigned UTF8 = 1u << ENCODING_UTF8;
    struct Case {
        const char* what;
        std::string text;
        unsigned well_formed;
        RecognisedKind kind;
        Encoding encoding;    // RECOGNISED_ONE
        unsigned candidates;  // RECOGNISED_SEVERAL
    };
    const Case cases[] = {
        {"empty", "", SJIS | EUC | CP932 | UTF8, RECOGNISED_ASCII, ENCODING_SHIFT_JIS, 0},
        {"ASCII", "int main() { return 0; }\n", SJIS | EUC | CP932 | UTF8, RECOGNISED_ASCII,
         ENCODING_SHIFT_JIS, 0},
        {"UTF-8", "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\n", SJIS | CP932 | UTF8, RECOGNISED_ONE,
         ENCODING_UTF8, 0},
        {"UTF-8 with a BOM", "\xEF\xBB\xBF\xE3\x81\x82\n", UTF8, RECOGNISED_ONE, ENCODING_UTF8, 0},
        {"a BOM alone", "\xEF\xBB\xBF", UTF8, RECOGNISED_ONE, ENCODING_UTF8, 0},
        {"EUC-JP", "\xC5\xEC\xB5\xFE\xA4\xCE\n", EUC, RECOGNISED_ONE, ENCODING_EUC_JP, 0},
        // あ and 丂: as Shift_JIS ､｢, a kanji and ｡, but EUC-JP's kana is the evidence.
        {"EUC-JP with JIS X 0212", "\xA4\xA2\x8F\xB0\xA1\n", SJIS | EUC | CP932, RECOGNISED_ONE,
         ENCODING_EUC_JP, 0},
        {"Shift_JIS", "\x93\x8C\x8B\x9E\x82\xCC\n", SJIS | CP932, RECOGNISED_ONE,
         ENCODING_SHIFT_JIS, 0},
        {"CP932, NEC row 13", "\x87\x40\x82\xA0\n", CP932, RECOGNISED_ONE, ENCODING_CP932, 0},
        {"CP932, IBM", "\xFB\xFC\x8D\xE8\n", CP932, RECOGNISED_ONE, ENCODING_CP932, 0},
        // ｶｿｳｼﾃﾝ reads as three kanji in EUC-JP, without the evidence of kana.
        {"half-width katakana", "\xB6\xBF\xB3\xBC\xC3\xDD\n", SJIS | EUC | CP932, RECOGNISED_ONE,
         ENCODING_SHIFT_JIS, 0},
        // この: EUC-JP's kana, as Shift_JIS ､ｳ､ﾎ.
        {"EUC-JP kana, Shift_JIS katakana", "\xA4\xB3\xA4\xCE\n", SJIS | EUC | CP932,
         RECOGNISED_ONE, ENCODING_EUC_JP, 0},
        // ¡ in UTF-8, a kanji in EUC-JP, ｢｡ in Shift_JIS, and a character of every other
        // reading: the candidates are the judgement's readings.
        {"ambiguous", "\xC2\xA1", SJIS | EUC | CP932 | UTF8, RECOGNISED_SEVERAL, ENCODING_SHIFT_JIS,
         (1u << READING_COUNT) - 1},
        // 東京 alone: kanji without kana may be Chinese or Korean as well.
        {"EUC-JP kanji alone", "\xC5\xEC\xB5\xFE\n", EUC, RECOGNISED_SEVERAL, ENCODING_SHIFT_JIS,
         (1u << READING_EUC_JP) | (1u << READING_EUC_KR) | (1u << READING_GBK) |
             (1u << READING_BIG5) | (1u << READING_CP1252)},
        // ISO-2022-JP and UTF-16, which the recognition has no reading of, by their marks.
        {"ISO-2022-JP", "\x1b$B$3$N\x1b(B\n", SJIS | EUC | CP932 | UTF8, RECOGNISED_ONE,
         ENCODING_ISO_2022_JP, 0},
        {"UTF-16 with a BOM",
         std::string("\xFF\xFE"
                     "a\0\n\0",
                     6),
         0, RECOGNISED_ONE, ENCODING_UTF16, 0},
        // UTF-32 is not converted.
        {"UTF-32 with a BOM",
         std::string("\xFF\xFE\0\0"
                     "a\0\0\0",
                     8),
         0, RECOGNISED_OTHER, ENCODING_SHIFT_JIS, 0},
        {"malformed", "ab\xFF\xFE\x80", 0, RECOGNISED_NONE, ENCODING_SHIFT_JIS, 0},
        {"an unassigned cell", "\x81\xAD", 0, RECOGNISED_NONE, ENCODING_SHIFT_JIS, 0},
    };
    for (const Case& k : cases) {
        Recognition r = of(k.text);
        EXPECT_EQ(r.well_formed, k.well_formed) << k.what;
        Recognised d = decide(r);
        EXPECT_EQ(d.kind, k.kind) << k.what;
        if (k.kind == RECOGNISED_ONE) {
            EXPECT_EQ(d.encoding, k.encoding) << k.what;
        }
        if (k.kind == RECOGNISED_SEVERAL) {
            EXPECT_EQ(d.candidates, k.candidates) << k.what;
        }
        for (int e = 0; e < ENCODING_COUNT; ++e) {
            if (ENCODINGS[e].recognition.kind == RECOGNITION_NONE_KIND) continue;
            bool offends = r.first_offence[e].offence != WELL_FORMED;
            EXPECT_EQ(offends, (k.well_formed & (1u << e)) == 0) << k.what << ", encoding " << e;
        }
    }
    // Where each reading first offends, as the conversion from it would say.
    Recognition mixed = of("ok\n\x82\xA0\xE3\x81\x82\n");
    const Verdict& as_utf8 = mixed.first_offence[ENCODING_UTF8];
    EXPECT_EQ(as_utf8.offence, NOT_A_FIRST_BYTE);  // 0x82 continues, but nothing began
    EXPECT_EQ(as_utf8.offset, 3u);
    EXPECT_EQ(as_utf8.line, 2u);
    EXPECT_EQ(as_utf8.column, 1u);
    EXPECT_EQ(as_utf8.source, ENCODING_UTF8);
    const Verdict& as_euc = mixed.first_offence[ENCODING_EUC_JP];
    EXPECT_EQ(as_euc.offence, NOT_A_FIRST_BYTE);
    EXPECT_EQ(as_euc.offset, 3u);
    // With the line rules of the conversion to come.
    Recognition crlf = of("\xE3\x81\x82\r\n", LINES_TO_WINDOWS);
    EXPECT_EQ(crlf.first_offence[ENCODING_UTF8].offence, HAS_CR_LF);
    EXPECT_EQ(decide(crlf).kind, RECOGNISED_NONE);
    Recognition mark = of("\x82\xA0\x1A\n", LINES_TO_UNIX);
    EXPECT_EQ(mark.first_offence[ENCODING_SHIFT_JIS].offence, DATA_AFTER_END_MARK);
    EXPECT_EQ(mark.first_offence[ENCODING_SHIFT_JIS].offset, 2u);
}

// A file converted to UTF-8 is recognised as UTF-8 when judged again: a second run over a
// tree changes nothing.
TEST_F(Recognise, WhatWasConvertedIsRecognisedAgain) {
    const std::string texts[] = {"\xC5\xEC\xB5\xFE\xA4\xCE\n", "\x93\x8C\x8B\x9E\x82\xCC\n",
                                 "\x87\x40\xB1\n"};
    for (const std::string& text : texts) {
        Recognised first = decide(of(text));
        ASSERT_EQ(first.kind, RECOGNISED_ONE) << harness::hex(text);
        std::string converted = dir / "converted";
        Conversion c{first.encoding, ENCODING_UTF8, LINES_KEPT, VERIFY_STRICT, false};
        ASSERT_EQ(convert(c, file.c_str(), converted.c_str(), {}, nullptr), STATUS_OK);
        Recognised again = decide(of(harness::read_file(converted)));
        EXPECT_EQ(again.kind, RECOGNISED_ONE) << harness::hex(text);
        EXPECT_EQ(again.encoding, ENCODING_UTF8) << harness::hex(text);
        std::filesystem::remove(converted);
    }
}

// The readings of a recognition once per kernel set, whose scans prove blocks of characters at
// once: texts of each encoding with a byte put in every place around the ends of the scans'
// blocks and of the streams' chunks, against the rule of each reading character by character.
class RecogniseKernel : public harness::KernelTest {
  protected:
    harness::TempDir dir;
    std::string file = dir / "file";
};

KOTOBANE_EVERY_KERNEL_SET(RecogniseKernel);

// Plain text of an encoding of exactly `size` bytes: ASCII, line ends, kana and kanji of the
// characters that the scans prove, and some that they leave to the rule.
std::string text_of(std::mt19937& rng, Encoding e, std::size_t size) {
    static const std::vector<std::string> sjis = {
        "a",        "\n",       " ",        "\x82\xA0", "\x83\x4A", "\x93\xFA", "\x8C\xEA", "\xB1",
        "\x81\x40", "\x82\x60", "\x98\x40", "\xEA\xA4", "\x88\x9F", "\x81\xB8", "\x84\x40"};
    static const std::vector<std::string> cp932 = {"\x87\x40", "\xFA\x40", "\xED\x40", "\xF0\x40"};
    static const std::vector<std::string> euc = {"a",        "\n",           " ",        "\xA4\xA2",
                                                 "\xA5\xAB", "\xC6\xFC",     "\xB8\xEC", "\x8E\xB1",
                                                 "\xA1\xA1", "\xA3\xC1",     "\xCF\xD3", "\xF4\xA6",
                                                 "\xB0\xA1", "\x8F\xB0\xA1", "\xA2\xA1"};
    static const std::vector<std::string> utf8 = {"a",
                                                  "\n",
                                                  " ",
                                                  "\xE3\x81\x82",
                                                  "\xE6\x97\xA5",
                                                  "\xC2\xA9",
                                                  "\xF0\x9F\x98\x80",
                                                  "\xEF\xBD\xB1",
                                                  "\xE0\xA0\x80",
                                                  "\xED\x9F\xBF",
                                                  "\xF4\x8F\xBF\xBF"};
    const std::vector<std::string>& pick = e == ENCODING_EUC_JP ? euc
                                           : e == ENCODING_UTF8 ? utf8
                                                                : sjis;
    std::uniform_int_distribution<std::size_t> any(0, pick.size() - 1);
    std::uniform_int_distribution<int> extension(0, 30);
    std::string text;
    while (text.size() < size) {
        if (e == ENCODING_CP932 && extension(rng) == 0) {
            text += cp932[static_cast<std::size_t>(extension(rng)) % cp932.size()];
        } else {
            text += pick[any(rng)];
        }
    }
    text.resize(size, 'z');
    return text;
}

TEST_P(RecogniseKernel, EveryReadingAsTheRuleSays) {
    std::mt19937 rng(64);
    static const unsigned char awkward[] = {
        0x00, 0x0A, 0x0D, 0x1A, 0x3F, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x8E, 0x8F, 0x9F, 0xA0,
        0xA1, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFC, 0xFD, 0xFE, 0xFF};
    const std::size_t ends[] = {64, 128, STREAM_BUFFER_SIZE};
    for (int e = 0; e < ENCODING_COUNT; ++e) {
        if (ENCODINGS[e].recognition.kind == RECOGNITION_NONE_KIND) continue;
        for (std::size_t end : ends) {
            for (int offset = -4; offset <= 3; ++offset) {
                std::size_t at = end + offset;
                std::string base = text_of(rng, static_cast<Encoding>(e), at + 200);
                for (unsigned char b : awkward) {
                    for (LineRule lines : {LINES_KEPT, LINES_TO_WINDOWS, LINES_TO_UNIX}) {
                        if (lines != LINES_KEPT && b != 0x0D && b != 0x1A) continue;
                        std::string text = base;
                        text[at] = static_cast<char>(b);
                        std::filesystem::remove(file);
                        harness::write_file(file, text);
                        Recognition r;
                        ASSERT_EQ(recognise_file(file.c_str(), nullptr, lines, &r), STATUS_OK);
                        for (int k = 0; k < ENCODING_COUNT; ++k) {
                            if (ENCODINGS[k].recognition.kind == RECOGNITION_NONE_KIND) continue;
                            Verdict want =
                                reference::first_offence(static_cast<Encoding>(k), lines, text);
                            EXPECT_EQ((r.well_formed >> k) & 1, want.offence == WELL_FORMED);
                            EXPECT_TRUE(r.first_offence[k] == want)
                                << "text of " << e << " read as " << k << ", byte " << int(b)
                                << " at " << at << ": offence " << r.first_offence[k].offence
                                << " at " << r.first_offence[k].offset << ", the rule's "
                                << want.offence << " at " << want.offset;
                        }
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

// Recognition and conversion in one reading give what the two in turn give: the recognition,
// the status, the verdict and the bytes; on texts whose first chunk says one thing and the rest
// another (a CP932 character, the evidence of EUC-JP, an offence, a character the target
// lacks, past the first chunk), and around the end of the ASCII before the first character of
// 0x80 or above.
TEST_P(RecogniseKernel, ConvertedAsRecognisedThenConverted) {
    const std::size_t CHUNK = STREAM_BUFFER_SIZE;
    auto repeat = [](const std::string& piece, std::size_t size) {
        std::string text;
        while (text.size() < size) text += piece;
        return text;
    };
    const std::string sjis_kana = repeat("\x82\xA0\x82\xA2 ab\n", 2 * CHUNK);     // あい
    const std::string euc_kana = repeat("\xA4\xA2\xA4\xA4 ab\n", 2 * CHUNK);      // あい
    const std::string utf8_kana = repeat("\xE3\x81\x82 ab\n", 2 * CHUNK);         // あ
    const std::string half_width = repeat("\xB6\xBF\xB3\xBC ab\n", CHUNK + 100);  // ｶｿｳｼ
    const std::string ascii = std::string(CHUNK + 37, 'x');
    const std::string texts[] = {
        "", "plain\n", ascii, ascii + "\x82\xA0", std::string(CHUNK - 1, 'y') + "\xA4\xA2\n",
        std::string(CHUNK, 'y') + "\xE3\x81\x82\n", sjis_kana,
        sjis_kana + "\x87\x40\n",  // CP932 past the first chunk
        sjis_kana + "\xF0\x40\n",  // its user-defined area
        sjis_kana + "\x87\x20",    // CP932's lead byte, no character
        // A stray byte, then the user-defined area.
        sjis_kana + "\x80\n" + sjis_kana.substr(0, 800) + "\xF0\x40\n",
        // A character cut by a chunk's end, then one of CP932 in the next chunk.
        sjis_kana.substr(0, 2 * CHUNK - 1) + "\x82\xA0\x87\x40\n",
        sjis_kana + "\x81\xAD",  // unassigned past the first chunk
        sjis_kana + "\x81",      // cut off at the end
        euc_kana,
        euc_kana + "\x8F\xB0\xA1\n",  // JIS X 0212: no CP932 form
        euc_kana + "\xFF",
        half_width,               // Shift_JIS: no evidence
        half_width + "\xA4\xA2",  // and the evidence after all
        utf8_kana, "\xEF\xBB\xBF" + utf8_kana,
        utf8_kana + "\xF0\x9F\x98\x80\n",  // an emoji: no form but in UTF-8
        utf8_kana + "\xC0\x80",
        "\xC2\xA1",  // ambiguous
    };
    std::string target = dir / "target";
    std::string again = dir / "again";
    for (const std::string& text : texts) {
        std::filesystem::remove(file);
        harness::write_file(file, text);
        for (Encoding to : {ENCODING_UTF8, ENCODING_CP932, ENCODING_EUC_JP, ENCODING_SHIFT_JIS}) {
            for (bool bom : {false, true}) {
                if (bom && to != ENCODING_UTF8) continue;
                SCOPED_TRACE("size " + std::to_string(text.size()) + ", " +
                             harness::hex(text.substr(text.size() > 8 ? text.size() - 8 : 0)) +
                             "to " + std::to_string(to));
                // The two in turn.
                Recognition want_r;
                ASSERT_EQ(recognise_file(file.c_str(), nullptr, LINES_KEPT, &want_r), STATUS_OK);
                Recognised found = decide(want_r);
                ConversionStatus want_status = STATUS_NOT_CONVERTED;
                Verdict want_v;
                std::string want_bytes;
                std::optional<Encoding> from =
                    source_for(want_r, found, Conversion{to, to, LINES_KEPT, VERIFY_STRICT, bom});
                if (from) {
                    Conversion c{*from, to, LINES_KEPT, VERIFY_STRICT, bom};
                    std::filesystem::remove(again);
                    want_status = convert(c, file.c_str(), again.c_str(), {}, &want_v);
                    want_bytes = harness::read_file(again);
                }
                // The two together.
                Recognition got_r;
                Verdict got_v;
                std::filesystem::remove(target);
                Conversion c{ENCODING_SHIFT_JIS, to, LINES_KEPT, VERIFY_STRICT, bom};
                EXPECT_EQ(convert_recognised(c, file.c_str(), target.c_str(), {}, &got_r, &got_v),
                          want_status);
                EXPECT_EQ(got_r.well_formed, want_r.well_formed);
                EXPECT_EQ(decide(got_r).kind, found.kind);
                EXPECT_EQ(decide(got_r).candidates, found.candidates);
                EXPECT_EQ(got_r.ascii_only, want_r.ascii_only);
                EXPECT_EQ(got_r.utf8_bom, want_r.utf8_bom);
                for (int e = 0; e < ENCODING_COUNT; ++e) {
                    EXPECT_TRUE(got_r.first_offence[e] == want_r.first_offence[e])
                        << "encoding " << e << ": offence " << got_r.first_offence[e].offence
                        << " at " << got_r.first_offence[e].offset << ", recognise_file's "
                        << want_r.first_offence[e].offence << " at "
                        << want_r.first_offence[e].offset;
                }
                EXPECT_TRUE(got_v == want_v)
                    << "offence " << got_v.offence << " at " << got_v.offset << ", convert's "
                    << want_v.offence << " at " << want_v.offset;
                if (want_status == STATUS_OK) {
                    EXPECT_TRUE(harness::read_file(target) == want_bytes);
                }
                if (HasFailure()) return;
            }
        }
    }
}

// Shift_JIS text is CP932 text already: left as it is for that target. CP932's extensions have
// no Shift_JIS form.
TEST_F(Recognise, ShiftJisIsInCodePage932Already) {
    EXPECT_TRUE(is_in_target(ENCODING_SHIFT_JIS, ENCODING_CP932));
    EXPECT_FALSE(is_in_target(ENCODING_CP932, ENCODING_SHIFT_JIS));
    std::string target = dir / "target";
    Recognition r;
    Verdict v;
    Conversion c{ENCODING_UTF8, ENCODING_CP932, LINES_KEPT, VERIFY_STRICT, false};
    harness::write_file(file, "\x93\xFA\x96\x7B\x82\xCC\n");  // 日本の
    EXPECT_EQ(convert_recognised(c, file.c_str(), target.c_str(), {}, &r, &v),
              STATUS_NOT_CONVERTED);
    EXPECT_EQ(decide(r).encoding, ENCODING_SHIFT_JIS);
    std::filesystem::remove(file);
    harness::write_file(file, "\x87\x40\x82\xCC\n");  // ①の
    c.to = ENCODING_SHIFT_JIS;
    EXPECT_EQ(convert_recognised(c, file.c_str(), target.c_str(), {}, &r, &v),
              STATUS_NOT_WELL_FORMED);
    EXPECT_EQ(decide(r).encoding, ENCODING_CP932);
    EXPECT_EQ(v.offence, NO_FORM_IN_TARGET);
    EXPECT_EQ(v.code_point, 0x2460u);
    std::filesystem::remove(target);
}

TEST_F(Recognise, MissingFile) {
    Recognition r;
    EXPECT_EQ(recognise_file((dir / "missing").c_str(), nullptr, LINES_KEPT, &r),
              STATUS_OPEN_SOURCE);
}

}  // namespace
