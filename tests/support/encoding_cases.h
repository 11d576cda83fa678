// The conversions between EUC-JP, Shift_JIS, CP932 and UTF-8 as a user runs them, one table for
// the Linux command's end-to-end tests and the Windows command's under wine: the options, the
// file before and after, the exit status and the lines on standard error (after the banner,
// with LF; the Windows tests put CR LF in).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "texts.h"

namespace encoding_cases {

// A CSV file as Excel saves it: CP932 with CR LF, with an IBM extension (髙, FB FC), a NEC one
// (①, 87 40) and a cell with two Unicode forms (～, 81 60): 名前,住所 / 髙橋,東京都 / ①,～.
inline const std::string CSV_CP932 =
    "\x96\xbc\x91\x4f,\x8f\x5a\x8f\x8a\r\n"
    "\xfb\xfc\x8b\xb4,\x93\x8c\x8b\x9e\x93\x73\r\n"
    "\x87\x40,\x81\x60\r\n";
// The same in UTF-8 with LF, ～ in Microsoft's form U+FF5E as CP932 reads it.
inline const std::string CSV_UTF8 =
    "\xe5\x90\x8d\xe5\x89\x8d,\xe4\xbd\x8f\xe6\x89\x80\n"
    "\xe9\xab\x99\xe6\xa9\x8b,\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\n"
    "\xe2\x91\xa0,\xef\xbd\x9e\n";
inline const std::string CSV_UTF8_CR_LF =
    "\xe5\x90\x8d\xe5\x89\x8d,\xe4\xbd\x8f\xe6\x89\x80\r\n"
    "\xe9\xab\x99\xe6\xa9\x8b,\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\r\n"
    "\xe2\x91\xa0,\xef\xbd\x9e\r\n";
inline const std::string BOM = "\xef\xbb\xbf";

// The six cells 0x8160 0x8161 0x817C 0x8191 0x8192 0x81CA (〜 ‖ − ¢ £ ¬), and their two forms
// in UTF-8: the JIS ones (U+301C U+2016 U+2212 U+00A2 U+00A3 U+00AC) and Microsoft's (U+FF5E
// U+2225 U+FF0D U+FFE0 U+FFE1 U+FFE2).
inline const std::string SIX_CELLS = "\x81\x60\x81\x61\x81\x7c\x81\x91\x81\x92\x81\xca\n";
inline const std::string SIX_JIS_FORMS =
    "\xe3\x80\x9c\xe2\x80\x96\xe2\x88\x92\xc2\xa2\xc2\xa3\xc2\xac\n";
inline const std::string SIX_MICROSOFT_FORMS =
    "\xef\xbd\x9e\xe2\x88\xa5\xef\xbc\x8d\xef\xbf\xa0\xef\xbf\xa1\xef\xbf\xa2\n";
// The six in EUC-JP (A1C1 A1C2 A1DD A1F1 A1F2 A2CC).
inline const std::string SIX_EUC = "\xa1\xc1\xa1\xc2\xa1\xdd\xa1\xf1\xa1\xf2\xa2\xcc\n";

// 東京都 in each encoding; 丂 (JIS X 0212, 8F B0 A1 in EUC-JP).
inline const std::string TOKYO_UTF8 = "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\n";
inline const std::string TOKYO_EUC = "\xc5\xec\xb5\xfe\xc5\xd4\n";
inline const std::string TOKYO_SJIS = "\x93\x8c\x8b\x9e\x93\x73\n";
inline const std::string TOKYO_JIS_X_0212_EUC = "\xc5\xec\xb5\xfe\xc5\xd4\x8f\xb0\xa1\n";
inline const std::string TOKYO_JIS_X_0212_UTF8 =
    "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\xe4\xb8\x82\n";
// ｶｿｳｼﾃﾝ, half-width katakana, in Shift_JIS and EUC-JP.
inline const std::string KANA_SJIS = "\xb6\xbf\xb3\xbc\xc3\xdd\n";
inline const std::string KANA_EUC = "\x8e\xb6\x8e\xbf\x8e\xb3\x8e\xbc\x8e\xc3\x8e\xdd\n";
inline const std::string KANA_UTF8 =
    "\xef\xbd\xb6\xef\xbd\xbf\xef\xbd\xb3\xef\xbd\xbc\xef\xbe\x83\xef\xbe\x9d\n";

struct Case {
    const char* name;
    std::vector<std::string> options;  // the file a.txt follows them
    std::string before;
    std::string after;  // the file afterwards: `before` when the file is left
    int status;
    std::string err;  // after the banner
};

// Each case runs on one file, a.txt.
inline const std::string TOKYO_UTF16LE_CR_LF =
    std::string("\xff\xfe\x71\x67\xac\x4e\xfd\x90\x0d\x00\x0a\x00", 12);
inline const std::string TOKYO_UTF16 = std::string("\xff\xfe\x71\x67\xac\x4e\xfd\x90\x0a\x00", 10);
inline const std::string TOKYO_ISO_2022_JP = "\x1b$BEl5~ET\x1b(B\n";

inline const std::vector<Case> CONVERSIONS = {
    // The encodings through their readers and writers of their own: Excel's and Notepad's
    // "Unicode" text (UTF-16 with its mark), mail's ISO-2022-JP, a cell of JIS X 0213 that
    // stands for two characters, a character of NEC's row 13 in eucJP-ms.
    {"ExcelUnicodeTextToUnix", {"/U", "--from=utf-16"}, TOKYO_UTF16LE_CR_LF, TOKYO_EUC, 0, ""},
    {"Utf8ToUtf16", {"--from=utf-8", "--to=utf-16"}, TOKYO_UTF8, TOKYO_UTF16, 0, ""},
    {"IsoTwentyTwentyTwoJpToUtf8",
     {"--from=iso-2022-jp", "--to=utf-8"},
     TOKYO_ISO_2022_JP,
     TOKYO_UTF8,
     0,
     ""},
    {"Utf8ToIsoTwentyTwentyTwoJp",
     {"--from=utf-8", "--to=iso-2022-jp"},
     TOKYO_UTF8,
     TOKYO_ISO_2022_JP,
     0,
     ""},
    {"JisX0213PairToUtf8",
     {"--from=euc-jis-2004", "--to=utf-8"},
     "\xa4\xf7\n",
     "\xe3\x81\x8b\xe3\x82\x9a\n",
     0,
     ""},
    {"Utf8PairToShiftJis2004",
     {"--from=utf-8", "--to=shift_jis-2004"},
     "\xe3\x81\x8b\xe3\x82\x9a\n",
     "\x82\xf5\n",
     0,
     ""},
    {"EucJpMsRowThirteenToUtf8",
     {"--from=euc-jp-ms", "--to=utf-8"},
     "\xad\xa1\n",
     "\xe2\x91\xa0\n",
     0,
     ""},
    // Excel's CSV to UTF-8, with the Unix side's line ends, and back.
    {"ExcelCsvToUtf8", {"/U", "--to=utf-8"}, CSV_CP932, CSV_UTF8, 0, ""},
    {"ExcelCsvToUtf8WithBom", {"/U", "--to=utf-8", "--bom"}, CSV_CP932, BOM + CSV_UTF8, 0, ""},
    {"ExcelCsvToUtf8CodeOnly", {"--from=cp932", "--to=utf-8"}, CSV_CP932, CSV_UTF8_CR_LF, 0, ""},
    {"Utf8ToExcel", {"/D", "--from=utf-8"}, CSV_UTF8, CSV_CP932, 0, ""},
    {"Utf8WithBomToExcel", {"/D", "--from=UTF8"}, BOM + CSV_UTF8, CSV_CP932, 0, ""},
    {"Utf8WithBomCodeOnly",
     {"--from=utf-8", "--to=windows-31j"},
     BOM + CSV_UTF8_CR_LF,
     CSV_CP932,
     0,
     ""},
    // The six cells: written to CP932 both forms give the cell, read from it Microsoft's forms;
    // Shift_JIS and EUC-JP read as the JIS forms.
    {"SixCellsJisFormsToCp932", {"--from=utf-8", "--to=cp932"}, SIX_JIS_FORMS, SIX_CELLS, 0, ""},
    {"SixCellsMicrosoftFormsToCp932",
     {"--from=utf-8", "--to=cp932"},
     SIX_MICROSOFT_FORMS,
     SIX_CELLS,
     0,
     ""},
    {"SixCellsFromCp932", {"--from=cp932", "--to=utf-8"}, SIX_CELLS, SIX_MICROSOFT_FORMS, 0, ""},
    {"SixCellsFromShiftJis", {"--from=shift_jis", "--to=utf-8"}, SIX_CELLS, SIX_JIS_FORMS, 0, ""},
    {"SixCellsJisFormsToShiftJis", {"--from=utf-8", "--to=sjis"}, SIX_JIS_FORMS, SIX_CELLS, 0, ""},
    {"SixCellsFromEuc", {"--from=euc-jp", "--to=utf-8"}, SIX_EUC, SIX_JIS_FORMS, 0, ""},
    // Written to Shift_JIS and EUC-JP, Microsoft's forms give the cells too, so that CP932's
    // cells reach EUC-JP.
    {"SixCellsMicrosoftFormsToShiftJis",
     {"--from=utf-8", "--to=shift_jis"},
     SIX_MICROSOFT_FORMS,
     SIX_CELLS,
     0,
     ""},
    {"SixCellsMicrosoftFormsToEuc",
     {"--from=utf-8", "--to=euc-jp"},
     SIX_MICROSOFT_FORMS,
     SIX_EUC,
     0,
     ""},
    {"SixCellsFromCp932ToEuc", {"/U", "--from=cp932"}, SIX_CELLS, SIX_EUC, 0, ""},
    // EUC-JP with JIS X 0212 to UTF-8, and UTF-8 to EUC-JP with the Unix side's line ends.
    {"EucToUtf8",
     {"--from=euc-jp", "--to=utf-8"},
     TOKYO_JIS_X_0212_EUC,
     TOKYO_JIS_X_0212_UTF8,
     0,
     ""},
    {"Utf8ToEucUnixLines", {"/U", "--from=utf-8"}, "x\r\n" + TOKYO_UTF8, "x\n" + TOKYO_EUC, 0, ""},
    {"EucToCp932WindowsLines",
     {"/D", "--to=cp932"},
     TOKYO_EUC,
     "\x93\x8c\x8b\x9e\x93\x73\r\n",
     0,
     ""},
    // A character that the target lacks: the file is left, with its line.
    {"EmojiToShiftJis",
     {"--from=utf-8", "--to=shift_jis"},
     "a\xf0\x9f\x98\x80\n",
     "a\xf0\x9f\x98\x80\n",
     4,
     texts::verdict_line("a.txt", 1, 2, 1, "F0 9F 98 80",
                         texts::reason_no_form("U+1F600", "Shift_JIS"))},
    {"EmojiToExcel",
     {"/D", "--from=utf-8"},
     "x\n" + std::string("\xe6\x9d\xb1\xe4\xba\xac\xf0\x9f\x98\x80\n"),
     "x\n" + std::string("\xe6\x9d\xb1\xe4\xba\xac\xf0\x9f\x98\x80\n"),
     4,
     texts::verdict_line("a.txt", 2, 7, 8, "F0 9F 98 80",
                         texts::reason_no_form("U+1F600", "CP932"))},
    {"NecExtensionToEuc",
     {"/U", "--from=cp932"},
     "ab\r\n\x87\x40\r\n",
     "ab\r\n\x87\x40\r\n",
     4,
     texts::verdict_line("a.txt", 2, 1, 4, "87 40", texts::reason_no_form("U+2460", "EUC-JP"))},
    // UTF-8 under /U is refused as looking like UTF-8; half-width katakana in Shift_JIS is not
    // taken for EUC-JP.
    {"TokyoInUtf8UnderUStrict",
     {"/U", "--strict"},
     TOKYO_UTF8,
     TOKYO_UTF8,
     4,
     texts::verdict_line("a.txt", 1, 1, 0, "E6 9D B1", texts::REASON_LOOKS_LIKE_UTF8)},
    {"HalfWidthKanaUnderUStrict", {"/U", "--strict"}, KANA_SJIS, KANA_EUC, 0, ""},
};

// Arguments that are a bad parameter, with the line that names the argument (empty: none).
struct BadCase {
    const char* name;
    std::vector<std::string> args;
    std::string line;  // after the bad-parameter message
};

inline const std::vector<BadCase> BAD_NAMES = {
    {"UnknownTarget", {"--to=latin1", "a.txt"}, "--to=latin1: " + texts::NOT_AN_ENCODING + "\n"},
    {"UnknownSourceUnderD",
     {"/D", "--from=utf-32", "a.txt"},
     "--from=utf-32: " + texts::NOT_AN_ENCODING + "\n"},
    {"UnknownTargetInTheNextArgument",
     {"--to", "jis", "a.txt"},
     "jis: " + texts::NOT_AN_ENCODING + "\n"},
    {"EmptyName", {"/U", "--to=", "a.txt"}, "--to=: " + texts::NOT_AN_ENCODING + "\n"},
    {"NoName", {"/U", "--to"}, "--to: " + texts::NO_ENCODING + "\n"},
    {"SameEncoding",
     {"/D", "--from=shift_jis", "a.txt"},
     "--from=shift_jis: " + texts::SAME_ENCODING + "\n"},
    {"SameEncodingBothNamed",
     {"--from=utf8", "--to=UTF-8", "a.txt"},
     "--to=UTF-8: " + texts::SAME_ENCODING + "\n"},
    {"BomWithoutUtf8", {"/D", "--bom", "a.txt"}, "--bom: " + texts::BOM_NOT_UTF8 + "\n"},
    {"OptionNamesAreExact", {"--TO=utf-8", "a.txt"}, "--TO=utf-8: " + texts::UNKNOWN_OPTION + "\n"},
};

// A mixed tree, as recognition meets it: each file, what it is before a run of --to=utf-8 and
// after it, and what it holds afterwards.
struct TreeFile {
    const char* name;
    std::string before;
    std::string after;      // after --to=utf-8: `before` when it is left
    std::string was;        // what --check says of it before
    std::string is;         // and after
    bool left_with_a_line;  // left for being in no one encoding
};

// "ab", then 東京 in UTF-8 and a byte that is nothing in any encoding: UTF-8 reads furthest.
inline const std::string MALFORMED = "ab\n\xe6\x9d\xb1\xe4\xba\xac\xff\n";

inline const std::vector<TreeFile> MIXED_TREE = {
    // café: é (C3 A9) is UTF-8 and an EUC-JP kanji alike, but far likelier UTF-8.
    {"ambiguous.txt", "caf\xc3\xa9\n", "caf\xc3\xa9\n", "UTF-8" + texts::from_characters(0, 0, 1),
     "UTF-8" + texts::from_characters(0, 0, 1), false},
    {"ascii.txt", "plain text\r\n", "plain text\r\n", "ASCII", "ASCII", false},
    {"bad.txt", MALFORMED, MALFORMED,
     texts::none("UTF-8", 2, 7, 9, "FF", texts::reason_first_byte("UTF-8")),
     texts::none("UTF-8", 2, 7, 9, "FF", texts::reason_first_byte("UTF-8")), true},
    // ①髙 with CR LF: CP932's NEC and IBM extensions.
    {"cp932.txt", "\x87\x40\xfb\xfc\r\n", "\xe2\x91\xa0\xe9\xab\x99\r\n",
     "CP932" + texts::from_characters(0, 1, 1), "UTF-8" + texts::from_characters(0, 1, 1), false},
    {"euc.txt", TOKYO_JIS_X_0212_EUC, TOKYO_JIS_X_0212_UTF8, "EUC-JP" + texts::ONLY_READING,
     "UTF-8" + texts::from_characters(0, 4, 0), false},
    {"kana.txt", KANA_SJIS, KANA_UTF8, "Shift_JIS" + texts::from_characters(6, 0, 0),
     "UTF-8" + texts::from_characters(6, 0, 0), false},
    // 〜東京都へ: Shift_JIS, read as CP932 on its way to UTF-8, so 〜 comes out as U+FF5E.
    {"sjis.txt", "\x81\x60\x93\x8c\x8b\x9e\x93\x73\x82\xd6\n",
     "\xef\xbd\x9e\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\xe3\x81\xb8\n",
     "Shift_JIS" + texts::from_characters(1, 3, 1), "UTF-8" + texts::ONLY_READING, false},
    {"utf8-bom.txt", BOM + TOKYO_UTF8, BOM + TOKYO_UTF8, "UTF-8" + texts::WITH_BOM,
     "UTF-8" + texts::WITH_BOM, false},
    {"utf8.txt", TOKYO_UTF8, TOKYO_UTF8, "UTF-8" + texts::from_characters(0, 3, 0),
     "UTF-8" + texts::from_characters(0, 3, 0), false},
};

// How GoogleTest shows a case: its name and its arguments.
inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& option : c.options) *os << " " << option;
}

inline void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& arg : c.args) *os << " " << arg;
}

}  // namespace encoding_cases
