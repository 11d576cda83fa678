// The command's texts, byte for byte, as the tests expect them on the standard streams: the
// Shift_JIS bytes that the command stores, their CR LF form for the Windows build, and the
// UTF-8 form that a UTF-8 terminal shows. One table for the unit, end-to-end and wine tests.
#pragma once

#include <string>

namespace texts {

// `text` with a CR before every LF: what a stream in text mode writes, and so the texts as the
// Windows build's standard streams put them out.
inline std::string crlf(const std::string& text) {
    std::string written;
    written.reserve(2 * text.size());
    for (char c : text) {
        if (c == '\n') written += '\r';
        written += c;
    }
    return written;
}

inline const std::string BANNER = "KOTOBANE Ver1.01\n\n";
// 該当するファイルが存在しません
inline const std::string NO_MATCH =
    "\x8a\x59\x93\x96\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x91\xb6\x8d\xdd"
    "\x82\xb5\x82\xdc\x82\xb9\x82\xf1\n";
// ファイルアクセスエラー
inline const std::string FILE_ACCESS =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x41\x83\x4e\x83\x5a\x83\x58\x83\x47\x83\x89\x81\x5b\n";
// ファイルのコピーでエラーが発生しました
inline const std::string COPY_FAILED =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x83\x52\x83\x73\x81\x5b\x82\xc5\x83\x47\x83\x89"
    "\x81\x5b\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\n";
// 作業ディレクトリが異常です
inline const std::string WORKDIR_BAD =
    "\x8d\xec\x8b\xc6\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xaa\x88\xd9\x8f\xed"
    "\x82\xc5\x82\xb7\n";
// 作業ディレクトリの空きが足りません
inline const std::string WORKDIR_FULL =
    "\x8d\xec\x8b\xc6\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xcc\x8b\xf3\x82\xab"
    "\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";

// The usage text, the seven texts in their order
inline const std::string USAGE =
    "\x81\x79\x8f\x91\x8e\xae\x81\x7a"
    "KOTOBANE /D|/U [/C] [/E] file\n\n"
    "   /D  UNIX(EUC) -> MS-DOS(SJIS)\n"
    "   /U  MS-DOS(SJIS) -> UNIX(EUC)\n"
    "   /C  \x83\x52\x81\x5b\x83\x68\x95\xcf\x8a\xb7\x82\xcc\x82\xdd"
    "(\x89\xfc\x8d\x73\x82\xcd\x82\xbb\x82\xcc\x82\xdc\x82\xdc)\n"
    "   /E  \x8e\xc0\x8d\x73\x8a\x6d\x94\x46\x82\xcc\x96\xe2\x82\xa2\x8d\x87\x82\xed\x82\xb9\x82"
    "\xf0\x82\xb7\x82\xe9\n\n"
    "   \x8c\xb3\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8f\xe3\x8f\x91\x82\xab\x82\xb3"
    "\x82\xea\x82\xdc\x82\xb7\x82\xcc\x82\xc5"
    "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x95\x4b\x82\xb8\x82\xc6\x82\xc1"
    "\x82\xc4\x82\xa8\x82\xa2\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\n";
// What "--help" writes after the usage text: an empty line, then the long options:
// "   --help     この説明を表示する", "   --version  バージョンを表示する",
// "   --         これより後の引数はすべてファイル"
inline const std::string HELP_LINES =
    "\n"
    "   --help     \x82\xb1\x82\xcc\x90\xe0\x96\xbe\x82\xf0\x95\x5c\x8e\xa6\x82\xb7\x82\xe9\n"
    "   --version  "
    "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xf0\x95\x5c\x8e\xa6\x82\xb7\x82\xe9\n"
    "   --         \x82\xb1\x82\xea\x82\xe6\x82\xe8\x8c\xe3\x82\xcc\x88\xf8\x90\x94\x82\xcd\x82\xb7"
    "\x82\xd7\x82\xc4\x83\x74\x83\x40\x83\x43\x83\x8b\n";
// What "--version" writes.
inline const std::string VERSION = "kotobane 1.01\n";
// パラメータの指定に誤りがあります
inline const std::string BAD_PARAMETER =
    "\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x82\xcc\x8e\x77\x92\xe8\x82\xc9\x8c\xeb\x82\xe8"
    "\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\n";
// よろしいですか <Y/N>?
inline const std::string PROMPT =
    "\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9 <Y/N>? ";

// The texts that the tests read on a UTF-8 terminal, as it shows them.
namespace utf8 {

inline const std::string NO_MATCH = "該当するファイルが存在しません\n";
inline const std::string BAD_PARAMETER = "パラメータの指定に誤りがあります\n";
inline const std::string PROMPT = "よろしいですか <Y/N>? ";
inline const std::string USAGE =
    "【書式】KOTOBANE /D|/U [/C] [/E] file\n\n"
    "   /D  UNIX(EUC) -> MS-DOS(SJIS)\n"
    "   /U  MS-DOS(SJIS) -> UNIX(EUC)\n"
    "   /C  コード変換のみ(改行はそのまま)\n"
    "   /E  実行確認の問い合わせをする\n\n"
    "   元のファイルは上書きされますのでバックアップを必ずとっておいてください\n";
inline const std::string HELP_LINES =
    "\n"
    "   --help     この説明を表示する\n"
    "   --version  バージョンを表示する\n"
    "   --         これより後の引数はすべてファイル\n";

}  // namespace utf8

}  // namespace texts
