#include "console/messages.h"

#include <cstdio>
#include <cstring>

#include "console/interrupt.h"
#include "console/own_text.h"
#include "platform/console_text.h"
#include "platform/terminal.h"

// The texts are code page 932 byte strings; each comment gives the text they stand for.
const char* const usage_lines[8] = {
    // 【書式】KOTOBANE /D|/U [/C] [/E] file
    "\x81\x79\x8f\x91\x8e\xae\x81\x7a"
    "KOTOBANE /D|/U [/C] [/E] file\n\n",
    "   /D  UNIX(EUC) -> MS-DOS(SJIS)\n",
    "   /U  MS-DOS(SJIS) -> UNIX(EUC)\n",
    // "   /C  コード変換のみ(改行はそのまま)"
    "   /C  \x83\x52\x81\x5b\x83\x68\x95\xcf\x8a\xb7\x82\xcc\x82\xdd"
    "(\x89\xfc\x8d\x73\x82\xcd\x82\xbb\x82\xcc\x82\xdc\x82\xdc)\n",
    // "   /E  実行確認の問い合わせをする"
    "   /E  \x8e\xc0\x8d\x73\x8a\x6d\x94\x46\x82\xcc\x96\xe2\x82\xa2\x8d\x87\x82\xed\x82\xb9\x82"
    "\xf0\x82\xb7\x82\xe9\n\n",
    // "   元のファイルは上書きされますので"
    "   \x8c\xb3\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8f\xe3\x8f\x91\x82\xab\x82\xb3"
    "\x82\xea\x82\xdc\x82\xb7\x82\xcc\x82\xc5",
    // "バックアップを必ずとっておいてください"
    "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x95\x4b\x82\xb8\x82\xc6\x82\xc1"
    "\x82\xc4\x82\xa8\x82\xa2\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\n",
    "",
};

