// The judgement of an encoding on real text that nobody here wrote: Debian's dictionaries
// (edict, kanjidic, SKK, mecab-ipadic), Python's CJK test files, the French and German word
// lists, and pieces of them made by iconv. Every sample goes through the judgement in memory;
// a verdict that names one encoding the sample is not in is wrong, and none is allowed. Short
// samples may be left as "cannot tell", but rarely: the shares below are what recognition
// promises of one-line samples, three-line pieces and rows of half-width katakana.
//
// The model is counted from other texts (data/recognition/), so these are no texts it learnt.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "codec/judgement.h"
#include "harness.h"

namespace {

const char* const EDICT = "/usr/share/edict/edict";
const char* const KANJIDIC = "/usr/share/edict/kanjidic";
const char* const SKK = "/usr/share/skk/SKK-JISYO.L";
const char* const MECAB = "/usr/share/mecab/dic/ipadic/Noun.csv";
const char* const CJK = "/usr/lib/python3.11/test/cjkencodings/";

std::optional<std::string> through_iconv(const char* from, const char* to, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string source = in;
    std::string out(in.size() * 4 + 16, '\0');
    char* in_at = source.data();
    std::size_t in_left = source.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    bool ok = iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &out_at, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(static_cast<std::size_t>(out_at - out.data()));
    return out;
}

bool has_high_byte(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return true;
    }
    return false;
}

// The lines of a text with a byte of 0x80 or above, each with its line end; the comment lines
// of the SKK dictionaries (";") left out.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        if (line[0] != ';' && has_high_byte(line)) lines.push_back(line);
        at = end;
    }
    return lines;
}

Judgement judged(const std::string& text) {
    return judge_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The verdicts on a set of samples in one encoding (or in none that is converted).
struct Tally {
    std::size_t samples = 0;
    std::size_t wrong = 0;
    std::size_t cannot_tell = 0;
    std::string first_wrong;

    double share_left() const { return samples == 0 ? 0 : double(cannot_tell) / samples; }
};

// `truth` the encoding of the samples, or none for a sample in an encoding that is not
// converted (then any one encoding named is wrong). Shift_JIS and CP932 are one family.
Tally tally(const std::vector<std::string>& samples, std::optional<Encoding> truth) {
    Tally t;
    for (const std::string& s : samples) {
        Judgement j = judged(s);
        ++t.samples;
        bool right;
        if (j.kind == JUDGED_ONE) {
            Encoding e = j.encoding == ENCODING_CP932 ? ENCODING_SHIFT_JIS : j.encoding;
            right = truth.has_value() && e == *truth;
        } else if (j.kind == JUDGED_CANNOT_TELL) {
            ++t.cannot_tell;
            right = true;
        } else {
            // Left for what it looks like, or in none: refused, as "cannot tell" is; a Japanese
            // sample so left counts among those left.
            if (truth.has_value()) ++t.cannot_tell;
            right = true;
        }
        if (!right) {
            if (t.wrong == 0) t.first_wrong = harness::hex(s.substr(0, 48));
            ++t.wrong;
        }
    }
    return t;
}

class RecognitionSamples : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* path : {EDICT, KANJIDIC, SKK, MECAB}) {
            if (!harness::exists(path)) {
                GTEST_SKIP() << path << " is missing: run scripts/setup (the dictionaries)";
            }
        }
    }
    static std::string read(const std::string& path) { return harness::read_file(path); }
};

