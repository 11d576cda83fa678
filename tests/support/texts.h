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
// What "--version" writes.
inline const std::string VERSION = "kotobane 1.01\n";
// What "--list" writes: each encoding's name and its aliases.
inline const std::string LIST =
    "shift_jis       shift-jis, sjis\n"
    "euc-jp          eucjp\n"
    "cp932           windows-31j, ms932\n"
    "utf-8           utf8\n"
    "iso-2022-jp     iso2022jp, csiso2022jp\n"
    "utf-16          utf16\n"
    "utf-16le        utf16le\n"
    "utf-16be        utf16be\n"
    "euc-jis-2004    euc-jisx0213, eucjis2004\n"
    "shift_jis-2004  shift_jisx0213, sjis-2004\n"
    "euc-jp-ms       eucjp-ms, eucjpms\n";
// パラメータの指定に誤りがあります
inline const std::string BAD_PARAMETER =
    "\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x82\xcc\x8e\x77\x92\xe8\x82\xc9\x8c\xeb\x82\xe8"
    "\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\n";
// よろしいですか <Y/N>?
inline const std::string PROMPT =
    "\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9 <Y/N>? ";

// The line for a file that --strict or --check finds not well-formed: its word for the offset,
// and the reasons.
inline const std::string OFFSET = "\x83\x49\x83\x74\x83\x5a\x83\x62\x83\x67";  // オフセット
// JIS X 0212 の文字です (Shift_JIS にはありません)
inline const std::string REASON_JIS_X_0212 =
    "JIS X 0212 \x82\xcc\x95\xb6\x8e\x9a\x82\xc5\x82\xb7 (Shift_JIS \x82\xc9\x82\xcd"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1)";
// EUC-JP の文字の始まりになりえないバイトです
inline const std::string REASON_EUC_FIRST_BYTE =
    "EUC-JP \x82\xcc\x95\xb6\x8e\x9a\x82\xcc\x8e\x6e\x82\xdc\x82\xe8\x82\xc9\x82\xc8"
    "\x82\xe8\x82\xa6\x82\xc8\x82\xa2\x83\x6f\x83\x43\x83\x67\x82\xc5\x82\xb7";
// Shift_JIS の文字の始まりになりえないバイトです
inline const std::string REASON_SJIS_FIRST_BYTE =
    "Shift_JIS \x82\xcc\x95\xb6\x8e\x9a\x82\xcc\x8e\x6e\x82\xdc\x82\xe8\x82\xc9\x82\xc8"
    "\x82\xe8\x82\xa6\x82\xc8\x82\xa2\x83\x6f\x83\x43\x83\x67\x82\xc5\x82\xb7";
// 2 バイト目が正しくありません
inline const std::string REASON_SECOND_BYTE =
    "2 \x83\x6f\x83\x43\x83\x67\x96\xda\x82\xaa\x90\xb3\x82\xb5\x82\xad\x82\xa0\x82\xe8"
    "\x82\xdc\x82\xb9\x82\xf1";
// ファイルが文字の途中で終わっています
inline const std::string REASON_CUT_OFF =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x95\xb6\x8e\x9a\x82\xcc\x93\x72\x92\x86"
    "\x82\xc5\x8f\x49\x82\xed\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
// 改行がすでに CR LF です
inline const std::string REASON_CR_LF =
    "\x89\xfc\x8d\x73\x82\xaa\x82\xb7\x82\xc5\x82\xc9 CR LF \x82\xc5\x82\xb7";
// 0x1A の後にもデータがあります
inline const std::string REASON_AFTER_END_MARK =
    "0x1A \x82\xcc\x8c\xe3\x82\xc9\x82\xe0\x83\x66\x81\x5b\x83\x5e\x82\xaa\x82\xa0\x82\xe8"
    "\x82\xdc\x82\xb7";
