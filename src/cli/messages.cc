/*
 * Turns message ids, verdicts on files and help requests into text on standard output or standard
 * error. The show_ functions take byte strings from fixed tables, or format one line for a
 * verdict, and hand them to write_own_text. That function gives a console its text through the
 * platform layer and leaves other streams to write_text, which sends the bytes unchanged. Once an
 * interrupt has begun, both writers write nothing and return -1.
 */
#include "cli/messages.h"

#include <cstring>

#include "console/interrupt.h"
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
const char* const help_lines[7] = {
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
    "",
};

namespace {

// The version comes from the build, which takes it from the project's own.
const char* const version_text = "kotobane " KOTOBANE_VERSION "\n";

// Indexed directly by message id, so the entries have to stand in the order of the MSG_ values.
// The null entry keeps the later ones at their index.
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
    // The usage text has to be dealt with before the lookup below: its table entry is null, and
    // write_own_text takes the length of whatever it is given.
    if (id == MSG_USAGE) {
        // The loop ends at the empty string that closes usage_lines, not at a count. A new line
        // goes before that string, and an empty one in the middle would cut the text short.
        for (int i = 0; usage_lines[i][0] != '\0'; ++i) write_own_text(usage_lines[i], stdout);
        return;
    }
    // The banner and the error texts go to standard error, so they stay out of a redirected
    // standard output.
    write_own_text(message_texts[id],
                   id == MSG_BANNER || id >= MSG_BAD_PARAMETER ? stderr : stdout);
}

namespace {

// What is wrong with the first offending character, by its offence.
const char* reason_of(SourceEncoding source, const Verdict& verdict) {
    switch (verdict.offence) {
        case NOT_A_FIRST_BYTE:
            // In EUC-JP 0x8F introduces a three-byte JIS X 0212 character, so it gets a reason of
            // its own. With a source other than EUC-JP the same byte falls through to the
            // Shift_JIS text.
            if (source == SOURCE_EUC_JP && verdict.bytes[0] == 0x8F) {
                // JIS X 0212 の文字です (Shift_JIS にはありません)
                return "JIS X 0212 \x82\xcc\x95\xb6\x8e\x9a\x82\xc5\x82\xb7 (Shift_JIS "
                       "\x82\xc9\x82\xcd"
                       "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1)";
            }
            // EUC-JP の文字の始まりになりえないバイトです, and the same for Shift_JIS
            return source == SOURCE_EUC_JP
                       ? "EUC-JP "
                         "\x82\xcc\x95\xb6\x8e\x9a\x82\xcc\x8e\x6e\x82\xdc\x82\xe8\x82\xc9\x82\xc8"
                         "\x82\xe8\x82\xa6\x82\xc8\x82\xa2\x83\x6f\x83\x43\x83\x67\x82\xc5\x82\xb7"
                       : "Shift_JIS "
                         "\x82\xcc\x95\xb6\x8e\x9a\x82\xcc\x8e\x6e\x82\xdc\x82\xe8\x82\xc9\x82\xc8"
                         "\x82\xe8\x82\xa6\x82\xc8\x82\xa2\x83\x6f\x83\x43\x83\x67\x82\xc5\x82\xb7";
        // From here on the reason depends on the offence alone, not on the source encoding.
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
        // These give an empty reason, so a verdict line built from one ends after the colon and
        // space.
        case WELL_FORMED:
        default:  // the offences of the encodings through Unicode: their texts come with them
            break;
    }
    return "";
}

}  // namespace

void show_verdict(const char* name, SourceEncoding source, const Verdict& verdict) {
    char bytes[8] = "";
    // With a byte_count of 0 the parentheses stay empty. From 2 up, the next step overwrites this
    // text with the first two bytes, and further ones are not shown; "8F A1" with its terminator
    // takes 6 of the 8 places.
    if (verdict.byte_count >= 1) std::snprintf(bytes, sizeof bytes, "%02X", verdict.bytes[0]);
    if (verdict.byte_count >= 2) {
        std::snprintf(bytes, sizeof bytes, "%02X %02X", verdict.bytes[0], verdict.bytes[1]);
    }
    // ":line:column: オフセット offset (bytes): reason"
    char rest[256];
    // The casts make the arguments match %llu whatever integer types the verdict's fields have.
    // Even three 20-digit numbers with the longest reason stay well under 256 bytes.
    std::snprintf(
        rest, sizeof rest, ":%llu:%llu: \x83\x49\x83\x74\x83\x5a\x83\x62\x83\x67 %llu (%s): %s\n",
        static_cast<unsigned long long>(verdict.line),
        static_cast<unsigned long long>(verdict.column),
        static_cast<unsigned long long>(verdict.offset), bytes, reason_of(source, verdict));
    // The name goes out byte for byte, as it is not one of the program's own code page 932 texts.
    // On a console write_text flushes it before the rest is written, which keeps the two parts in
    // order.
    write_text(name, stderr);
    write_own_text(rest, stderr);
}

void show_help() {
    show_message(MSG_USAGE);
    // The first entry is a lone newline, not an empty string, so it prints a blank line after the
    // usage text instead of ending the loop.
    for (int i = 0; help_lines[i][0] != '\0'; ++i) write_own_text(help_lines[i], stdout);
}

void show_version() {
    write_own_text(version_text, stdout);
}

// Returns 0 only when the stream took the whole text. Off the console that may mean no more than
// buffered, so a failure of the disk or pipe can show up as late as a later flush.
int write_text(const char* text, std::FILE* stream) {
    if (interrupt_begun()) return -1;
    std::size_t length = std::strlen(text);
    int result = std::fwrite(text, 1, length, stream) == length ? 0 : -1;
    // A console is flushed at once, so that text without a newline is seen too; a failed flush
    // turns a full write into -1.
    if (platform::is_console(stream) && std::fflush(stream) != 0) result = -1;
    return result;
}

int write_own_text(const char* text, std::FILE* stream) {
    // A file or pipe receives the code page 932 bytes as they stand.
    if (!platform::is_console(stream)) return write_text(text, stream);
    // The console path does not pass through write_text, so it needs this check of its own.
    if (interrupt_begun()) return -1;
    std::size_t length = std::strlen(text);
    int result = 0;
    switch (platform::write_console_text(stream, text, length)) {
        case platform::CONSOLE_TEXT_WRITTEN:
            break;
        // The text could not be converted for the console, so its raw bytes go through the stream
        // instead.
        case platform::CONSOLE_TEXT_NOT_CONVERTED:
            result = std::fwrite(text, 1, length, stream) == length ? 0 : -1;
            break;
        case platform::CONSOLE_TEXT_FAILED:
            result = -1;
            break;
    }
    // Runs after each outcome, and pushes out the raw bytes of the fallback above. It can turn 0
    // into -1 but does not clear an earlier failure.
    if (std::fflush(stream) != 0) result = -1;
    return result;
}