// Whole files: each is recognised as what it is, or named as what it looks like.
TEST_F(RecognitionSamples, WholeFilesAreWhatTheyAre) {
    struct Case {
        std::string name;
        std::string text;
        JudgementKind kind;
        Encoding encoding;
        Lookalike lookalike;
    };
    std::string python_euc = read(std::string(CJK) + "euc_jp.txt");
    std::string python_sjis = read(std::string(CJK) + "shift_jis.txt");
    std::string skk = read(SKK);
    std::vector<Case> cases = {
        {"edict", read(EDICT), JUDGED_ONE, ENCODING_EUC_JP, LOOKS_LIKE_NOTHING},
        {"kanjidic", read(KANJIDIC), JUDGED_ONE, ENCODING_EUC_JP, LOOKS_LIKE_NOTHING},
        {"SKK-JISYO.L", skk, JUDGED_ONE, ENCODING_EUC_JP, LOOKS_LIKE_NOTHING},
        {"mecab Noun.csv", read(MECAB), JUDGED_ONE, ENCODING_EUC_JP, LOOKS_LIKE_NOTHING},
        {"Python euc_jp", python_euc, JUDGED_ONE, ENCODING_EUC_JP, LOOKS_LIKE_NOTHING},
        {"Python shift_jis", python_sjis, JUDGED_ONE, ENCODING_SHIFT_JIS, LOOKS_LIKE_NOTHING},
        {"Python euc_jp in UTF-8", read(std::string(CJK) + "euc_jp-utf8.txt"), JUDGED_ONE,
         ENCODING_UTF8, LOOKS_LIKE_NOTHING},
        {"Python iso2022_jp", read(std::string(CJK) + "iso2022_jp.txt"), JUDGED_ONE,
         ENCODING_ISO_2022_JP, LOOKS_LIKE_ISO_2022_JP},
        {"Python big5", read(std::string(CJK) + "big5.txt"), JUDGED_OTHER, ENCODING_UTF8,
         LOOKS_LIKE_BIG5},
        {"Python gbk", read(std::string(CJK) + "gbk.txt"), JUDGED_OTHER, ENCODING_UTF8,
         LOOKS_LIKE_GBK},
    };
    if (auto wide = through_iconv("EUC-JP", "UTF-16LE", python_euc)) {
        cases.push_back({"UTF-16 with a BOM", "\xFF\xFE" + *wide, JUDGED_ONE, ENCODING_UTF16,
                         LOOKS_LIKE_UTF16_LE});
    }
    if (auto wide = through_iconv("EUC-JP", "UTF-16BE", python_euc)) {
        cases.push_back(
            {"UTF-16BE by its NULs", *wide, JUDGED_ONE, ENCODING_UTF16BE, LOOKS_LIKE_UTF16_BE});
    }
    if (auto wide = through_iconv("EUC-JP", "UTF-32BE", python_euc)) {
        cases.push_back(
            {"UTF-32BE by its NULs", *wide, JUDGED_OTHER, ENCODING_UTF8, LOOKS_LIKE_UTF32_BE});
    }
    if (auto sjis = through_iconv("EUC-JP", "CP932", skk)) {
        cases.push_back(
            {"SKK-JISYO.L in CP932", *sjis, JUDGED_ONE, ENCODING_SHIFT_JIS, LOOKS_LIKE_NOTHING});
    }
    std::string edict = cases[0].text;
    if (auto sjis = through_iconv("EUC-JP", "CP932", edict)) {
        cases.push_back(
            {"edict in CP932", *sjis, JUDGED_ONE, ENCODING_SHIFT_JIS, LOOKS_LIKE_NOTHING});
    }
    if (auto utf8 = through_iconv("EUC-JP", "UTF-8", edict)) {
        cases.push_back({"edict in UTF-8", *utf8, JUDGED_ONE, ENCODING_UTF8, LOOKS_LIKE_NOTHING});
    }
    for (const Case& k : cases) {
        Judgement j = judged(k.text);
        EXPECT_EQ(j.kind, k.kind) << k.name;
        if (k.kind == JUDGED_ONE) {
            EXPECT_EQ(j.encoding, k.encoding) << k.name;
        }
        if (k.lookalike != LOOKS_LIKE_NOTHING) {
            EXPECT_EQ(j.lookalike, k.lookalike) << k.name;
        }
    }
}

// Whole dictionaries, one line per sample, in EUC-JP and (every fourth line) in Shift_JIS: not
// one wrong verdict, and at most 1 % of all the lines left as "cannot tell" (kanjidic's lines,
// one kanji and its readings, are left most often: a kanji and a katakana alone read as well
// in Chinese).
TEST_F(RecognitionSamples, EveryLineOfTheDictionaries) {
    std::size_t lines_seen = 0;
    std::size_t left = 0;
    for (const char* path : {EDICT, KANJIDIC, SKK, MECAB}) {
        std::vector<std::string> lines = lines_of(read(path));
        Tally t = tally(lines, ENCODING_EUC_JP);
        EXPECT_EQ(t.wrong, 0u) << path << ": " << t.first_wrong;
        std::vector<std::string> sjis;
        for (std::size_t k = 0; k < lines.size(); k += 4) {
            if (auto s = through_iconv("EUC-JP", "SHIFT_JIS", lines[k])) sjis.push_back(*s);
        }
        Tally s = tally(sjis, ENCODING_SHIFT_JIS);
        EXPECT_EQ(s.wrong, 0u) << path << " in Shift_JIS: " << s.first_wrong;
        lines_seen += t.samples + s.samples;
        left += t.cannot_tell + s.cannot_tell;
        std::printf("%s: %zu of %zu lines left, %zu of %zu in Shift_JIS\n", path, t.cannot_tell,
                    t.samples, s.cannot_tell, s.samples);
    }
    EXPECT_LE(double(left) / lines_seen, 0.01) << left << " of " << lines_seen;
}