// すでに EUC-JP のようです
inline const std::string REASON_LOOKS_LIKE_EUC =
    "\x82\xb7\x82\xc5\x82\xc9 EUC-JP \x82\xcc\x82\xe6\x82\xa4\x82\xc5\x82\xb7";

// The lines that name a file: "name: " and one of these, then LF.
// 変換中にほかのプログラムが変更したので、置き換えませんでした
inline const std::string FILE_CHANGED =
    "\x95\xcf\x8a\xb7\x92\x86\x82\xc9\x82\xd9\x82\xa9\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83\x89\x83"
    "\x80\x82\xaa\x95\xcf\x8d\x58\x82\xb5\x82\xbd\x82\xcc\x82\xc5\x81\x41\x92\x75\x82\xab\x8a\xb7"
    "\x82\xa6\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// ほかのプログラムがロックしているので、変換しませんでした
inline const std::string FILE_LOCKED =
    "\x82\xd9\x82\xa9\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x82\xaa\x83\x8d\x83\x62\x83"
    "\x4e\x82\xb5\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5\x81\x41\x95\xcf\x8a\xb7\x82\xb5\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// 前回の書き換えで残ったバックアップです (元のファイルは変換しません)
inline const std::string BACKUP_FOUND =
    "\x91\x4f\x89\xf1\x82\xcc\x8f\x91\x82\xab\x8a\xb7\x82\xa6\x82\xc5\x8e\x63\x82\xc1\x82\xbd\x83"
    "\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xc5\x82\xb7 "
    "(\x8c\xb3\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82"
    "\xb9\x82\xf1)";
// 元の内容はこのバックアップに残っています
inline const std::string BACKUP_KEPT =
    "\x8c\xb3\x82\xcc\x93\xe0\x97\x65\x82\xcd\x82\xb1\x82\xcc\x83\x6f\x83\x62\x83\x4e\x83\x41\x83"
    "\x62\x83\x76\x82\xc9\x8e\x63\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
// 作業用のファイルを削除できませんでした
inline const std::string LEFT_BEHIND =
    "\x8d\xec\x8b\xc6\x97\x70\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\xed\x8f\x9c\x82"
    "\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// ディスクへの書き込みでエラーが起きたので、置き換えませんでした
inline const std::string DISK_FAILED =
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xd6\x82\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc5"
    "\x83\x47\x83\x89\x81\x5b\x82\xaa\x8b\x4e\x82\xab\x82\xbd\x82\xcc\x82\xc5\x81\x41\x92\x75"
    "\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// ディスクの空きが足りないので、置き換えませんでした
inline const std::string DISK_FULL =
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xcc\x8b\xf3\x82\xab\x82\xaa\x91\xab\x82\xe8\x82\xc8"
    "\x82\xa2\x82\xcc\x82\xc5\x81\x41\x92\x75\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb9\x82\xf1"
    "\x82\xc5\x82\xb5\x82\xbd";
// バックアップを作る空きが足りないので、置き換えませんでした
inline const std::string BACKUP_NO_ROOM =
    "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x8d\xec\x82\xe9\x8b\xf3\x82\xab"
    "\x82\xaa\x91\xab\x82\xe8\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x81\x41\x92\x75\x82\xab\x8a\xb7"
    "\x82\xa6\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// 追記のみか変更不可の属性 (chattr +a, +i) があるので、置き換えられません
inline const std::string APPEND_ONLY =
    "\x92\xc7\x8b\x4c\x82\xcc\x82\xdd\x82\xa9\x95\xcf\x8d\x58\x95\x73\x89\xc2\x82\xcc\x91\xae"
    "\x90\xab (chattr +a, +i) \x82\xaa\x82\xa0\x82\xe9\x82\xcc\x82\xc5\x81\x41\x92\x75\x82\xab"
    "\x8a\xb7\x82\xa6\x82\xe7\x82\xea\x82\xdc\x82\xb9\x82\xf1";