// After the usage text, for "--help": the long options.
const char* const help_lines[18] = {
    "\n",
    // "   --help     この説明を表示する"
    "   --help     \x82\xb1\x82\xcc\x90\xe0\x96\xbe\x82\xf0\x95\x5c\x8e\xa6\x82\xb7\x82\xe9\n",
    // "   --version  バージョンを表示する"
    "   --version  "
    "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xf0\x95\x5c\x8e\xa6\x82\xb7\x82\xe9\n",
    // "   --         これより後の引数はすべてファイル"
    "   --         \x82\xb1\x82\xea\x82\xe6\x82\xe8\x8c\xe3\x82\xcc\x88\xf8\x90\x94\x82\xcd\x82\xb7"
    "\x82\xd7\x82\xc4\x83\x74\x83\x40\x83\x43\x83\x8b\n",
    // "   --strict   文字コードの正しくないファイルは変換しない"
    "   --strict   \x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xcc\x90\xb3\x82\xb5\x82\xad\x82\xc8"
    "\x82\xa2\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x95\xcf\x8a\xb7\x82\xb5\x82\xc8\x82\xa2\n",
    // "   --check    変換せずに文字コードを調べるだけにする"
    "   --check    \x95\xcf\x8a\xb7\x82\xb9\x82\xb8\x82\xc9\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68"
    "\x82\xf0\x92\xb2\x82\xd7\x82\xe9\x82\xbe\x82\xaf\x82\xc9\x82\xb7\x82\xe9\n",
    // "   --to=ENC   文字コード ENC に変換する"
    "   --to=ENC   \x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68 ENC \x82\xc9\x95\xcf\x8a\xb7\x82\xb7"
    "\x82\xe9\n",
    // "   --from=ENC 文字コード ENC から変換する"
    "   --from=ENC \x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68 ENC \x82\xa9\x82\xe7\x95\xcf\x8a\xb7"
    "\x82\xb7\x82\xe9\n",
    // "   --bom      UTF-8 の先頭に BOM を付ける"
    "   --bom      UTF-8 \x82\xcc\x90\xe6\x93\xaa\x82\xc9 BOM \x82\xf0\x95\x74\x82\xaf\x82\xe9\n",
    "              ENC: euc-jp, shift_jis, cp932, utf-8\n",
    // "              /D, /U とともに使うと、その側の文字コードを変える"
    "              /D, /U \x82\xc6\x82\xc6\x82\xe0\x82\xc9\x8e\x67\x82\xa4\x82\xc6\x81\x41\x82"
    "\xbb\x82\xcc\x91\xa4\x82\xcc\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xf0\x95\xcf\x82"
    "\xa6\x82\xe9\n",
    // "              /D, /U なしでは改行はそのまま"
    "              /D, /U \x82\xc8\x82\xb5\x82\xc5\x82\xcd\x89\xfc\x8d\x73\x82\xcd\x82\xbb\x82"
    "\xcc\x82\xdc\x82\xdc\n",
    // "              --from もなければ各ファイルの文字コードを調べて決める"
    "              --from \x82\xe0\x82\xc8\x82\xaf\x82\xea\x82\xce\x8a\x65\x83\x74\x83\x40\x83"
    "\x43\x83\x8b\x82\xcc\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xf0\x92\xb2\x82\xd7\x82"
    "\xc4\x8c\x88\x82\xdf\x82\xe9\n",
    // "   /Q, --quiet  見出しとファイルの一覧を表示しない"
    "   /Q, --quiet  \x8c\xa9\x8f\x6f\x82\xb5\x82\xc6\x83\x74\x83\x40\x83\x43\x83\x8b"
    "\x82\xcc\x88\xea\x97\x97\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xc8\x82\xa2\n",
    // "   --keep-date  変換したファイルの日時を変えない"
    "   --keep-date  \x95\xcf\x8a\xb7\x82\xb5\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b"
    "\x82\xcc\x93\xfa\x8e\x9e\x82\xf0\x95\xcf\x82\xa6\x82\xc8\x82\xa2\n",
    // "   --stdout     変換した内容を標準出力に書く (ファイルはそのまま)"
    "   --stdout     \x95\xcf\x8a\xb7\x82\xb5\x82\xbd\x93\xe0\x97\x65\x82\xf0\x95\x57"
    "\x8f\x80\x8f\x6f\x97\xcd\x82\xc9\x8f\x91\x82\xad (\x83\x74\x83\x40\x83\x43\x83"
    "\x8b\x82\xcd\x82\xbb\x82\xcc\x82\xdc\x82\xdc)\n",
    // "   -            標準入力を変換して標準出力に書く (ファイル名の代わりに)"
    "   -            \x95\x57\x8f\x80\x93\xfc\x97\xcd\x82\xf0\x95\xcf\x8a\xb7\x82\xb5"
    "\x82\xc4\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc9\x8f\x91\x82\xad (\x83\x74\x83"
    "\x40\x83\x43\x83\x8b\x96\xbc\x82\xcc\x91\xe3\x82\xed\x82\xe8\x82\xc9)\n",
    "",
};

namespace {

// The version comes from the build, which takes it from the project's own.
const char* const version_text = "kotobane " KOTOBANE_VERSION "\n";

const char* const message_texts[8] = {
    "KOTOBANE Ver1.01\n\n",
    nullptr,  // the usage text, from usage_lines
    // パラメータの指定に誤りがあります
    "\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x82\xcc\x8e\x77\x92\xe8\x82\xc9\x8c\xeb\x82\xe8"
    "\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\n",
    // 該当するファイルが存在しません
    "\x8a\x59\x93\x96\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x91\xb6\x8d\xdd"
    "\x82\xb5\x82\xdc\x82\xb9\x82\xf1\n",
    // ファイルアクセスエラー
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x41\x83\x4e\x83\x5a\x83\x58\x83\x47\x83\x89\x81\x5b\n",
    // ファイルのコピーでエラーが発生しました
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x83\x52\x83\x73\x81\x5b\x82\xc5\x83\x47\x83\x89"
    "\x81\x5b\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\n",
    // 作業ディレクトリが異常です
    "\x8d\xec\x8b\xc6\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xaa\x88\xd9\x8f\xed"
    "\x82\xc5\x82\xb7\n",
    // 作業ディレクトリの空きが足りません
    "\x8d\xec\x8b\xc6\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xcc\x8b\xf3\x82\xab"
    "\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n",
};

}  // namespace

void show_message(int id) {
    if (id < MSG_BANNER || id > MSG_WORKDIR_FULL) return;
    if (id == MSG_USAGE) {
        for (int i = 0; usage_lines[i][0] != '\0'; ++i) write_own_text(usage_lines[i], stdout);
        return;
    }
    write_own_text(message_texts[id],
                   id == MSG_BANNER || id >= MSG_BAD_PARAMETER ? stderr : stdout);
}