// Three lines of a dictionary at a time: at most 0.1 % left.
TEST_F(RecognitionSamples, ThreeLinePieces) {
    for (const char* path : {EDICT, KANJIDIC, SKK, MECAB}) {
        std::vector<std::string> lines = lines_of(read(path));
        std::vector<std::string> pieces;
        for (std::size_t k = 0; k + 3 <= lines.size(); k += 3) {
            pieces.push_back(lines[k] + lines[k + 1] + lines[k + 2]);
        }
        Tally t = tally(pieces, ENCODING_EUC_JP);
        EXPECT_EQ(t.wrong, 0u) << path << ": " << t.first_wrong;
        EXPECT_LE(t.share_left(), 0.001) << path << ": " << t.cannot_tell << " of " << t.samples;
    }
}

// Rows of a customer list in half-width katakana, Shift_JIS, as older systems keep them (an
// ID, the family and given name, the town: mecab-ipadic's readings, made half-width by
// Python's NFKC tables): at most 2 % left.
TEST_F(RecognitionSamples, HalfWidthKatakanaRows) {
    harness::TempDir dir;
    std::string rows_path = dir / "rows.csv";
    std::string script = std::string(KOTOBANE_SOURCE_DIR) + "/tests/support/halfwidth_rows.py";
    std::string command = std::string(KOTOBANE_PYTHON) + " " + script + " 3000 > " + rows_path;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> rows;
    std::string text = read(rows_path);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at) + 1;
        rows.push_back(text.substr(at, end - at));
        at = end;
    }
    ASSERT_EQ(rows.size(), 3000u);
    Tally t = tally(rows, ENCODING_SHIFT_JIS);
    EXPECT_EQ(t.wrong, 0u) << t.first_wrong;
    EXPECT_LE(t.share_left(), 0.02) << t.cannot_tell << " of " << t.samples;
}