// この名前はほかのファイルが使っているので、バックアップを作れません (元のファイルは変換しません)
inline const std::string BACKUP_NAME_TAKEN =
    "\x82\xb1\x82\xcc\x96\xbc\x91\x4f\x82\xcd\x82\xd9\x82\xa9\x82\xcc\x83\x74\x83\x40\x83\x43"
    "\x83\x8b\x82\xaa\x8e\x67\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5\x81\x41\x83\x6f"
    "\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x8d\xec\x82\xea\x82\xdc\x82\xb9\x82\xf1 ("
    "\x8c\xb3\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x95\xcf\x8a\xb7\x82\xb5\x82\xdc"
    "\x82\xb9\x82\xf1)";
// 一時ディレクトリが電源断で消える場所 (tmpfs) にあるので、バックアップを置けません
// (変換しませんでした)
inline const std::string BACKUP_VOLATILE =
    "\x88\xea\x8e\x9e\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xaa\x93\x64\x8c\xb9"
    "\x92\x66\x82\xc5\x8f\xc1\x82\xa6\x82\xe9\x8f\xea\x8f\x8a (tmpfs) \x82\xc9\x82\xa0\x82\xe9"
    "\x82\xcc\x82\xc5\x81\x41\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x92\x75"
    "\x82\xaf\x82\xdc\x82\xb9\x82\xf1 (\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
    "\x82\xb5\x82\xbd)";
// ほかのプログラムが書き込み用に開いているので、変換しませんでした
inline const std::string FILE_IN_USE =
    "\x82\xd9\x82\xa9\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x82\xaa\x8f\x91\x82\xab"
    "\x8d\x9e\x82\xdd\x97\x70\x82\xc9\x8a\x4a\x82\xa2\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5"
    "\x81\x41\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// 中断された以前の実行が残したファイルです (確かめてから削除してください)
inline const std::string LEFT_BY_EARLIER_RUN =
    "\x92\x86\x92\x66\x82\xb3\x82\xea\x82\xbd\x88\xc8\x91\x4f\x82\xcc\x8e\xc0\x8d\x73\x82\xaa"
    "\x8e\x63\x82\xb5\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xb7 (\x8a\x6d\x82\xa9"
    "\x82\xdf\x82\xc4\x82\xa9\x82\xe7\x8d\xed\x8f\x9c\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2)";
// ディスクのエラーで、新しい内容に置き換わったか確かめられません
inline const std::string NEW_NAME_UNSURE =
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xcc\x83\x47\x83\x89\x81\x5b\x82\xc5\x81\x41\x90\x56"
    "\x82\xb5\x82\xa2\x93\xe0\x97\x65\x82\xc9\x92\x75\x82\xab\x8a\xb7\x82\xed\x82\xc1\x82\xbd"
    "\x82\xa9\x8a\x6d\x82\xa9\x82\xdf\x82\xe7\x82\xea\x82\xdc\x82\xb9\x82\xf1";
inline std::string about(const std::string& name, const std::string& text) {
    return name + ": " + text + "\n";
}

// The reasons for the offences of UTF-8, and of a character that the target lacks.
// すでに UTF-8 のようです
inline const std::string REASON_LOOKS_LIKE_UTF8 =
    "\x82\xb7\x82\xc5\x82\xc9 UTF-8 \x82\xcc\x82\xe6\x82\xa4\x82\xc5\x82\xb7";
// UTF-8 の続きのバイトが正しくありません
inline const std::string REASON_BAD_CONTINUATION =
    "UTF-8 \x82\xcc\x91\xb1\x82\xab\x82\xcc\x83\x6f\x83\x43\x83\x67\x82\xaa\x90\xb3\x82\xb5"
    "\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// 必要より長い UTF-8 の形です
inline const std::string REASON_OVERLONG =
    "\x95\x4b\x97\x76\x82\xe6\x82\xe8\x92\xb7\x82\xa2 UTF-8 \x82\xcc\x8c\x60\x82\xc5\x82\xb7";