namespace {

const char* encoding_text(Encoding encoding) {
    return encoding_shown(encoding);
}

// What is wrong with the first offending character, by its offence; built in `room` where it
// names an encoding or a character.
const char* reason_of(const Verdict& verdict, char* room, std::size_t room_size) {
    switch (verdict.offence) {
        case NOT_A_FIRST_BYTE:
            if (verdict.source == ENCODING_EUC_JP && verdict.bytes[0] == 0x8F) {
                // JIS X 0212 の文字です (Shift_JIS にはありません)
                return "JIS X 0212 \x82\xcc\x95\xb6\x8e\x9a\x82\xc5\x82\xb7 (Shift_JIS "
                       "\x82\xc9\x82\xcd"
                       "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1)";
            }
            // EUC-JP の文字の始まりになりえないバイトです, and the same for each encoding
            std::snprintf(room, room_size,
                          "%s \x82\xcc\x95\xb6\x8e\x9a\x82\xcc\x8e\x6e\x82\xdc\x82\xe8\x82\xc9\x82"
                          "\xc8\x82\xe8\x82\xa6\x82\xc8\x82\xa2\x83\x6f\x83\x43\x83\x67\x82\xc5\x82"
                          "\xb7",
                          encoding_text(verdict.source));
            return room;
        case BAD_SECOND_BYTE:
            // 2 バイト目が正しくありません
            return "2 "
                   "\x83\x6f\x83\x43\x83\x67\x96\xda\x82\xaa\x90\xb3\x82\xb5\x82\xad\x82\xa0\x82"
                   "\xe8"
                   "\x82\xdc\x82\xb9\x82\xf1";
        case CUT_OFF_AT_END:
            // ファイルが文字の途中で終わっています
            return "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x95\xb6\x8e\x9a\x82\xcc\x93\x72\x92"
                   "\x86"
                   "\x82\xc5\x8f\x49\x82\xed\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
        case HAS_CR_LF:
            // 改行がすでに CR LF です
            return "\x89\xfc\x8d\x73\x82\xaa\x82\xb7\x82\xc5\x82\xc9 CR LF \x82\xc5\x82\xb7";
        case DATA_AFTER_END_MARK:
            // 0x1A の後にもデータがあります
            return "0x1A "
                   "\x82\xcc\x8c\xe3\x82\xc9\x82\xe0\x83\x66\x81\x5b\x83\x5e\x82\xaa\x82\xa0\x82"
                   "\xe8"
                   "\x82\xdc\x82\xb7";
        case LOOKS_LIKE_EUC:
            // すでに EUC-JP のようです
            return "\x82\xb7\x82\xc5\x82\xc9 EUC-JP \x82\xcc\x82\xe6\x82\xa4\x82\xc5\x82\xb7";
        case LOOKS_LIKE_UTF8:
            // すでに UTF-8 のようです
            return "\x82\xb7\x82\xc5\x82\xc9 UTF-8 \x82\xcc\x82\xe6\x82\xa4\x82\xc5\x82\xb7";
        case BAD_CONTINUATION:
            // UTF-8 の続きのバイトが正しくありません
            return "UTF-8 \x82\xcc\x91\xb1\x82\xab\x82\xcc\x83\x6f\x83\x43\x83\x67\x82\xaa\x90\xb3"
                   "\x82\xb5\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
        case OVERLONG_FORM:
            // 必要より長い UTF-8 の形です
            return "\x95\x4b\x97\x76\x82\xe6\x82\xe8\x92\xb7\x82\xa2 UTF-8 \x82\xcc\x8c\x60\x82\xc5"
                   "\x82\xb7";
        case SURROGATE:
            // サロゲート (U+D800-U+DFFF) の形です
            return "\x83\x54\x83\x8d\x83\x51\x81\x5b\x83\x67 (U+D800-U+DFFF) \x82\xcc\x8c\x60\x82"
                   "\xc5\x82\xb7";
        case BEYOND_UNICODE:
            // U+10FFFF を超えています
            return "U+10FFFF \x82\xf0\x92\xb4\x82\xa6\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
        case NO_FORM_IN_TARGET:
            // U+1F600 は Shift_JIS にはありません
            std::snprintf(room, room_size,
                          "U+%04lX \x82\xcd %s \x82\xc9\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82"
                          "\xf1",
                          static_cast<unsigned long>(verdict.code_point),
                          encoding_text(verdict.target));
            return room;
        case UNASSIGNED_CODE:
            // EUC-JP では文字が割り当てられていない符号です
            std::snprintf(room, room_size,
                          "%s \x82\xc5\x82\xcd\x95\xb6\x8e\x9a\x82\xaa\x8a\x84\x82\xe8\x93\x96\x82"
                          "\xc4\x82\xe7\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x95\x84\x8d\x86\x82"
                          "\xc5\x82\xb7",
                          encoding_text(verdict.source));
            return room;
        case WELL_FORMED:
            break;
    }
    return "";
}

}  // namespace

