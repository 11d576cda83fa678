// The lines for a file that is left: where its offence stands and why, and what recognition
// found it to be, with the candidates or the offence of the reading that went furthest.

#include "console/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "console/catalog.h"
#include "harness.h"
#include "texts.h"

namespace {

// Fills one verdict from the arguments. Each byte is stored at byte_count, which then goes up by
// one, so {0xE3, 0x41} leaves a count of 2. Nothing checks the list against the size of the bytes
// array, so a new case must fit in it; the longest here has four. The code point and the target
// are not set, and a case whose reason names them must set them afterwards.
Verdict verdict_of(Offence offence, Encoding source, std::uint64_t line, std::uint64_t column,
                   std::uint64_t offset, std::initializer_list<std::uint8_t> bytes) {
    Verdict v;
    v.offence = offence;
    v.source = source;
    v.line = line;
    v.column = column;
    v.offset = offset;
    for (std::uint8_t b : bytes) v.bytes[v.byte_count++] = b;
    return v;
}

// The result is read up to its terminating NUL, so an expected line must fit in the 512 bytes or
// the comparison sees it cut.
std::string verdict_text(const Verdict& v) {
    char text[512];
    format_verdict(v, text, sizeof text);
    return text;
}

// The formatter takes both arguments because the kind and the candidates come from the second,
// while the byte order mark and the offences come from the first.
std::string recognised_text(const Recognition& r, const Recognised& found) {
    char text[640];
    format_recognised(r, found, text, sizeof text);
    return text;
}

// "line:column: オフセット offset (bytes): reason"
std::string where(int line, int column, long offset, const std::string& bytes,
                  const std::string& reason) {
    // For example, 3, 7 and 41 with "F0 9F 98 80" start the line "3:7: ", then the offset word,
    // then " 41 (F0 9F 98 80): ".
    return std::to_string(line) + ":" + std::to_string(column) + ": " + texts::OFFSET + " " +
           std::to_string(offset) + " (" + bytes + "): " + reason;
}

// The texts of these tests are the Japanese ones in Shift_JIS, as texts.h holds them.
class ShiftJisTexts : public ::testing::Test {
  protected:
    void SetUp() override { use_text_language(TEXTS_JAPANESE_SHIFT_JIS); }
    void TearDown() override { use_text_language(TEXTS_ENGLISH); }
};
class VerdictText : public ShiftJisTexts {};
class RecognisedText : public ShiftJisTexts {};

// One text in every language: the catalog's Japanese in each encoding, or the English id.
TEST(Catalog, OneTextInEveryLanguage) {
    const char* const id = "kotobane: no matching file\n";
    const std::pair<TextLanguage, std::string> cases[] = {
        {TEXTS_ENGLISH, "kotobane: no matching file\n"},
        {TEXTS_JAPANESE_UTF_8, "該当するファイルが存在しません\n"},
        {TEXTS_JAPANESE_EUC_JP,
         "\xb3\xba\xc5\xf6\xa4\xb9\xa4\xeb\xa5\xd5\xa5\xa1\xa5\xa4\xa5\xeb\xa4\xac\xc2\xb8\xba\xdf"
         "\xa4\xb7\xa4\xde\xa4\xbb\xa4\xf3\n"},
        {TEXTS_JAPANESE_SHIFT_JIS, texts::NO_MATCH},
    };
    for (const auto& [language, text] : cases) {
        use_text_language(language);
        EXPECT_EQ(harness::hex(tr(id)), harness::hex(text)) << language;
        EXPECT_EQ(text_language(), language);
    }
    // A text that the catalog lacks is its English id, in every language.
    EXPECT_STREQ(tr("no catalog has this text"), "no catalog has this text");
    use_text_language(TEXTS_ENGLISH);
}

// The lookup halves the catalog: its ids must stand in strcmp's order, each once.
TEST(Catalog, SortedByIdEachOnce) {
    ASSERT_GT(JAPANESE_CATALOG_SIZE, 0u);
    for (unsigned i = 1; i < JAPANESE_CATALOG_SIZE; ++i) {
        EXPECT_LT(std::strcmp(JAPANESE_CATALOG[i - 1].msgid, JAPANESE_CATALOG[i].msgid), 0)
            << JAPANESE_CATALOG[i].msgid;
    }
}

TEST_F(VerdictText, EachOffenceWithItsBytesAndReason) {
    Verdict emoji =
        verdict_of(NO_FORM_IN_TARGET, ENCODING_UTF8, 3, 7, 41, {0xF0, 0x9F, 0x98, 0x80});
    emoji.code_point = 0x1F600;
    emoji.target = ENCODING_SHIFT_JIS;
    Verdict cent = verdict_of(NO_FORM_IN_TARGET, ENCODING_CP932, 1, 1, 0, {0x81, 0x91});
    cent.code_point = 0xFFE0;
    cent.target = ENCODING_EUC_JP;
    Verdict high = verdict_of(NO_FORM_IN_TARGET, ENCODING_UTF8, 1, 2, 1, {0xF4, 0x8F, 0xBF, 0xBF});
    high.code_point = 0x10FFFF;
    high.target = ENCODING_CP932;
    struct Case {
        Verdict verdict;
        std::string text;
    } cases[] = {
        {emoji, where(3, 7, 41, "F0 9F 98 80", texts::reason_no_form("U+1F600", "Shift_JIS"))},
        {cent, where(1, 1, 0, "81 91", texts::reason_no_form("U+FFE0", "EUC-JP"))},
        {high, where(1, 2, 1, "F4 8F BF BF", texts::reason_no_form("U+10FFFF", "CP932"))},
        {verdict_of(LOOKS_LIKE_UTF8, ENCODING_SHIFT_JIS, 1, 1, 0, {0xE6, 0x9D, 0xB1}),
         where(1, 1, 0, "E6 9D B1", texts::REASON_LOOKS_LIKE_UTF8)},
        {verdict_of(BAD_CONTINUATION, ENCODING_UTF8, 2, 3, 9, {0xE3, 0x41}),
         where(2, 3, 9, "E3 41", texts::REASON_BAD_CONTINUATION)},
        {verdict_of(OVERLONG_FORM, ENCODING_UTF8, 1, 4, 3, {0xC0, 0xAF}),
         where(1, 4, 3, "C0 AF", texts::REASON_OVERLONG)},
        {verdict_of(SURROGATE, ENCODING_UTF8, 1, 1, 0, {0xED, 0xA0, 0x80}),
         where(1, 1, 0, "ED A0 80", texts::REASON_SURROGATE)},
        {verdict_of(BEYOND_UNICODE, ENCODING_UTF8, 1, 1, 0, {0xF4, 0x90, 0x80, 0x80}),
         where(1, 1, 0, "F4 90 80 80", texts::REASON_BEYOND_UNICODE)},
        {verdict_of(NOT_A_FIRST_BYTE, ENCODING_UTF8, 5, 1, 99, {0xFF}),
         where(5, 1, 99, "FF", texts::reason_first_byte("UTF-8"))},
        {verdict_of(NOT_A_FIRST_BYTE, ENCODING_CP932, 1, 1, 0, {0x80}),
         where(1, 1, 0, "80", texts::reason_first_byte("CP932"))},
        {verdict_of(NOT_A_FIRST_BYTE, ENCODING_SHIFT_JIS, 1, 1, 0, {0xF0}),
         where(1, 1, 0, "F0", texts::REASON_SJIS_FIRST_BYTE)},
        {verdict_of(NOT_A_FIRST_BYTE, ENCODING_EUC_JP, 2, 1, 3, {0x8F}),
         where(2, 1, 3, "8F", texts::REASON_JIS_X_0212)},
        {verdict_of(NOT_A_FIRST_BYTE, ENCODING_EUC_JP, 1, 1, 0, {0x82}),
         where(1, 1, 0, "82", texts::REASON_EUC_FIRST_BYTE)},
        {verdict_of(LOOKS_LIKE_EUC, ENCODING_SHIFT_JIS, 1, 2, 1, {0xA4, 0xA2}),
         where(1, 2, 1, "A4 A2", texts::REASON_LOOKS_LIKE_EUC)},
        {verdict_of(CUT_OFF_AT_END, ENCODING_UTF8, 1, 3, 2, {0xE3}),
         where(1, 3, 2, "E3", texts::REASON_CUT_OFF)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdict_text(c.verdict), c.text) << c.text;
    }
}

TEST_F(RecognisedText, WhatAFileIs) {
    Recognition plain;
    EXPECT_EQ(recognised_text(plain, {RECOGNISED_ASCII, ENCODING_SHIFT_JIS, 0}), "ASCII");
    // On what it was decided: the characters that the reading found, or that no other reading
    // is well-formed, or UTF-8's byte order mark.
    Recognition evidence;
    evidence.judgement.basis = BASIS_EVIDENCE;
    evidence.judgement.counts = {12, 30, 3};
    EXPECT_EQ(recognised_text(evidence, {RECOGNISED_ONE, ENCODING_EUC_JP, 0}),
              "EUC-JP" + texts::from_characters(12, 30, 3));
    EXPECT_EQ(recognised_text(evidence, {RECOGNISED_ONE, ENCODING_CP932, 0}),
              "CP932" + texts::from_characters(12, 30, 3));
    Recognition only;
    only.judgement.basis = BASIS_ONLY_READING;
    EXPECT_EQ(recognised_text(only, {RECOGNISED_ONE, ENCODING_SHIFT_JIS, 0}),
              "Shift_JIS" + texts::ONLY_READING);
    EXPECT_EQ(recognised_text(only, {RECOGNISED_ONE, ENCODING_UTF8, 0}),
              "UTF-8" + texts::ONLY_READING);
    Recognition bom;
    bom.utf8_bom = true;
    bom.judgement.basis = BASIS_BOM;
    EXPECT_EQ(recognised_text(bom, {RECOGNISED_ONE, ENCODING_UTF8, 0}), "UTF-8" + texts::WITH_BOM);
    // The candidates, in the judgement's order; a Shift_JIS reading with CP932's user-defined
    // area is CP932's.
    constexpr unsigned EUC = 1u << READING_EUC_JP, UTF8 = 1u << READING_UTF8,
                       SJIS = 1u << READING_SHIFT_JIS, GBK = 1u << READING_GBK,
                       LATIN = 1u << READING_CP1252;
    EXPECT_EQ(recognised_text(plain, {RECOGNISED_SEVERAL, ENCODING_SHIFT_JIS, EUC | UTF8}),
              texts::several("UTF-8, EUC-JP"));
    EXPECT_EQ(recognised_text(plain, {RECOGNISED_SEVERAL, ENCODING_SHIFT_JIS, SJIS | GBK | LATIN}),
              texts::several("Shift_JIS, GBK, Latin-1/CP1252"));
    Recognition user;
    user.judgement.user_defined = true;
    EXPECT_EQ(recognised_text(user, {RECOGNISED_SEVERAL, ENCODING_SHIFT_JIS, SJIS | EUC}),
              texts::several("EUC-JP, CP932"));
    // What a file that is not converted looks like.
    Recognition other;
    other.judgement.kind = JUDGED_OTHER;
    const Recognised looks{RECOGNISED_OTHER, ENCODING_SHIFT_JIS, 0};
    struct Other {
        Lookalike lookalike;
        std::string text;
    };
    for (const Other& o : {Other{LOOKS_LIKE_ISO_2022_JP, texts::looks_like("ISO-2022-JP")},
                           Other{LOOKS_LIKE_UTF16_LE, texts::looks_like("UTF-16LE")},
                           Other{LOOKS_LIKE_UTF32_BE, texts::looks_like("UTF-32BE")},
                           Other{LOOKS_LIKE_EUC_KR, texts::looks_like("EUC-KR")},
                           Other{LOOKS_LIKE_CP1252, texts::looks_like("Latin-1/CP1252")},
                           Other{LOOKS_LIKE_BINARY, texts::LOOKS_LIKE_BINARY_DATA}}) {
        other.judgement.lookalike = o.lookalike;
        EXPECT_EQ(recognised_text(other, looks), o.text);
    }
}

// In none: the offence of the reading that went furthest, named by that reading; at the same
// offset UTF-8 first, then CP932, EUC-JP and Shift_JIS.
TEST_F(RecognisedText, InNoneTheReadingThatWentFurthest) {
    Recognition r;
    r.first_offence[ENCODING_EUC_JP] =
        verdict_of(BAD_SECOND_BYTE, ENCODING_EUC_JP, 2, 1, 3, {0xE6, 0x9D});
    r.first_offence[ENCODING_SHIFT_JIS] =
        verdict_of(NOT_A_FIRST_BYTE, ENCODING_SHIFT_JIS, 2, 7, 9, {0xFF});
    r.first_offence[ENCODING_CP932] = verdict_of(NOT_A_FIRST_BYTE, ENCODING_CP932, 2, 7, 9, {0xFF});
    r.first_offence[ENCODING_UTF8] = verdict_of(NOT_A_FIRST_BYTE, ENCODING_UTF8, 2, 7, 9, {0xFF});
    const Recognised none{RECOGNISED_NONE, ENCODING_SHIFT_JIS, 0};
    EXPECT_EQ(recognised_text(r, none),
              texts::none("UTF-8", 2, 7, 9, "FF", texts::reason_first_byte("UTF-8")));
    r.first_offence[ENCODING_UTF8] =
        verdict_of(BAD_CONTINUATION, ENCODING_UTF8, 1, 5, 4, {0xE6, 0x41});
    EXPECT_EQ(recognised_text(r, none),
              texts::none("CP932", 2, 7, 9, "FF", texts::reason_first_byte("CP932")));
    r.first_offence[ENCODING_EUC_JP] =
        verdict_of(BAD_SECOND_BYTE, ENCODING_EUC_JP, 3, 1, 20, {0xA4, 0x41});
    EXPECT_EQ(recognised_text(r, none),
              texts::none("EUC-JP", 3, 1, 20, "A4 41", texts::REASON_SECOND_BYTE));
    // An encoding it is well-formed in has no offence to show.
    r.well_formed = 1u << ENCODING_EUC_JP;
    EXPECT_EQ(recognised_text(r, none),
              texts::none("CP932", 2, 7, 9, "FF", texts::reason_first_byte("CP932")));
}

// A text longer than its room is cut, never written past it.
TEST_F(RecognisedText, CutToItsRoom) {
    Recognition r;
    char text[12];
    std::memset(text, 'x', sizeof text);
    format_recognised(r, {RECOGNISED_SEVERAL, ENCODING_SHIFT_JIS, 0xF}, text, 8);
    EXPECT_LT(std::strlen(text), 8u);
    EXPECT_EQ(text[8], 'x');
}

}  // namespace