// サロゲート (U+D800-U+DFFF) の形です
inline const std::string REASON_SURROGATE =
    "\x83\x54\x83\x8d\x83\x51\x81\x5b\x83\x67 (U+D800-U+DFFF) \x82\xcc\x8c\x60\x82\xc5\x82\xb7";
// U+10FFFF を超えています
inline const std::string REASON_BEYOND_UNICODE =
    "U+10FFFF \x82\xf0\x92\xb4\x82\xa6\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
// "<encoding> の文字の始まりになりえないバイトです"
inline std::string reason_first_byte(const std::string& encoding) {
    return encoding +
           " \x82\xcc\x95\xb6\x8e\x9a\x82\xcc\x8e\x6e\x82\xdc\x82\xe8\x82\xc9\x82\xc8\x82\xe8"
           "\x82\xa6\x82\xc8\x82\xa2\x83\x6f\x83\x43\x83\x67\x82\xc5\x82\xb7";
}
// "U+1F600 は Shift_JIS にはありません"
inline std::string reason_no_form(const std::string& code_point, const std::string& encoding) {
    return code_point + " \x82\xcd " + encoding +
           " \x82\xc9\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
}

// The line of a file whose conversion left it: "name:line:column: オフセット N (bytes): why".
inline std::string verdict_line(const std::string& name, int line, int column, long offset,
                                const std::string& bytes, const std::string& reason) {
    return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + OFFSET + " " +
           std::to_string(offset) + " (" + bytes + "): " + reason + "\n";
}

// What a file found in no one encoding is: "文字コードを決められません (EUC-JP, Shift_JIS)", and
// "どの文字コードでもありません (UTF-8 では 3:5: オフセット 12 (E3 81): reason)".
inline std::string several(const std::string& candidates) {
    return "\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xf0\x8c\x88\x82\xdf\x82\xe7\x82\xea"
           "\x82\xdc\x82\xb9\x82\xf1 (" +
           candidates + ")";
}
inline std::string none(const std::string& encoding, int line, int column, long offset,
                        const std::string& bytes, const std::string& reason) {
    return "\x82\xc7\x82\xcc\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xc5\x82\xe0\x82\xa0"
           "\x82\xe8\x82\xdc\x82\xb9\x82\xf1 (" +
           encoding + " \x82\xc5\x82\xcd " + std::to_string(line) + ":" + std::to_string(column) +
           ": " + OFFSET + " " + std::to_string(offset) + " (" + bytes + "): " + reason + ")";
}
// " (BOM 付き)", after UTF-8
inline const std::string WITH_BOM = " (BOM \x95\x74\x82\xab)";
// On what recognition decided, after the encoding's name: " (ほかの文字コードとしては正しくあり
// ません)", " (かな 1、漢字 2、その他 0 文字から)".
inline const std::string ONLY_READING =
    " (\x82\xd9\x82\xa9\x82\xcc\x95\xb6\x8e\x9a\x83R\x81[\x83h\x82\xc6\x82\xb5\x82\xc4\x82\xcd"
    "\x90\xb3\x82\xb5\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1)";
inline std::string from_characters(int kana, int kanji, int other) {
    return " (\x82\xa9\x82\xc8 " + std::to_string(kana) +
           "\x81"
           "A\x8a\xbf\x8e\x9a " +
           std::to_string(kanji) +
           "\x81"
           "A\x82\xbb\x82\xcc\x91\xbc " +
           std::to_string(other) + " \x95\xb6\x8e\x9a\x82\xa9\x82\xe7)";
}
// What a file that is not converted looks like: "ISO-2022-JP のようです (変換しません)", and
// "バイナリデータのようです (変換しません)".
inline std::string looks_like(const std::string& name) {
    return name +
           " \x82\xcc\x82\xe6\x82\xa4\x82\xc5\x82\xb7 (\x95\xcf\x8a\xb7\x82\xb5\x82\xdc"
           "\x82\xb9\x82\xf1)";
}
inline const std::string LOOKS_LIKE_BINARY_DATA =
    "\x83o\x83"
    "C\x83i\x83\x8a\x83"
    "f\x81[\x83^\x82\xcc\x82\xe6\x82\xa4\x82\xc5\x82\xb7 ("
    "\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1)";
