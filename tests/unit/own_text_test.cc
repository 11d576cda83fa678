// The converter of the command's own texts into UTF-8 and EUC-JP: one character at a time, and
// whole texts written to a real file.

#include "console/own_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "harness.h"

namespace {

// The text converted character by character; "<none>" when some character has no form.
std::string converted(const std::string& text, OwnTextEncoding to) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    std::size_t taken = 0;
    for (std::size_t at = 0; at < text.size(); at += taken) {
        unsigned char one[MAX_OWN_CHARACTER_BYTES];
        int n = convert_own_character(in + at, text.size() - at, to, one, &taken);
        if (n < 0) return "<none>";
        EXPECT_GE(taken, 1u);
        EXPECT_LE(static_cast<std::size_t>(n), MAX_OWN_CHARACTER_BYTES);
        out.append(reinterpret_cast<const char*>(one), static_cast<std::size_t>(n));
    }
    return out;
}

struct CharacterCase {
    const char* name;
    std::string sjis;
    std::string utf_8;
    std::string euc_jp;
};

// The bytes as code page 932 and iconv give them.
const CharacterCase CHARACTERS[] = {
    {"ascii, backslash and tilde as they are", "A/\\~\n", "A/\\~\n", "A/\\~\n"},
    {"long vowel mark", "\x81\x5b", "\xe3\x83\xbc", "\xa1\xbc"},
    {"lenticular bracket", "\x81\x79", "\xe3\x80\x90", "\xa1\xda"},
    {"kanji", "\x8a\x59", "\xe8\xa9\xb2", "\xb3\xba"},
    {"katakana", "\x83\x49", "\xe3\x82\xaa", "\xa5\xaa"},
    {"half-width katakana", "\xb1", "\xef\xbd\xb1", "\x8e\xb1"},
    // A character of no text: EUC-JP has it by arithmetic, UTF-8 has no table entry for it.
    {"box drawing", "\x84\xbe", "<none>", "\xa8\xc0"},
    {"lone lead byte at the end", "a\x82", "<none>", "<none>"},
    {"second byte 0x7F", "\x82\x7f", "<none>", "<none>"},
    {"second byte below 0x40", "\x82\x30", "<none>", "<none>"},
    {"second byte above 0xFC", "\x82\xfd", "<none>", "<none>"},
    {"user-defined area", "\xf0\x40", "<none>", "<none>"},
    {"0x80", "\x80", "<none>", "<none>"},
    {"0xA0", "\xa0", "<none>", "<none>"},
    {"0xFD", "\xfd", "<none>", "<none>"},
};

TEST(OwnText, ConvertsEachCharacterOrSaysItCannot) {
    for (const CharacterCase& c : CHARACTERS) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(harness::hex(converted(c.sjis, OWN_TEXT_UTF_8)), harness::hex(c.utf_8));
        EXPECT_EQ(harness::hex(converted(c.sjis, OWN_TEXT_EUC_JP)), harness::hex(c.euc_jp));
    }
}

// The text as write_converted_text puts it into a fresh file, with its result.
struct Written {
    OwnTextResult result;
    std::string bytes;
};

Written write_to_file(const std::string& text, OwnTextEncoding to) {
    harness::TempDir dir;
    std::string path = dir / "out";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {OWN_TEXT_FAILED, ""};
    OwnTextResult result = write_converted_text(text.data(), text.size(), to, file);
    EXPECT_EQ(std::fclose(file), 0);
    return {result, harness::read_file(path)};
}

TEST(OwnText, WritesTheWholeTextConvertedOrNothing) {
    // 該当するファイルが存在しません
    const std::string no_match =
        "\x8a\x59\x93\x96\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x91\xb6\x8d\xdd"
        "\x82\xb5\x82\xdc\x82\xb9\x82\xf1\n";
    Written utf_8 = write_to_file(no_match, OWN_TEXT_UTF_8);
    EXPECT_EQ(utf_8.result, OWN_TEXT_WRITTEN);
    EXPECT_EQ(utf_8.bytes, "該当するファイルが存在しません\n");

    Written euc_jp = write_to_file(no_match, OWN_TEXT_EUC_JP);
    EXPECT_EQ(euc_jp.result, OWN_TEXT_WRITTEN);
    EXPECT_EQ(
        harness::hex(euc_jp.bytes),
        harness::hex("\xb3\xba\xc5\xf6\xa4\xb9\xa4\xeb\xa5\xd5\xa5\xa1\xa5\xa4\xa5\xeb\xa4\xac"
                     "\xc2\xb8\xba\xdf\xa4\xb7\xa4\xde\xa4\xbb\xa4\xf3\n"));

    // One character without a form anywhere in the text: nothing at all is written.
    Written half = write_to_file(no_match + "\x84\xbe\n", OWN_TEXT_UTF_8);
    EXPECT_EQ(half.result, OWN_TEXT_NOT_CONVERTED);
    EXPECT_EQ(half.bytes, "");

    Written empty = write_to_file("", OWN_TEXT_UTF_8);
    EXPECT_EQ(empty.result, OWN_TEXT_WRITTEN);
    EXPECT_EQ(empty.bytes, "");
}

TEST(OwnText, ATextLongerThanTheBlockIsWrittenWhole) {
    // あ 3000 times: 9000 bytes of UTF-8, more than one block of the writer.
    std::string text;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        text += "\x82\xa0";
        expected += "あ";
    }
    text += "\n";
    expected += "\n";
    Written long_text = write_to_file(text, OWN_TEXT_UTF_8);
    EXPECT_EQ(long_text.result, OWN_TEXT_WRITTEN);
    EXPECT_EQ(long_text.bytes.size(), expected.size());
    EXPECT_TRUE(long_text.bytes == expected);
}

}  // namespace
