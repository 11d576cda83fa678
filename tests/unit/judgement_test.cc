// The judgement of an encoding shown the bytes in blocks of every size gives what it gives shown
// them whole: its state (a character cut by a block's end, a run of half-width katakana, an
// escape sequence, the NULs' places) is carried from one block to the next.

#include "codec/judgement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

Judgement in_blocks(const std::string& text, std::size_t block) {
    Judge judge;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t at = 0; at < text.size(); at += block) {
        judge.see(bytes + at, std::min(block, text.size() - at));
    }
    return judge.finish();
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
    };
    for (const std::string& text : texts) {
        Judgement whole =
            judge_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        for (std::size_t block = 1; block <= 9; ++block) {
            Judgement j = in_blocks(text, block);
            EXPECT_EQ(j.kind, whole.kind) << block;
            EXPECT_EQ(j.encoding, whole.encoding) << block;
            EXPECT_EQ(j.basis, whole.basis) << block;
            EXPECT_EQ(j.candidates, whole.candidates) << block;
            EXPECT_EQ(j.lookalike, whole.lookalike) << block;
            EXPECT_EQ(j.counts.kana, whole.counts.kana) << block;
            EXPECT_EQ(j.counts.kanji, whole.counts.kanji) << block;
            EXPECT_EQ(j.counts.other, whole.counts.other) << block;
        }
    }
    // And what each is.
    auto judged = [&](std::size_t k) {
        return judge_bytes(reinterpret_cast<const std::uint8_t*>(texts[k].data()), texts[k].size());
    };
    EXPECT_EQ(judged(0).encoding, ENCODING_UTF8);
    EXPECT_EQ(judged(1).encoding, ENCODING_EUC_JP);
    EXPECT_EQ(judged(2).encoding, ENCODING_SHIFT_JIS);
    EXPECT_EQ(judged(3).encoding, ENCODING_SHIFT_JIS);
    EXPECT_EQ(judged(4).encoding, ENCODING_ISO_2022_JP);
    EXPECT_EQ(judged(5).encoding, ENCODING_UTF16);
    EXPECT_EQ(judged(6).encoding, ENCODING_UTF16LE);
    EXPECT_NE(judged(7).kind, JUDGED_ONE);
    EXPECT_EQ(judged(8).kind, JUDGED_ASCII);
}

}  // namespace