// Files in two encodings, made of the samples: a megabyte in one, on which the judgement settles,
// and another encoding's text after it, at the end or between two parts of the first; among
// them text that is well-formed in the first encoding too (half-width katakana rows that are
// well-formed EUC-JP). None is in one encoding: each must be left ("cannot tell", in none),
// never converted from either. A long ASCII text with a little Japanese at its very end is
// recognised as that Japanese, or left.
TEST_F(RecognitionSamples, MixedFilesAreNeverTakenForOneEncoding) {
    auto piece = [](const std::string& text, std::size_t from, std::size_t size) {
        std::size_t start = text.find('\n', from) + 1;
        std::size_t end = text.find('\n', start + size) + 1;
        return text.substr(start, end - start);
    };
    auto in = [](const char* encoding, const std::string& euc) {
        std::optional<std::string> text = through_iconv("EUC-JP", encoding, euc);
        EXPECT_TRUE(text.has_value()) << encoding;
        return text.value_or("");
    };
    std::string edict = read(EDICT);
    std::string skk = read(SKK);
    const std::size_t MB = 1 << 20;
    std::string euc = piece(edict, 0, MB);
    std::string sjis = in("CP932", piece(skk, 0, MB));
    std::string utf8 = in("UTF-8", piece(edict, 5 * MB, MB));
    std::string euc_part = piece(edict, 9 * MB, 65536);
    std::string sjis_part = in("CP932", piece(skk, 2 * MB, 65536));
    std::string utf8_part = in("UTF-8", piece(edict, 7 * MB, 65536));
    // Half-width katakana rows in Shift_JIS (tests/support/halfwidth_rows.py) that are
    // well-formed EUC-JP as well.
    harness::TempDir dir;
    std::string rows_path = dir / "rows.csv";
    std::string script = std::string(KOTOBANE_SOURCE_DIR) + "/tests/support/halfwidth_rows.py";
    std::string command = std::string(KOTOBANE_PYTHON) + " " + script + " 3000 > " + rows_path;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string euc_rows;
    for (const std::string& row : lines_of(read(rows_path))) {
        if (through_iconv("EUC-JP", "UTF-8", row)) euc_rows += row;
    }
    ASSERT_GT(euc_rows.size(), 4096u);
    std::string english;
    std::string license = read("/usr/share/common-licenses/GPL-3");
    while (english.size() < MB) english += license;
    auto three_lines = [&](const std::string& text) { return piece(text, text.size() / 2, 100); };
    struct Case {
        const char* name;
        std::string text;
        std::optional<Encoding> may_be;  // the one encoding it may be found in, or none
    };
    const std::vector<Case> cases = {
        {"EUC-JP, then Shift_JIS", euc + sjis_part, std::nullopt},
        {"EUC-JP, then UTF-8", euc + utf8_part, std::nullopt},
        {"Shift_JIS, then EUC-JP", sjis + euc_part, std::nullopt},
        {"Shift_JIS, then UTF-8", sjis + utf8_part, std::nullopt},
        {"UTF-8, then EUC-JP", utf8 + euc_part, std::nullopt},
        {"UTF-8, then Shift_JIS", utf8 + sjis_part, std::nullopt},
        {"EUC-JP, then three lines of Shift_JIS", euc + three_lines(sjis), std::nullopt},
        {"Shift_JIS, then three lines of EUC-JP", sjis + three_lines(euc), std::nullopt},
        {"Shift_JIS, then three lines of UTF-8", sjis + three_lines(utf8), std::nullopt},
        {"EUC-JP, then half-width rows well-formed in it", euc + euc_rows, std::nullopt},
        {"EUC-JP, half-width rows, EUC-JP", euc + euc_rows + euc, std::nullopt},
        {"Shift_JIS, EUC-JP, Shift_JIS", sjis + euc_part + sjis, std::nullopt},
        {"EUC-JP, UTF-8, EUC-JP", euc + utf8_part + euc, std::nullopt},
        {"English, then EUC-JP at the end", english + three_lines(euc), ENCODING_EUC_JP},
        {"English, then Shift_JIS at the end", english + three_lines(sjis), ENCODING_SHIFT_JIS},
        {"English, then UTF-8 at the end", english + three_lines(utf8), ENCODING_UTF8},
    };
    for (const Case& k : cases) {
        Judgement j = judged(k.text);
        if (j.kind != JUDGED_ONE) continue;  // left
        Encoding e = j.encoding == ENCODING_CP932 ? ENCODING_SHIFT_JIS : j.encoding;
        EXPECT_TRUE(k.may_be.has_value() && e == *k.may_be)
            << k.name << ": taken for " << encoding_shown(j.encoding);
    }
}

// Text in encodings that are not converted: never one of those that are.
TEST_F(RecognitionSamples, OtherLanguagesAreNeverTakenForJapanese) {
    std::vector<std::string> samples;
    for (const char* path : {"/usr/share/dict/french", "/usr/share/dict/ngerman"}) {
        if (!harness::exists(path)) GTEST_SKIP() << path << " is missing: run scripts/setup";
        for (const std::string& word : lines_of(read(path))) {
            if (auto latin = through_iconv("UTF-8", "ISO-8859-1", word)) samples.push_back(*latin);
        }
    }
    struct Other {
        const char* file;
        const char* encoding;
    };
    for (Other o : {Other{"euc_kr-utf8.txt", "EUC-KR"}, Other{"big5-utf8.txt", "BIG5"},
                    Other{"gbk-utf8.txt", "GBK"}, Other{"gb2312-utf8.txt", "GB2312"}}) {
        std::string utf8 = read(std::string(CJK) + o.file);
        if (auto whole = through_iconv("UTF-8", o.encoding, utf8)) samples.push_back(*whole);
        for (const std::string& line : lines_of(utf8)) {
            if (auto piece = through_iconv("UTF-8", o.encoding, line)) samples.push_back(*piece);
        }
    }
    for (const char* file : {"euc_kr.txt", "cp949.txt", "big5.txt", "gbk.txt", "gb2312.txt"}) {
        for (const std::string& line : lines_of(read(std::string(CJK) + file))) {
            samples.push_back(line);
        }
    }
    ASSERT_GT(samples.size(), 1000u);
    Tally t = tally(samples, std::nullopt);
    EXPECT_EQ(t.wrong, 0u) << t.first_wrong;
}

}  // namespace