// After the reason of a file that /D or /U leave for what it looks like: " (--force で変換します)"
inline const std::string FORCE_CONVERTS =
    " (--force \x82\xc5\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb7)";
// すでに Shift_JIS のようです; UTF-16 か UTF-32 のようです
inline const std::string REASON_LOOKS_LIKE_SJIS =
    "\x82\xb7\x82\xc5\x82\xc9 Shift_JIS \x82\xcc\x82\xe6\x82\xa4\x82\xc5\x82\xb7";
inline const std::string REASON_LOOKS_LIKE_WIDE =
    "UTF-16 \x82\xa9 UTF-32 \x82\xcc\x82\xe6\x82\xa4\x82\xc5\x82\xb7";

// The line after the bad-parameter message that names an argument: "argument: why".
// 文字コードの名前ではありません (kotobane --list で一覧できます)
inline const std::string NOT_AN_ENCODING =
    "\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xcc\x96\xbc\x91\x4f\x82\xc5\x82\xcd\x82\xa0\x82"
    "\xe8\x82\xdc\x82\xb9\x82\xf1 (kotobane --list "
    "\x82\xc5\x88\xea\x97\x97\x82\xc5\x82\xab\x82\xdc\x82\xb7)";
// 文字コードの名前がありません
inline const std::string NO_ENCODING =
    "\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xcc\x96\xbc\x91\x4f\x82\xaa\x82\xa0\x82\xe8"
    "\x82\xdc\x82\xb9\x82\xf1";
// 変換元と変換先が同じ文字コードです
inline const std::string SAME_ENCODING =
    "\x95\xcf\x8a\xb7\x8c\xb3\x82\xc6\x95\xcf\x8a\xb7\x90\xe6\x82\xaa\x93\xaf\x82\xb6\x95\xb6"
    "\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xc5\x82\xb7";
// UTF-8 か UTF-16 に変換するときだけ使えます
inline const std::string BOM_NOT_UTF8 =
    "UTF-8 \x82\xa9 UTF-16 "
    "\x82\xc9\x95\xcf\x8a\xb7\x82\xb7\x82\xe9\x82\xc6\x82\xab\x82\xbe\x82\xaf\x8e\x67"
    "\x82\xa6\x82\xdc\x82\xb7";

// The line after the bad-parameter message for an option outside the table:
// そのようなオプションはありません, and "X というオプションはありません" for a letter.
inline const std::string UNKNOWN_OPTION =
    "\x82\xbb\x82\xcc\x82\xe6\x82\xa4\x82\xc8\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93"
    "\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
inline std::string unknown_letter(char letter) {
    return std::string(1, letter) +
           " \x82\xc6\x82\xa2\x82\xa4\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82"
           "\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
}
// 標準入力の文字コードは調べられません (--from か /D, /U が要ります)
inline const std::string INPUT_NEEDS_SOURCE =
    "\x95\x57\x8f\x80\x93\xfc\x97\xcd\x82\xcc\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68"
    "\x82\xcd\x92\xb2\x82\xd7\x82\xe7\x82\xea\x82\xdc\x82\xb9\x82\xf1 (--from \x82"
    "\xa9 /D, /U \x82\xaa\x97\x76\x82\xe8\x82\xdc\x82\xb7)";
// --check とは一緒に使えません
inline const std::string CHECK_WITH_FILTER =
    "--check \x82\xc6\x82\xcd\x88\xea\x8f\x8f\x82\xc9\x8e\x67\x82\xa6\x82\xdc\x82\xb9"
    "\x82\xf1";