void format_verdict(const Verdict& verdict, char* text, std::size_t size) {
    char bytes[16] = "";  // at most four, "E3 81 41 42"
    int count = verdict.byte_count < 0 ? 0 : verdict.byte_count > 4 ? 4 : verdict.byte_count;
    for (int i = 0, used = 0; i < count; ++i) {
        used += std::snprintf(bytes + used, sizeof bytes - used, i == 0 ? "%02X" : " %02X",
                              verdict.bytes[i]);
    }
    char room[128];
    std::snprintf(text, size, "%llu:%llu: \x83\x49\x83\x74\x83\x5a\x83\x62\x83\x67 %llu (%s): %s",
                  static_cast<unsigned long long>(verdict.line),
                  static_cast<unsigned long long>(verdict.column),
                  static_cast<unsigned long long>(verdict.offset), bytes,
                  reason_of(verdict, room, sizeof room));
}

void format_recognised(const Recognition& recognition, const Recognised& found, char* text,
                       std::size_t size) {
    switch (found.kind) {
        case RECOGNISED_ASCII:
            std::snprintf(text, size, "ASCII");
            return;
        case RECOGNISED_ONE:
            // UTF-8 (BOM 付き)
            std::snprintf(text, size, "%s%s", encoding_text(found.encoding),
                          found.encoding == ENCODING_UTF8 && recognition.utf8_bom
                              ? " (BOM \x95\x74\x82\xab)"
                              : "");
            return;
        case RECOGNISED_SEVERAL: {
            // 文字コードを決められません (EUC-JP, Shift_JIS)
            int length = std::snprintf(
                text, size,
                "\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xf0\x8c\x88\x82\xdf\x82\xe7\x82\xea"
                "\x82\xdc\x82\xb9\x82\xf1 (");
            const char* separator = "";
            for (int e = 0;
                 e < ENCODING_COUNT && length > 0 && static_cast<std::size_t>(length) < size; ++e) {
                if ((found.candidates & (1u << e)) == 0) continue;
                length += std::snprintf(text + length, size - length, "%s%s", separator,
                                        encoding_text(static_cast<Encoding>(e)));
                separator = ", ";
            }
            if (length > 0 && static_cast<std::size_t>(length) < size) {
                std::snprintf(text + length, size - length, ")");
            }
            return;
        }
        case RECOGNISED_NONE: {
            // The reading that went furthest, named by the encoding it read as.
            bool any = false;
            Verdict last;
            // When two offences stand at the same offset, the encoding later in the list wins.
            for (int k = ENCODING_COUNT - 1; k >= 0; --k) {
                Encoding e = static_cast<Encoding>(k);
                if (recognition.well_formed & (1u << e)) continue;
                const Verdict& offence = recognition.first_offence[e];
                if (offence.offence == WELL_FORMED) continue;
                if (any && offence.offset <= last.offset) continue;
                last = offence;
                last.source = e;
                any = true;
            }
            // どの文字コードでもありません (UTF-8 では 3:5: オフセット 12 (E3 81): reason)
            const char* none =
                "\x82\xc7\x82\xcc\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xc5\x82\xe0\x82\xa0"
                "\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
            if (!any) {
                std::snprintf(text, size, "%s", none);
                return;
            }
            char where[384];
            format_verdict(last, where, sizeof where);
            std::snprintf(text, size, "%s (%s \x82\xc5\x82\xcd %s)", none,
                          encoding_text(last.source), where);
            return;
        }
    }
    text[0] = '\0';
}

void show_verdict(const char* name, const Verdict& verdict) {
    // "name:line:column: オフセット offset (bytes): reason"
    char rest[512];
    rest[0] = ':';
    format_verdict(verdict, rest + 1, sizeof rest - 2);
    std::strcat(rest, "\n");
    write_text(name, stderr);
    write_own_text(rest, stderr);
}

