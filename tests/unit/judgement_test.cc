// The judgement of an encoding shown the bytes in blocks of every size gives what it gives shown
// them whole: its state (a character cut by a block's end, a run of half-width katakana, an
// escape sequence, the NULs' places, the slices of a long file that it settled on) is carried
// from one block to the next. A long file settles on its start's reading, which is then proved
// to the end; a later part in another encoding leaves it "cannot tell" or in none. And what the
// settled judgement leaves to others to prove, they prove as its readings would.

#include "codec/judgement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/kernels.h"
#include "codec/wellformed.h"
#include "harness.h"
#include "kernel_case.h"

namespace {

const std::uint8_t* data_of(const std::string& text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

Judgement in_blocks(const std::string& text, std::size_t block) {
    Judge judge;
    for (std::size_t at = 0; at < text.size(); at += block) {
        judge.see(data_of(text) + at, std::min(block, text.size() - at));
    }
    return judge.finish();
}

Judgement whole(const std::string& text) {
    return judge_bytes(data_of(text), text.size());
}

// A Japanese text (Natsume Soseki, in the public domain), in UTF-8 as this file is written.
const char* const PROSE =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所"
    "でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。\n"
    "しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。この書生というのは"
    "時々我々を捕えて煮て食うという話である。\n";

std::string in_encoding(const std::string& utf8, Encoding to) {
    Conversion c;
    c.from = ENCODING_UTF8;
    c.to = to;
    c.verification = VERIFY_STRICT;
    std::string out;
    EXPECT_EQ(convert_bytes(c, utf8, &out, nullptr), STATUS_OK);
    return out;
}

// The prose again and again, to `size` bytes in `to`: a file long enough to settle on.
std::string long_text(Encoding to, std::size_t size) {
    std::string line = in_encoding(PROSE, to);
    std::string text;
    while (text.size() < size) text += line;
    return text;
}

// Rows of half-width katakana in Shift_JIS that are well-formed EUC-JP as well (ﾃﾞｰﾀ･ｾﾝﾀ is
// C3DE B0C0 A5BE DDC0 there: 蘯 鞍 セ 檀).
std::string halfwidth_rows(std::size_t size) {
    std::string text;
    for (int k = 0; text.size() < size; ++k) {
        text += "ID,\xC3\xDE\xB0\xC0\xA5\xBE\xDD\xC0,\xB6\xB2\xBC\xAC\r\n";  // ﾃﾞｰﾀ･ｾﾝﾀ,ｶｲｼｬ
    }
    return text;
}

TEST(Judgement, BlocksOfEverySizeJudgeAsTheWholeDoes) {
    const std::vector<std::string> texts = {
        "ab\n\xe6\x9d\xb1\xf0\x9f\x98\x80\xe3\x81\x82\n",                  // 東😀あ in UTF-8
        "\xc6\xfc\xcb\xdc\xa4\xce\xa5\xc6\xa5\xb9\xa5\xc8\x8f\xb0\xa1\n",  // 日本のテスト丂, EUC-JP
        "\x93\xfa\x96\x7b\x82\xcc\x83\x65\x83\x58\x83\x67\n",  // 日本のテスト, Shift_JIS
        "1,\xc3\xde\xb0\xc0\xa5\xbe\xdd\xc0 \xd4\xcf\xc0\xde\r\n",  // ﾃﾞｰﾀ･ｾﾝﾀ ﾔﾏﾀﾞ
        "\x1b$B$3$N\x1b(B ok\n",                                    // ISO-2022-JP
        std::string("\xff\xfe\x42\x30\n\0", 6),                     // UTF-16 with a BOM
        std::string("a\0b\0\n\0", 6),                               // UTF-16LE by its NULs
        "caf\xc3\xa9 cr\xe9"
        "dit\n",  // no one encoding
        "plain\n",
        // Long enough to settle, to be sliced, and to have its end judged.
        long_text(ENCODING_SHIFT_JIS, 150000),
        long_text(ENCODING_EUC_JP, 150000) + halfwidth_rows(3000),
    };
    for (const std::string& text : texts) {
        Judgement all = whole(text);
        std::vector<std::size_t> blocks = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1000, 65536, 65537};
        for (std::size_t block : blocks) {
            if (text.size() > 100 && block < 5) continue;  // a byte at a time: slow, not different
            Judgement j = in_blocks(text, block);
            EXPECT_EQ(j.kind, all.kind) << block;
            EXPECT_EQ(j.encoding, all.encoding) << block;
            EXPECT_EQ(j.basis, all.basis) << block;
            EXPECT_EQ(j.candidates, all.candidates) << block;
            EXPECT_EQ(j.lookalike, all.lookalike) << block;
            EXPECT_EQ(j.counts.kana, all.counts.kana) << block;
            EXPECT_EQ(j.counts.kanji, all.counts.kanji) << block;
            EXPECT_EQ(j.counts.other, all.counts.other) << block;
        }
    }
    // And what each is.
    auto judged = [&](std::size_t k) { return whole(texts[k]); };
    EXPECT_EQ(judged(0).encoding, ENCODING_UTF8);
    EXPECT_EQ(judged(1).encoding, ENCODING_EUC_JP);
    EXPECT_EQ(judged(2).encoding, ENCODING_SHIFT_JIS);
    EXPECT_EQ(judged(3).encoding, ENCODING_SHIFT_JIS);
    EXPECT_EQ(judged(4).encoding, ENCODING_ISO_2022_JP);
    EXPECT_EQ(judged(5).encoding, ENCODING_UTF16);
    EXPECT_EQ(judged(6).encoding, ENCODING_UTF16LE);
    EXPECT_NE(judged(7).kind, JUDGED_ONE);
    EXPECT_EQ(judged(8).kind, JUDGED_ASCII);
    EXPECT_EQ(judged(9).kind, JUDGED_ONE);
    EXPECT_EQ(judged(9).encoding, ENCODING_SHIFT_JIS);
    EXPECT_EQ(judged(10).kind, JUDGED_CANNOT_TELL);
}

// A long file is judged by its start, and the rest must bear it out: its reading proved to the
// end (a stray byte, or a part that is not well-formed in it, leaves it in none), every slice
// and its end read by the others (a part that another wins leaves it "cannot tell"), CP932's
// user-defined area as anywhere else.
TEST(Judgement, TheRestOfALongFileMustBearItsStartOut) {
    const std::size_t LONG = 300000;
    std::string euc = long_text(ENCODING_EUC_JP, LONG);
    std::string sjis = long_text(ENCODING_SHIFT_JIS, LONG);
    std::string utf8 = long_text(ENCODING_UTF8, LONG);
    std::string english;
    while (english.size() < LONG) english += "It was a dark and stormy night; the rain fell.\n";
    // A file in two encodings is in none: it must be refused, as "cannot tell" or in none. Where
    // the settled reading stays well-formed through the other part (half-width katakana that
    // is well-formed EUC-JP), only a slice can tell: "cannot tell".
    const int REFUSED = -1;
    const int CANNOT_TELL = -2;
    struct Case {
        const char* name;
        std::string text;
        int expected;  // an Encoding, REFUSED or CANNOT_TELL
    };
    const std::string euc_line = in_encoding(PROSE, ENCODING_EUC_JP);
    const std::string sjis_line = in_encoding(PROSE, ENCODING_SHIFT_JIS);
    const std::string utf8_line = in_encoding(PROSE, ENCODING_UTF8);
    const std::vector<Case> cases = {
        {"EUC-JP", euc, ENCODING_EUC_JP},
        {"Shift_JIS", sjis, ENCODING_SHIFT_JIS},
        {"UTF-8", utf8, ENCODING_UTF8},
        {"English, then EUC-JP at the end", english + euc_line, ENCODING_EUC_JP},
        {"English, then Shift_JIS at the end", english + sjis_line, ENCODING_SHIFT_JIS},
        {"Shift_JIS with a character only CP932 has", sjis + "\x87\x40\n" + sjis_line,
         ENCODING_CP932},
        {"EUC-JP with a stray byte near its end", euc + "\x85\n" + euc_line, REFUSED},
        {"EUC-JP, then Shift_JIS", euc + sjis_line, REFUSED},
        {"EUC-JP, then UTF-8", euc + utf8_line, REFUSED},
        {"Shift_JIS, then EUC-JP", sjis + euc_line, REFUSED},
        {"Shift_JIS, then UTF-8", sjis + utf8_line, REFUSED},
        {"UTF-8, then EUC-JP", utf8 + euc_line, REFUSED},
        {"UTF-8, then Shift_JIS", utf8 + sjis_line, REFUSED},
        {"EUC-JP, then half-width katakana", euc + halfwidth_rows(2000), CANNOT_TELL},
        {"EUC-JP, half-width katakana, EUC-JP", euc + halfwidth_rows(70000) + euc, CANNOT_TELL},
        {"Shift_JIS with a user-defined character at its end", sjis + "\xF0\x40\n", CANNOT_TELL},
    };
    for (const Case& k : cases) {
        Judgement j = whole(k.text);
        if (k.expected >= 0) {
            EXPECT_EQ(j.kind, JUDGED_ONE) << k.name;
            EXPECT_EQ(j.encoding, k.expected) << k.name;
        } else if (k.expected == CANNOT_TELL) {
            EXPECT_EQ(j.kind, JUDGED_CANNOT_TELL) << k.name;
        } else {
            EXPECT_NE(j.kind, JUDGED_ONE) << k.name;
        }
    }
}

// Where the settled judgement leaves the proof of UTF-8 and EUC-JP to the codec's readings of
// them, those readings take exactly what the judgement's take: every character of one to three
// bytes (UTF-8 of four bytes by its first two and the edges of the last two).
TEST(Judgement, TheCodecsReadingsTakeWhatTheJudgementsTake) {
    auto codec_takes = [](Encoding e, const std::string& text) {
        CharacterReading reading(e, LINES_KEPT);
        reading.see(data_of(text), text.size());
        reading.finish();
        return !reading.failed();
    };
    struct Pair {
        Encoding encoding;
        JudgedReading reading;
    };
    std::size_t differ = 0;
    std::string first;
    auto hold = [&](Pair p, const std::string& bytes) {
        std::string text = bytes + "\n";
        bool judged = judged_well_formed(p.reading, data_of(text), text.size());
        if (judged != codec_takes(p.encoding, text)) {
            if (differ++ == 0)
                first = encoding_shown(p.encoding) + std::string(": ") + harness::hex(bytes);
        }
    };
    for (Pair p : {Pair{ENCODING_EUC_JP, READING_EUC_JP}, Pair{ENCODING_UTF8, READING_UTF8}}) {
        for (int a = 0x80; a <= 0xFF; ++a) {
            std::string one(1, static_cast<char>(a));
            hold(p, one);
            for (int b = 0; b <= 0xFF; ++b) {
                std::string two = one + static_cast<char>(b);
                hold(p, two);
                bool three_wide = p.encoding == ENCODING_EUC_JP ? a == 0x8F : a >= 0xE0;
                if (!three_wide) continue;
                // EUC-JP's JIS X 0212 every third byte; UTF-8's later bytes at their edges.
                std::vector<int> thirds = {0x7F, 0x80, 0xBF, 0xC0};
                if (p.encoding == ENCODING_EUC_JP) {
                    thirds.clear();
                    for (int c = 0; c <= 0xFF; ++c) thirds.push_back(c);
                }
                for (int c : thirds) {
                    std::string three = two + static_cast<char>(c);
                    hold(p, three);
                    if (a < 0xF0 || p.encoding != ENCODING_UTF8) continue;
                    for (int d : {0x7F, 0x80, 0xBF, 0xC0}) hold(p, three + static_cast<char>(d));
                }
            }
        }
    }
    EXPECT_EQ(differ, 0u) << "first: " << first;
}

// The settled judgement proves its reading with the kernels' scans: what each scan proves is
// whole characters that the reading takes.
class JudgementScans : public harness::KernelTest {};

TEST_P(JudgementScans, ProveOnlyWhatTheReadingsTake) {
    struct Pair {
        Encoding encoding;
        JudgedReading reading;
    };
    for (Pair p : {Pair{ENCODING_EUC_JP, READING_EUC_JP}, Pair{ENCODING_UTF8, READING_UTF8},
                   Pair{ENCODING_SHIFT_JIS, READING_SHIFT_JIS}}) {
        AsciiScanner scan = kernels().valid[p.encoding];
        std::size_t wrong = 0;
        std::string first;
        for (int a = 0x80; a <= 0xFF; ++a) {
            for (int b = 0; b <= 0xFF; ++b) {
                for (int c : {-1, 0x80, 0xA1, 0xBF, 0xFE}) {
                    std::string ch = {static_cast<char>(a), static_cast<char>(b)};
                    if (c >= 0) ch += static_cast<char>(c);
                    std::string text = ch + std::string(130, 'a');
                    RunLines lines;
                    std::size_t proved = scan(data_of(text), text.size(), LINES_KEPT, &lines);
                    if (!judged_well_formed(p.reading, data_of(text), proved) && wrong++ == 0) {
                        first = harness::hex(ch);
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << encoding_shown(p.encoding) << ", first: " << first;
    }
}

// Over well-formed CP932, the scan for what only CP932 has stops at a character's end, before
// the first such character, and (a block of 64 bytes at a time) at most a block and a byte
// short of it.
TEST_P(JudgementScans, StopBeforeWhatOnlyCodePage932Has) {
    std::mt19937 rng(932);
    const std::vector<std::string> shared = {
        "a",        "\n",       "\xB1",     "\xDF",     "\x81\x40", "\x82\xA0", "\x9F\xFC",
        "\xE0\x40", "\xEA\xA4", "\x88\x9F", "\x81\x81", "\x9F\x9F", "\xE0\xE0", "\x84\x80"};
    const std::vector<std::string> own = {"\x87\x40", "\x87\x9C", "\xED\x40", "\xEE\xFC",
                                          "\xF0\x40", "\xF9\xFC", "\xFA\x40", "\xFC\x4B"};
    std::uniform_int_distribution<std::size_t> pick_shared(0, shared.size() - 1);
    std::uniform_int_distribution<std::size_t> pick_own(0, own.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 400);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        std::vector<std::size_t> ends;  // of every character
        std::size_t size = length(rng);
        std::size_t first_own = std::string::npos;
        std::size_t own_at = round % 4 == 0 ? std::string::npos : length(rng);
        while (text.size() < size) {
            bool is_own = first_own == std::string::npos && text.size() >= own_at;
            if (is_own) first_own = text.size();
            text += is_own ? own[pick_own(rng)] : shared[pick_shared(rng)];
            ends.push_back(text.size());
        }
        std::size_t limit = std::min(first_own, text.size());
        std::size_t k = kernels().sjis_extensions(data_of(text), text.size());
        bool at_end = k == 0 || std::find(ends.begin(), ends.end(), k) != ends.end();
        EXPECT_TRUE(at_end) << harness::hex(text) << ": " << k;
        EXPECT_LE(k, limit) << harness::hex(text);
        EXPECT_GE(k + 65, limit) << harness::hex(text);
        if (HasFailure()) return;
    }
}

KOTOBANE_EVERY_KERNEL_SET(JudgementScans);

}  // namespace