// The lines for a name written out in full that is not converted.
// 見つかりません
inline const std::string NAMED_MISSING = "\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// ディレクトリなので変換しません
inline const std::string NAMED_DIRECTORY =
    "\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xc8\x82\xcc\x82\xc5\x95\xcf"
    "\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
// 通常のファイルではないので変換しません
inline const std::string NAMED_NOT_PLAIN =
    "\x92\xca\x8f\xed\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd\x82\xc8"
    "\x82\xa2\x82\xcc\x82\xc5\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
// 隠しファイルなので変換しません
inline const std::string NAMED_HIDDEN =
    "\x89\x42\x82\xb5\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc8\x82\xcc\x82\xc5\x95\xcf"
    "\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
// システムファイルなので変換しません
inline const std::string NAMED_SYSTEM =
    "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc8\x82\xcc"
    "\x82\xc5\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
// 読み取り専用なので変換しません
inline const std::string NAMED_READ_ONLY =
    "\x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x90\xea\x97\x70\x82\xc8\x82\xcc\x82\xc5\x95\xcf"
    "\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
// ほかのユーザーのリンクを通るので変換しません
inline const std::string NAMED_FOREIGN_LINK =
    "\x82\xd9\x82\xa9\x82\xcc\x83\x86\x81\x5b\x83\x55\x81\x5b\x82\xcc\x83\x8a\x83\x93"
    "\x83\x4e\x82\xf0\x92\xca\x82\xe9\x82\xcc\x82\xc5\x95\xcf\x8a\xb7\x82\xb5\x82\xdc"
    "\x82\xb9\x82\xf1";
// 標準出力と同じファイルなので変換しません
inline const std::string NAMED_IS_OUTPUT =
    "\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc6\x93\xaf\x82\xb6\x83\x74\x83\x40\x83\x43"
    "\x83\x8b\x82\xc8\x82\xcc\x82\xc5\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
// パスが長すぎるので変換しません
inline const std::string NAMED_TOO_LONG =
    "\x83\x70\x83\x58\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xe9\x82\xcc\x82\xc5\x95\xcf"
    "\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
// 途中で止まった置き換えが残した元の内容です
inline const std::string LEFT_OLD_TEXT =
    "\x93\x72\x92\x86\x82\xc5\x8e\x7e\x82\xdc\x82\xc1\x82\xbd\x92\x75\x82\xab\x8a\xb7\x82\xa6\x82"
    "\xaa\x8e\x63\x82\xb5\x82\xbd\x8c\xb3\x82\xcc\x93\xe0\x97\x65\x82\xc5\x82\xb7";
// 途中で止まった置き換えが残した新しい内容です
inline const std::string LEFT_NEW_TEXT =
    "\x93\x72\x92\x86\x82\xc5\x8e\x7e\x82\xdc\x82\xc1\x82\xbd\x92\x75\x82\xab\x8a\xb7\x82\xa6\x82"
    "\xaa\x8e\x63\x82\xb5\x82\xbd\x90\x56\x82\xb5\x82\xa2\x93\xe0\x97\x65\x82\xc5\x82\xb7";
// 標準出力に書き込めませんでした
inline const std::string OUTPUT_FAILED =
    "\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\n";