namespace {

// ": " and the text of each line that names a file, by its FileMessageId.
const char* const file_message_texts[21] = {
    // 変換中にほかのプログラムが変更したので、置き換えませんでした
    "\x95\xcf\x8a\xb7\x92\x86\x82\xc9\x82\xd9\x82\xa9\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83"
    "\x89\x83\x80\x82\xaa\x95\xcf\x8d\x58\x82\xb5\x82\xbd\x82\xcc\x82\xc5\x81\x41\x92\x75"
    "\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd",
    // ほかのプログラムがロックしているので、変換しませんでした
    "\x82\xd9\x82\xa9\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x82\xaa\x83\x8d\x83"
    "\x62\x83\x4e\x82\xb5\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5\x81\x41\x95\xcf\x8a\xb7"
    "\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd",
    // 前回の書き換えで残ったバックアップです (元のファイルは変換しません)
    "\x91\x4f\x89\xf1\x82\xcc\x8f\x91\x82\xab\x8a\xb7\x82\xa6\x82\xc5\x8e\x63\x82\xc1\x82"
    "\xbd\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xc5\x82\xb7 (\x8c\xb3"
    "\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82"
    "\xb9\x82\xf1)",
    // 元の内容はこのバックアップに残っています
    "\x8c\xb3\x82\xcc\x93\xe0\x97\x65\x82\xcd\x82\xb1\x82\xcc\x83\x6f\x83\x62\x83\x4e\x83"
    "\x41\x83\x62\x83\x76\x82\xc9\x8e\x63\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7",
    // 作業用のファイルを削除できませんでした
    "\x8d\xec\x8b\xc6\x97\x70\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\xed\x8f"
    "\x9c\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd",
    // 見つかりません
    "\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
    // ディレクトリなので変換しません
    "\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xc8\x82\xcc\x82\xc5\x95\xcf"
    "\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1",
    // 通常のファイルではないので変換しません
    "\x92\xca\x8f\xed\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd\x82\xc8"
    "\x82\xa2\x82\xcc\x82\xc5\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1",
    // 隠しファイルなので変換しません
    "\x89\x42\x82\xb5\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc8\x82\xcc\x82\xc5\x95\xcf"
    "\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1",
    // システムファイルなので変換しません
    "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc8\x82\xcc"
    "\x82\xc5\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1",
    // 読み取り専用なので変換しません
    "\x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x90\xea\x97\x70\x82\xc8\x82\xcc\x82\xc5\x95\xcf"
    "\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1",
    // ほかのユーザーのリンクを通るので変換しません
    "\x82\xd9\x82\xa9\x82\xcc\x83\x86\x81\x5b\x83\x55\x81\x5b\x82\xcc\x83\x8a\x83\x93"
    "\x83\x4e\x82\xf0\x92\xca\x82\xe9\x82\xcc\x82\xc5\x95\xcf\x8a\xb7\x82\xb5\x82\xdc"
    "\x82\xb9\x82\xf1",
    // 標準出力と同じファイルなので変換しません
    "\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc6\x93\xaf\x82\xb6\x83\x74\x83\x40\x83\x43"
    "\x83\x8b\x82\xc8\x82\xcc\x82\xc5\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1",
    // ディスクへの書き込みでエラーが起きたので、置き換えませんでした
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xd6\x82\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc5"
    "\x83\x47\x83\x89\x81\x5b\x82\xaa\x8b\x4e\x82\xab\x82\xbd\x82\xcc\x82\xc5\x81\x41\x92\x75"
    "\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd",
    // ディスクの空きが足りないので、置き換えませんでした
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xcc\x8b\xf3\x82\xab\x82\xaa\x91\xab\x82\xe8\x82\xc8"
    "\x82\xa2\x82\xcc\x82\xc5\x81\x41\x92\x75\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb9\x82\xf1"
    "\x82\xc5\x82\xb5\x82\xbd",
    // バックアップを作る空きが足りないので、置き換えませんでした
    "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x8d\xec\x82\xe9\x8b\xf3\x82\xab"
    "\x82\xaa\x91\xab\x82\xe8\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x81\x41\x92\x75\x82\xab\x8a\xb7"
    "\x82\xa6\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd",
    // 追記のみか変更不可の属性 (chattr +a, +i) があるので、置き換えられません
    "\x92\xc7\x8b\x4c\x82\xcc\x82\xdd\x82\xa9\x95\xcf\x8d\x58\x95\x73\x89\xc2\x82\xcc\x91\xae"
    "\x90\xab (chattr +a, +i) \x82\xaa\x82\xa0\x82\xe9\x82\xcc\x82\xc5\x81\x41\x92\x75\x82\xab"
    "\x8a\xb7\x82\xa6\x82\xe7\x82\xea\x82\xdc\x82\xb9\x82\xf1",
    // この名前はほかのファイルが使っているので、バックアップを作れません (元のファイルは変換しません)
    "\x82\xb1\x82\xcc\x96\xbc\x91\x4f\x82\xcd\x82\xd9\x82\xa9\x82\xcc\x83\x74\x83\x40\x83\x43"
    "\x83\x8b\x82\xaa\x8e\x67\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5\x81\x41\x83\x6f"
    "\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x8d\xec\x82\xea\x82\xdc\x82\xb9\x82\xf1 ("
    "\x8c\xb3\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x95\xcf\x8a\xb7\x82\xb5\x82\xdc"
    "\x82\xb9\x82\xf1)",
    // 一時ディレクトリが電源断で消える場所 (tmpfs) にあるので、バックアップを置けません (変換しません)
    "\x88\xea\x8e\x9e\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xaa\x93\x64\x8c\xb9"
    "\x92\x66\x82\xc5\x8f\xc1\x82\xa6\x82\xe9\x8f\xea\x8f\x8a (tmpfs) \x82\xc9\x82\xa0\x82\xe9"
    "\x82\xcc\x82\xc5\x81\x41\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x82\xf0\x92\x75"
    "\x82\xaf\x82\xdc\x82\xb9\x82\xf1 (\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1)",
    // ほかのプログラムが書き込み用に開いているので、変換しませんでした
    "\x82\xd9\x82\xa9\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x82\xaa\x8f\x91\x82\xab"
    "\x8d\x9e\x82\xdd\x97\x70\x82\xc9\x8a\x4a\x82\xa2\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5"
    "\x81\x41\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd",
    // 中断された以前の実行が残したファイルです (確かめてから削除してください)
    "\x92\x86\x92\x66\x82\xb3\x82\xea\x82\xbd\x88\xc8\x91\x4f\x82\xcc\x8e\xc0\x8d\x73\x82\xaa"
    "\x8e\x63\x82\xb5\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xb7 (\x8a\x6d\x82\xa9"
    "\x82\xdf\x82\xc4\x82\xa9\x82\xe7\x8d\xed\x8f\x9c\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2)",
};

}  // namespace

void show_file_message(int id, const char* name) {
    if (id < MSG_FILE_CHANGED || id > MSG_LEFT_BY_EARLIER_RUN) return;
    char rest[256];
    std::snprintf(rest, sizeof rest, ": %s\n", file_message_texts[id]);
    write_text(name, stderr);
    write_own_text(rest, stderr);
}

void show_recognised(const char* name, const Recognition& recognition, const Recognised& found,
                     std::FILE* stream) {
    char rest[640] = ": ";
    format_recognised(recognition, found, rest + 2, sizeof rest - 3);
    std::strcat(rest, "\n");
    write_text(name, stream);
    write_own_text(rest, stream);
}

void show_bad_argument(const char* argument, ArgumentProblem problem, char letter) {
    if (argument == nullptr) return;
    const char* why = "";
    char room[64];
    // A letter that is no visible ASCII character (a blank, a byte of a multibyte character)
    // is not written alone.
    if (problem == ARGUMENT_UNKNOWN_LETTER && (letter < '!' || letter > '~')) {
        problem = ARGUMENT_UNKNOWN_OPTION;
    }
    switch (problem) {
        case ARGUMENT_UNKNOWN_OPTION:
            // そのようなオプションはありません
            why =
                "\x82\xbb\x82\xcc\x82\xe6\x82\xa4\x82\xc8\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93"
                "\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
            break;
        case ARGUMENT_UNKNOWN_LETTER:
            // X というオプションはありません
            std::snprintf(room, sizeof room,
                          "%c \x82\xc6\x82\xa2\x82\xa4\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82"
                          "\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
                          letter);
            why = room;
            break;
        case ARGUMENT_INPUT_NEEDS_SOURCE:
            // 標準入力の文字コードは調べられません (--from か /D, /U が要ります)
            why =
                "\x95\x57\x8f\x80\x93\xfc\x97\xcd\x82\xcc\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68"
                "\x82\xcd\x92\xb2\x82\xd7\x82\xe7\x82\xea\x82\xdc\x82\xb9\x82\xf1 (--from \x82"
                "\xa9 /D, /U \x82\xaa\x97\x76\x82\xe8\x82\xdc\x82\xb7)";
            break;
        case ARGUMENT_CHECK_WITH_FILTER:
            // --check とは一緒に使えません
            why =
                "--check \x82\xc6\x82\xcd\x88\xea\x8f\x8f\x82\xc9\x8e\x67\x82\xa6\x82\xdc\x82\xb9"
                "\x82\xf1";
            break;
        case ARGUMENT_UNKNOWN_ENCODING:
            // 文字コードの名前ではありません (euc-jp, shift_jis, cp932, utf-8)
            why =
                "\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xcc\x96\xbc\x91\x4f\x82\xc5\x82\xcd"
                "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1 (euc-jp, shift_jis, cp932, utf-8)";
            break;
        case ARGUMENT_MISSING_ENCODING:
            // 文字コードの名前がありません
            why =
                "\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xcc\x96\xbc\x91\x4f\x82\xaa\x82\xa0"
                "\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
            break;
        case ARGUMENT_SAME_ENCODING:
            // 変換元と変換先が同じ文字コードです
            why =
                "\x95\xcf\x8a\xb7\x8c\xb3\x82\xc6\x95\xcf\x8a\xb7\x90\xe6\x82\xaa\x93\xaf\x82\xb6"
                "\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xc5\x82\xb7";
            break;
        case ARGUMENT_BOM_NOT_UTF8:
            // UTF-8 に変換するときだけ使えます
            why =
                "UTF-8 \x82\xc9\x95\xcf\x8a\xb7\x82\xb7\x82\xe9\x82\xc6\x82\xab\x82\xbe\x82\xaf"
                "\x8e\x67\x82\xa6\x82\xdc\x82\xb7";
            break;
        case ARGUMENT_FINE:
            return;
    }
    char rest[160];
    std::snprintf(rest, sizeof rest, ": %s\n", why);
    write_text(argument, stderr);
    write_own_text(rest, stderr);
}