// The texts in English, as the command writes them outside Japanese locales and code pages.
namespace english {

inline const std::string BANNER = "KOTOBANE Ver1.01\n\n";
inline const std::string BAD_PARAMETER = "kotobane: bad parameter\n";
inline const std::string NO_MATCH = "kotobane: no matching file\n";
inline const std::string FILE_ACCESS = "kotobane: file access error\n";
inline const std::string PROMPT = "Convert it? <Y/N>? ";
inline const std::string USAGE =
    "Usage: kotobane /D|/U [/C] [/E] file...\n\n"
    "   /D  UNIX(EUC) -> MS-DOS(SJIS)\n"
    "   /U  MS-DOS(SJIS) -> UNIX(EUC)\n"
    "   /C  convert the code only (line ends stay as they are)\n"
    "   /E  ask before each file\n\n"
    "   The files are overwritten in place, so be sure to keep a backup.\n";
// What "--help" writes: how the command is called, then every option.
inline const std::string HELP =
    "Usage: kotobane /D|/U [/C] [/E] [OPTION]... FILE...\n"
    "       kotobane --to=ENC [--from=ENC] [OPTION]... FILE...\n"
    "       kotobane --check [--porcelain [-z]] FILE...\n"
    "       kotobane -h | -V | -l\n"
    "\n"
    "  /D                 EUC-JP -> Shift_JIS, LF -> CR LF\n"
    "  /U                 Shift_JIS -> EUC-JP, CR LF -> LF, the text ends at 0x1A\n"
    "  /C                 convert the code only (line ends stay as they are)\n"
    "  /E                 ask before each file\n"
    "  --from=ENC         convert from the encoding ENC\n"
    "  --to=ENC           convert to the encoding ENC\n"
    "  --bom              write UTF-8 with a byte order mark\n"
    "  --strict           leave the files that are not well-formed in the source\n"
    "  --force            with /D or /U: convert a file that looks like another encoding\n"
    "  --check            convert nothing: say what each file is\n"
    "  --porcelain        with --check: one line per file, TOKEN<TAB>NAME\n"
    "  -z                 with --porcelain: end each line with NUL\n"
    "  --backup[=SUFFIX]  keep the old text beside, as NAME~ (or NAME and SUFFIX)\n"
    "  --keep-date        keep the times of the files converted\n"
    "  --stdout           write the converted text to standard output; the files stay\n"
    "  --as-is            with --stdout: write a file that would be left as it is\n"
    "  -q, /Q, --quiet    show neither the banner nor the names of the files\n"
    "  -h, --help         show this help\n"
    "  /?                 show the short usage\n"
    "  -V, --version      show the version\n"
    "  -l, --list         list the encodings (ENC) and their aliases\n"
    "  --                 every argument after it is a file\n"
    "  -                  as a file: standard input to standard output\n"
    "\n"
    "With /D or /U, --from and --to name the encoding of that side. Without them,\n"
    "--to converts the code alone, from --from or from what each file is found to be.\n"
    "Each file is overwritten in place: keep a backup, or use --backup.\n";
inline std::string working_directory(const std::string& directory,
                                     const std::string& variable = "TMPDIR") {
    return "kotobane: " + directory + ": the working directory (" + variable + " names another)\n";
}
inline const std::string CANNOT_ASK =
    "kotobane: /E: there is no terminal to ask at, so nothing is converted\n";
inline std::string backup_in_the_way(const std::string& path) {
    return "kotobane: " + path +
           ": there is a file of that name already, which --backup never replaces, so its file "
           "was not converted\n";
}
// The line after the usage text that says what is missing.
inline const std::string HINT_NO_DIRECTION =
    "kotobane: no direction given (/D, /U or --to); see kotobane --help\n";
inline const std::string HINT_NO_FILE = "kotobane: no file given; see kotobane --help\n";
inline const std::string HINT_NOTHING =
    "kotobane: give a direction (/D, /U or --to) and the files; see kotobane --help\n";
// "kotobane: /X: there is no option X"
inline std::string unknown_letter(const std::string& argument, char letter) {
    return "kotobane: " + argument + ": there is no option " + std::string(1, letter) + "\n";
}
// The line of a name written out in full: "kotobane: name: text".
inline std::string about(const std::string& name, const std::string& text) {
    return "kotobane: " + name + ": " + text + "\n";
}
inline const std::string NAMED_MISSING = "not found";
// "name:line:column: offset N (bytes): reason", as compilers name a place.
inline std::string verdict_line(const std::string& name, int line, int column, long offset,
                                const std::string& bytes, const std::string& reason) {
    return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": offset " +
           std::to_string(offset) + " (" + bytes + "): " + reason + "\n";
}
inline const std::string REASON_JIS_X_0212 = "a JIS X 0212 character (Shift_JIS has none)";

}  // namespace english