void show_output_failed() {
    // 標準出力に書き込めませんでした
    write_own_text(
        "\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc"
        "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\n",
        stderr);
}

void show_help() {
    show_message(MSG_USAGE);
    for (int i = 0; help_lines[i][0] != '\0'; ++i) write_own_text(help_lines[i], stdout);
}

void show_version() {
    write_own_text(version_text, stdout);
}

int write_text(const char* text, std::FILE* stream) {
    if (interrupt_begun()) return -1;
    std::size_t length = std::strlen(text);
    int result = std::fwrite(text, 1, length, stream) == length ? 0 : -1;
    if (platform::is_console(stream) && std::fflush(stream) != 0) result = -1;
    return result;
}

int write_own_text(const char* text, std::FILE* stream) {
    bool console = platform::is_console(stream);
    platform::OwnTextForm form = platform::own_text_form(console);
    if (form == platform::OWN_TEXT_AS_IS) return write_text(text, stream);
    if (interrupt_begun()) return -1;
    std::size_t length = std::strlen(text);
    bool written = false;
    bool failed = false;
    if (form == platform::OWN_TEXT_BY_CONSOLE) {
        platform::ConsoleTextResult shown = platform::write_console_text(stream, text, length);
        written = shown == platform::CONSOLE_TEXT_WRITTEN;
        failed = shown == platform::CONSOLE_TEXT_FAILED;
    } else {
        OwnTextEncoding to = form == platform::OWN_TEXT_IN_UTF_8 ? OWN_TEXT_UTF_8 : OWN_TEXT_EUC_JP;
        OwnTextResult converted = write_converted_text(text, length, to, stream);
        written = converted == OWN_TEXT_WRITTEN;
        failed = converted == OWN_TEXT_FAILED;
    }
    // A text that cannot be converted goes out as its bytes.
    if (!written && !failed) failed = std::fwrite(text, 1, length, stream) != length;
    if (console && std::fflush(stream) != 0) failed = true;
    return failed ? -1 : 0;
}