// The texts as a UTF-8 terminal shows them; the longer and newer ones are written here alone,
// and a test that wants them in Shift_JIS or EUC-JP converts them (iconv_oracle.h).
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
inline const std::string HELP =
    "使い方: kotobane /D|/U [/C] [/E] [オプション]... ファイル...\n"
    "        kotobane --to=ENC [--from=ENC] [オプション]... ファイル...\n"
    "        kotobane --check [--porcelain [-z]] ファイル...\n"
    "        kotobane -h | -V | -l\n"
    "\n"
    "  /D                 EUC-JP -> Shift_JIS、LF -> CR LF\n"
    "  /U                 Shift_JIS -> EUC-JP、CR LF -> LF、0x1A で終わり\n"
    "  /C                 コード変換のみ (改行はそのまま)\n"
    "  /E                 ファイルごとに実行確認の問い合わせをする\n"
    "  --from=ENC         文字コード ENC から変換する\n"
    "  --to=ENC           文字コード ENC に変換する\n"
    "  --bom              UTF-8 の先頭に BOM を付ける\n"
    "  --strict           文字コードの正しくないファイルは変換しない\n"
    "  --force            /D、/U で、ほかの文字コードのようなファイルも変換する\n"
    "  --check            変換せずに各ファイルの文字コードを調べる\n"
    "  --porcelain        --check で: ファイルごとに一行、トークン<TAB>名前\n"
    "  -z                 --porcelain で: 各行を NUL で終える\n"
    "  --backup[=SUFFIX]  元の内容を横に 名前~ (または名前と SUFFIX) として残す\n"
    "  --keep-date        変換したファイルの日時を変えない\n"
    "  --stdout           変換した内容を標準出力に書く (ファイルはそのまま)\n"
    "  --as-is            --stdout で: 変換しないファイルはそのまま書く\n"
    "  -q, /Q, --quiet    見出しとファイルの一覧を表示しない\n"
    "  -h, --help         この説明を表示する\n"
    "  /?                 短い使い方を表示する\n"
    "  -V, --version      バージョンを表示する\n"
    "  -l, --list         文字コード (ENC) とその別名を一覧する\n"
    "  --                 これより後の引数はすべてファイル\n"
    "  -                  ファイルの代わりに: 標準入力を変換して標準出力に書く\n"
    "\n"
    "/D か /U とともに使うと、--from と --to はその側の文字コードを変えます。\n"
    "/D も /U もなければ --to は改行はそのままで、--from か各ファイルの文字コードから変換します。\n"
    "元のファイルは上書きされますので、バックアップをとるか --backup を使ってください。\n";
// The line after a message about the temporary directory, which names it (without its closing
// separator) and the variable that names another.
inline std::string working_directory(const std::string& directory,
                                     const std::string& variable = "TMPDIR") {
    return directory + ": 作業ディレクトリです (ほかのディレクトリは " + variable +
           " で指定します)\n";
}
// /E with no terminal to ask at.
inline const std::string CANNOT_ASK = "/E: 問い合わせる端末がないので、何も変換しません\n";
// --backup: the backup's name is taken.
inline std::string backup_in_the_way(const std::string& path) {
    return path +
           ": この名前のファイルがすでにあり、--backup はそれを置き換えないので、元のファイルは変換"
           "しませんでした\n";
}
inline const std::string HINT_NO_DIRECTION =
    "変換の向き (/D, /U か --to) の指定がありません (詳しくは kotobane --help)\n";
inline const std::string HINT_NO_FILE = "ファイルの指定がありません (詳しくは kotobane --help)\n";
inline const std::string HINT_NOTHING =
    "変換の向き (/D, /U か --to) とファイルを指定してください (詳しくは kotobane --help)\n";
}  // namespace utf8

}  // namespace texts
