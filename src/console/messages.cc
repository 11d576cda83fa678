/*
 * Turns the command's results and errors into words and writes them to standard output or standard
 * error. The formatters fill a caller's buffer with the text of a verdict or a recognition, and
 * the show functions add the file's name and send the line on. Output ends in write_text, for
 * names and raw bytes, or write_own_text, for the command's own text; the lone NUL of
 * show_porcelain is the exception. The text tables hold untranslated entries that tr looks up when
 * they are written. No state is kept between calls, but each write first asks whether an
 * interrupt's clean-up has begun.
 */
#include "console/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/catalog.h"
#include "console/interrupt.h"
#include "platform/console_text.h"
#include "platform/temp.h"
#include "platform/terminal.h"

// The usage text, one text for each write.
const char* const usage_lines[8] = {
    N_("Usage: kotobane /D|/U [/C] [/E] file...\n\n"),
    N_("   /D  UNIX(EUC) -> MS-DOS(SJIS)\n"),
    N_("   /U  MS-DOS(SJIS) -> UNIX(EUC)\n"),
    N_("   /C  convert the code only (line ends stay as they are)\n"),
    N_("   /E  ask before each file\n\n"),
    // TRANSLATORS: this text and the next make one line.
    N_("   The files are overwritten in place, so "),
    N_("be sure to keep a backup.\n"),
    "",
};

// "--help": how the command is called, then every option with its short forms, each
// description in one column.
const char* const help_lines[] = {
    N_("Usage: kotobane /D|/U [/C] [/E] [OPTION]... FILE...\n"),
    N_("       kotobane --to=ENC [--from=ENC] [OPTION]... FILE...\n"),
    N_("       kotobane --check [--porcelain [-z]] FILE...\n"),
    N_("       kotobane -h | -V | -l\n"),
    "\n",
    N_("  /D                 EUC-JP -> Shift_JIS, LF -> CR LF\n"),
    N_("  /U                 Shift_JIS -> EUC-JP, CR LF -> LF, the text ends at 0x1A\n"),
    N_("  /C                 convert the code only (line ends stay as they are)\n"),
    N_("  /E                 ask before each file\n"),
    N_("  --from=ENC         convert from the encoding ENC\n"),
    N_("  --to=ENC           convert to the encoding ENC\n"),
    N_("  --bom              write UTF-8 with a byte order mark\n"),
    N_("  --strict           leave the files that are not well-formed in the source\n"),
    N_("  --force            with /D or /U: convert a file that looks like another encoding\n"),
    N_("  --check            convert nothing: say what each file is\n"),
    N_("  --porcelain        with --check: one line per file, TOKEN<TAB>NAME\n"),
    N_("  -z                 with --porcelain: end each line with NUL\n"),
    N_("  --backup[=SUFFIX]  keep the old text beside, as NAME~ (or NAME and SUFFIX)\n"),
    N_("  --keep-date        keep the times of the files converted\n"),
    N_("  --stdout           write the converted text to standard output; the files stay\n"),
    N_("  --as-is            with --stdout: write a file that would be left as it is\n"),
    N_("  -q, /Q, --quiet    show neither the banner nor the names of the files\n"),
    N_("  -h, --help         show this help\n"),
    N_("  /?                 show the short usage\n"),
    N_("  -V, --version      show the version\n"),
    N_("  -l, --list         list the encodings (ENC) and their aliases\n"),
    N_("  --                 every argument after it is a file\n"),
    N_("  -                  as a file: standard input to standard output\n"),
    "\n",
    N_("With /D or /U, --from and --to name the encoding of that side. Without them,\n"),
    N_("--to converts the code alone, from --from or from what each file is found to be.\n"),
    N_("Each file is overwritten in place: keep a backup, or use --backup.\n"),
    "",
};

namespace {

// The version comes from the build, which takes it from the project's own.
const char* const version_text = "kotobane " KOTOBANE_VERSION "\n";

// Indexed by MessageId, so the entries must stay in the order of that enum and the bound must grow
// with it. The null at index 1 must not reach tr, which is why show_message deals with MSG_USAGE
// before it reads this table.
const char* const message_texts[8] = {
    N_("KOTOBANE Ver1.01\n\n"),
    nullptr,  // the usage text, from usage_lines
    N_("kotobane: bad parameter\n"),
    N_("kotobane: no matching file\n"),
    N_("kotobane: file access error\n"),
    N_("kotobane: an error occurred while copying a file\n"),
    N_("kotobane: the working directory is not usable\n"),
    N_("kotobane: not enough free space in the working directory\n"),
};

// The command's own text `text`, with "%%" read as "%", up to `end`.
void write_plain_text(const char* text, const char* end, std::FILE* stream) {
    // The text is copied because `end` usually lies in the middle of a format, with no NUL there,
    // while write_own_text measures its text with strlen.
    char room[256];
    std::size_t n = 0;
    for (const char* p = text; p < end; ++p) {
        // Only a pair that lies wholly before `end` is joined: "100%% of" comes out as "100% of",
        // and a single "%" is kept as it is.
        if (p[0] == '%' && p + 1 < end && p[1] == '%') ++p;
        // One byte stays free for the NUL, so a piece goes out when it holds 255 characters: a
        // text of 300 is written as 255 and then 45.
        if (n + 1 >= sizeof room) {
            room[n] = '\0';
            write_own_text(room, stream);
            n = 0;
        }
        room[n++] = *p;
    }
    room[n] = '\0';
    // Skips the write for an empty text, as when the format starts with its directive ("%s:
    // %s\n").
    if (n > 0) write_own_text(room, stream);
}

// Where the first directive of a printf format begins; its end when it has none.
const char* first_directive(const char* format) {
    // Steps over each "%%" as a pair, so that its second "%" is not taken for the start of a
    // directive: in "50%% of %s" the result points at "%s".
    const char* p = format;
    while ((p = std::strchr(p, '%')) != nullptr && p[1] == '%') p += 2;
    // With no directive the result points at the closing NUL, so a caller may read its first
    // character without a null check.
    return p != nullptr ? p : format + std::strlen(format);
}

}  // namespace

// Splits the format at the name's "%s" and writes three parts in order: the text before it, the
// name through write_text, and the rest formatted with the remaining arguments. The name is never
// formatted or copied, so a "%" in it stays as it is and its length has no limit here.
void write_about(std::FILE* stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // The name's "%s": what comes before it is text, then the name itself, as it is.
    const char* mark = first_directive(format);
    write_plain_text(format, mark, stream);
    // When the first directive is not "%s", nothing from that directive on is written. A
    // translated format must therefore keep the name's "%s" ahead of its other directives.
    if (mark[0] == '%' && mark[1] == 's') {
        // Must come before vsnprintf: it moves `args` past the name, so that the directives after
        // it meet their own arguments. In "kotobane: %s: there is no option %c\n" the name is
        // taken here and the letter is left for "%c".
        write_text(va_arg(args, const char*), stream);
        char rest[1024];
        // Formats from just behind the "%s" and cuts what is longer than 1023 bytes. vsnprintf
        // turns "%%" into "%" itself, so write_plain_text is not needed for this part.
        std::vsnprintf(rest, sizeof rest, mark + 2, args);
        write_own_text(rest, stream);
    }
    va_end(args);
}

void show_message(int id) {
    // Both ends are checked because `id` is a plain int and indexes message_texts below.
    if (id < MSG_BANNER || id > MSG_WORKDIR_FULL) return;
    // The usage text is the one message that goes to standard output; the banner and the errors go
    // to standard error.
    if (id == MSG_USAGE) {
        // The end is looked for in the untranslated entry, so the empty text that closes the list
        // is never handed to tr.
        for (int i = 0; usage_lines[i][0] != '\0'; ++i) write_own_text(tr(usage_lines[i]), stdout);
        return;
    }
    write_own_text(tr(message_texts[id]),
                   id == MSG_BANNER || id >= MSG_BAD_PARAMETER ? stderr : stdout);
}

namespace {

const char* encoding_text(Encoding encoding) {
    return encoding_shown(encoding);
}

// What is wrong with the first offending character, by its offence; built in `room` where it
// names an encoding or a character.
const char* reason_of(const Verdict& verdict, char* room, std::size_t room_size) {
    // The result is either a fixed text or a pointer into `room`, so the caller must keep `room`
    // alive and unchanged until it has used the reason. An offence of WELL_FORMED gives an empty
    // text.
    switch (verdict.offence) {
        case NOT_A_FIRST_BYTE:
            // In EUC-JP the byte 0x8F introduces a three-byte character of JIS X 0212, so the
            // general message about a byte that cannot begin a character would mislead here.
            if (verdict.source == ENCODING_EUC_JP && verdict.bytes[0] == 0x8F) {
                return tr("a JIS X 0212 character (Shift_JIS has none)");
            }
            std::snprintf(room, room_size, tr("a byte that cannot begin a character of %s"),
                          encoding_text(verdict.source));
            return room;
        case BAD_SECOND_BYTE:
            return tr("a wrong second byte");
        case CUT_OFF_AT_END:
            return tr("the file ends inside a character");
        case HAS_CR_LF:
            return tr("the line ends are CR LF already");
        case DATA_AFTER_END_MARK:
            return tr("there is more after 0x1A");
        case LOOKS_LIKE_EUC:
            return tr("it looks like EUC-JP already");
        case LOOKS_LIKE_UTF8:
            return tr("it looks like UTF-8 already");
        case LOOKS_LIKE_SJIS:
            return tr("it looks like Shift_JIS already");
        case LOOKS_LIKE_WIDE:
            return tr("it looks like UTF-16 or UTF-32");
        case BAD_CONTINUATION:
            return tr("a wrong continuation byte of UTF-8");
        case OVERLONG_FORM:
            return tr("a UTF-8 form longer than needed");
        case SURROGATE:
            return tr("the form of a surrogate (U+D800-U+DFFF)");
        case BEYOND_UNICODE:
            return tr("beyond U+10FFFF");
        case NO_FORM_IN_TARGET:
            // The code point has at least four hex digits and more when it needs them: 0xA5 shows
            // as U+00A5 and 0x1F600 as U+1F600. The cast gives "%lX" the unsigned long that it
            // requires.
            std::snprintf(room, room_size, tr("U+%04lX is not in %s"),
                          static_cast<unsigned long>(verdict.code_point),
                          encoding_text(verdict.target));
            return room;
        case UNASSIGNED_CODE:
            std::snprintf(room, room_size, tr("a code with no character assigned in %s"),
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
    // Holds the count within 0 to 4, so that the loop below cannot run past `bytes`, whatever the
    // verdict says.
    int count = verdict.byte_count < 0 ? 0 : verdict.byte_count > 4 ? 4 : verdict.byte_count;
    for (int i = 0, used = 0; i < count; ++i) {
        // Each print starts on the NUL of the one before. For E3 81 41, `used` goes 2, 5, 8; four
        // bytes take 11 characters and the NUL, which fits in 16.
        used += std::snprintf(bytes + used, sizeof bytes - used, i == 0 ? "%02X" : " %02X",
                              verdict.bytes[i]);
    }
    char room[128];
    // TRANSLATORS: line:column: offset N (the bytes in hex): what is wrong
    std::snprintf(text, size, tr("%llu:%llu: offset %llu (%s): %s"),
                  static_cast<unsigned long long>(verdict.line),
                  static_cast<unsigned long long>(verdict.column),
                  static_cast<unsigned long long>(verdict.offset), bytes,
                  reason_of(verdict, room, sizeof room));
    // A file that --force would convert says so.
    if (verdict.forcible) {
        // Reads back the text just written to find its end, so `size` must be at least 1 for a NUL
        // to be there. If the first text already filled the buffer, only the NUL's place is left
        // and the addition is cut to nothing.
        std::size_t used = std::strlen(text);
        if (used < size)
            std::snprintf(text + used, size - used, "%s", tr(" (--force converts it)"));
    }
}

namespace {

// The names of the judgement's readings, and of what a file that is not converted looks like.
const char* reading_text(JudgedReading reading) {
    // Indexed by JudgedReading, in the same order as the table in porcelain_token; a new reading
    // needs its entry in both.
    static const char* const names[READING_COUNT] = {"UTF-8", "EUC-JP", "Shift_JIS",     "EUC-KR",
                                                     "GBK",   "Big5",   "Latin-1/CP1252"};
    // The range is checked before the lookup, and a value outside it gives "?".
    return reading >= 0 && reading < READING_COUNT ? names[reading] : "?";
}

// These names are not passed through tr, so they are the same in every language. LOOKS_LIKE_BINARY
// has no entry because format_recognised gives it a sentence of its own.
const char* lookalike_text(Lookalike lookalike) {
    switch (lookalike) {
        case LOOKS_LIKE_ISO_2022_JP:
            return "ISO-2022-JP";
        case LOOKS_LIKE_ISO_2022:
            return "ISO-2022";
        case LOOKS_LIKE_UTF16_LE:
            return "UTF-16LE";
        case LOOKS_LIKE_UTF16_BE:
            return "UTF-16BE";
        case LOOKS_LIKE_UTF32_LE:
            return "UTF-32LE";
        case LOOKS_LIKE_UTF32_BE:
            return "UTF-32BE";
        case LOOKS_LIKE_EUC_KR:
            return "EUC-KR";
        case LOOKS_LIKE_GBK:
            return "GBK";
        case LOOKS_LIKE_BIG5:
            return "Big5";
        case LOOKS_LIKE_CP1252:
            return "Latin-1/CP1252";
        default:
            return "?";
    }
}

}  // namespace

// Each kind of finding has its own wording, and snprintf cuts it to `size`. Only the parts of
// `recognition` and `found` that belong to the kind are read: the encoding for one, the candidates
// for several, the first offences for none.
void format_recognised(const Recognition& recognition, const Recognised& found, char* text,
                       std::size_t size) {
    switch (found.kind) {
        case RECOGNISED_ASCII:
            std::snprintf(text, size, "ASCII");
            return;
        case RECOGNISED_ONE: {
            // On what it was decided.
            const Judgement& j = recognition.judgement;
            const char* name = encoding_text(found.encoding);
            // Tested first, so a UTF-8 file with a byte order mark is reported by its mark even
            // when the judgement rests on another basis.
            if (j.basis == BASIS_BOM || (found.encoding == ENCODING_UTF8 && recognition.utf8_bom)) {
                std::snprintf(text, size, "%s", tr("UTF-8 (with a BOM)"));
            } else if (j.basis == BASIS_MARKS) {
                // Three sorts of mark are told apart: escape sequences for ISO-2022-JP, then a
                // wide byte order mark, and otherwise the NULs in the text. The lookalike is
                // tested before wide_bom, so ISO-2022-JP is never described by a byte order mark.
                std::snprintf(text, size,
                              j.lookalike == LOOKS_LIKE_ISO_2022_JP
                                  ? tr("%s (by its escape sequences)")
                              : j.wide_bom ? tr("%s (by its byte order mark)")
                                           : tr("%s (by its NULs)"),
                              name);
            } else if (j.basis == BASIS_ONLY_READING) {
                std::snprintf(text, size, tr("%s (the only encoding it is well-formed in)"), name);
            } else {
                // TRANSLATORS: EUC-JP (from 12 kana, 30 kanji and 3 other characters)
                std::snprintf(text, size,
                              tr("%s (from %llu kana, %llu kanji and %llu other characters)"), name,
                              static_cast<unsigned long long>(j.counts.kana),
                              static_cast<unsigned long long>(j.counts.kanji),
                              static_cast<unsigned long long>(j.counts.other));
            }
            return;
        }
        case RECOGNISED_OTHER:
            // Binary data is no encoding, and lookalike_text would name it "?", so it must be
            // caught before the general sentence.
            if (recognition.judgement.lookalike == LOOKS_LIKE_BINARY) {
                std::snprintf(text, size, "%s", tr("it looks like binary data (not converted)"));
            } else {
                // TRANSLATORS: it looks like EUC-KR (not converted)
                std::snprintf(text, size, tr("it looks like %s (not converted)"),
                              lookalike_text(recognition.judgement.lookalike));
            }
            return;
        case RECOGNISED_SEVERAL: {
            char candidates[128] = "";
            int length = 0;
            const char* separator = "";
            for (int r = 0; r < READING_COUNT; ++r) {
                // Bit r of `candidates` stands for reading r. With the bits of EUC-JP and
                // Shift_JIS set, the list reads "EUC-JP, Shift_JIS", or "EUC-JP, CP932" when
                // user_defined is set.
                if ((found.candidates & (1u << r)) == 0) continue;
                const char* name = reading_text(static_cast<JudgedReading>(r));
                // A Shift_JIS reading that needs the user-defined area is CP932's.
                if (r == READING_SHIFT_JIS && recognition.judgement.user_defined) name = "CP932";
                int added = std::snprintf(candidates + length, sizeof candidates - length, "%s%s",
                                          separator, name);
                // Keeps `length` inside the buffer, so that the size passed to the next snprintf
                // cannot wrap round. The seven names with their separators come to 59 characters,
                // well within 128; longer or additional names would have to be counted again.
                if (added < 0 || static_cast<std::size_t>(length + added) >= sizeof candidates) {
                    break;
                }
                length += added;
                separator = ", ";
            }
            std::snprintf(text, size, tr("cannot tell the encoding (%s)"), candidates);
            return;
        }
        case RECOGNISED_NONE: {
            // The reading that went furthest, named by the encoding it read as.
            bool any = false;
            Verdict last;
            // When two offences stand at the same offset, the encoding later in the list wins.
            for (int k = ENCODING_COUNT - 1; k >= 0; --k) {
                Encoding e = static_cast<Encoding>(k);
                // An encoding counts here only if the file is not well-formed in it and an offence
                // was recorded for it.
                if (recognition.well_formed & (1u << e)) continue;
                const Verdict& offence = recognition.first_offence[e];
                if (offence.offence == WELL_FORMED) continue;
                // The comparison takes in equal offsets, so the first one met is kept, and the
                // loop runs from the end of the list. With offences at offset 12 in encodings 3
                // and 1 and at offset 7 in encoding 0, the result is that of encoding 3.
                if (any && offence.offset <= last.offset) continue;
                last = offence;
                // The source is set to the encoding whose slot this is, because both the "as %s"
                // below and the reason built by reason_of take their encoding's name from it.
                last.source = e;
                any = true;
            }
            // `last` holds nothing of use until `any` is set, so the short text must return before
            // it is formatted.
            if (!any) {
                std::snprintf(text, size, "%s", tr("in no encoding"));
                return;
            }
            char where[384];
            format_verdict(last, where, sizeof where);
            // TRANSLATORS: in no encoding (read as UTF-8: 3:5: offset 12 (E3 81): what is wrong)
            std::snprintf(text, size, tr("in no encoding (as %s: %s)"), encoding_text(last.source),
                          where);
            return;
        }
    }
    text[0] = '\0';
}

void show_verdict(const char* name, const Verdict& verdict) {
    // "name:line:column: offset N (bytes): reason", as compilers name a place in a file.
    char rest[512];
    rest[0] = ':';
    // The two bytes held back are the colon in front and the newline added after. At its longest
    // the text fills rest[1] to rest[509], its NUL lies at 510, and strcat puts the newline there
    // and the new NUL at 511, the last byte.
    format_verdict(verdict, rest + 1, sizeof rest - 2);
    std::strcat(rest, "\n");
    // The name is written apart from the rest because it is in the file system's bytes, while the
    // rest is in the encoding of the run's language.
    write_text(name, stderr);
    write_own_text(rest, stderr);
}

namespace {

// The line of each FileMessageId: its file's name, then what became of it.
const char* const file_message_texts[27] = {
    N_("kotobane: %s: another program changed it during its conversion, so it was not "
       "replaced\n"),
    N_("kotobane: %s: another program holds it locked, so it was not converted\n"),
    N_("kotobane: %s: a backup left by an earlier rewrite (its file is not converted)\n"),
    N_("kotobane: %s: the old contents are kept in this backup\n"),
    N_("kotobane: %s: this working file could not be removed\n"),
    N_("kotobane: %s: not found\n"),
    N_("kotobane: %s: a directory, not converted\n"),
    N_("kotobane: %s: not a regular file, not converted\n"),
    N_("kotobane: %s: a hidden file, not converted\n"),
    N_("kotobane: %s: a system file, not converted\n"),
    N_("kotobane: %s: read-only, not converted\n"),
    N_("kotobane: %s: it goes through another user's link, not converted\n"),
    N_("kotobane: %s: the file that standard output goes to, not converted\n"),
    N_("kotobane: %s: the path is too long for the system, not converted\n"),
    N_("kotobane: %s: the old text of a file that a stopped run was replacing\n"),
    N_("kotobane: %s: the new text of a file that a stopped run was replacing\n"),
    N_("kotobane: %s: there is a file of that name already, which --backup never replaces, so "
       "its file was not converted\n"),
    N_("kotobane: %s: the backup could not be made, so its file was not converted\n"),
    N_("kotobane: %s: the disk failed to write it, so it was not replaced\n"),
    N_("kotobane: %s: the disk is full, so it was not replaced\n"),
    N_("kotobane: %s: there is no room for its backup, so it was not replaced\n"),
    N_("kotobane: %s: it is append-only or immutable (chattr +a, +i), so it cannot be "
       "replaced\n"),
    N_("kotobane: %s: another file has this name, so the backup cannot be made (its file is not "
       "converted)\n"),
    N_("kotobane: %s: the temporary directory is on a file system in memory (tmpfs), where a "
       "backup would not outlive a power cut, so it was not converted\n"),
    N_("kotobane: %s: another program has it open for writing, so it was not converted\n"),
    N_("kotobane: %s: left by an earlier run that was stopped (look at it, then remove it)\n"),
    N_("kotobane: %s: after a disk error it is not known whether the new contents will stay\n"),
};

}  // namespace

void show_file_message(int id, const char* name) {
    // file_message_texts is indexed by `id`, so its order and its bound of 27 must follow
    // FileMessageId, and this check must name the enum's first and last values.
    if (id < MSG_FILE_CHANGED || id > MSG_NEW_NAME_UNSURE) return;
    write_about(stderr, tr(file_message_texts[id]), name);
}

void show_recognised(const char* name, const Recognition& recognition, const Recognised& found,
                     std::FILE* stream) {
    // Larger than the 384 bytes that format_recognised gives to a nested verdict, so that the
    // words around the verdict have room too.
    char what[640];
    format_recognised(recognition, found, what, sizeof what);
    // The stream also chooses the form of the line: on standard output the frame is fixed and has
    // no command name in front, elsewhere it is translated and begins with the command's name. The
    // description in `what` is translated in both.
    if (stream == stdout) {
        // The report of --check, "name: what it is", as file(1) reports.
        write_about(stream, "%s: %s\n", name, what);
    } else {
        // TRANSLATORS: a file's name, and what it was found to be
        write_about(stream, tr("kotobane: %s: %s\n"), name, what);
    }
}

void show_bad_argument(const char* argument, ArgumentProblem problem, char letter) {
    if (argument == nullptr) return;
    // A letter that is no visible ASCII character (a blank, a byte of a multibyte character)
    // is not written alone.
    if (problem == ARGUMENT_UNKNOWN_LETTER && (letter < '!' || letter > '~')) {
        problem = ARGUMENT_UNKNOWN_OPTION;
    }
    switch (problem) {
        case ARGUMENT_UNKNOWN_OPTION:
            write_about(stderr, tr("kotobane: %s: no such option\n"), argument);
            return;
        case ARGUMENT_UNKNOWN_LETTER:
            // The one message here with a second argument: `letter` follows the name, so it is
            // what "%c" reads after write_about has taken the argument.
            write_about(stderr, tr("kotobane: %s: there is no option %c\n"), argument, letter);
            return;
        case ARGUMENT_INPUT_NEEDS_SOURCE:
            write_about(stderr,
                        tr("kotobane: %s: the encoding of standard input cannot be found out "
                           "(--from, /D or /U is needed)\n"),
                        argument);
            return;
        case ARGUMENT_FORCE_NEEDS_ARITHMETIC:
            write_about(stderr,
                        tr("kotobane: %s: only for /D and /U converting as they do (without "
                           "--strict, --check or another pair of encodings)\n"),
                        argument);
            return;
        case ARGUMENT_CHECK_WITH_FILTER:
            write_about(stderr, tr("kotobane: %s: cannot be used with --check\n"), argument);
            return;
        case ARGUMENT_UNKNOWN_ENCODING:
            write_about(stderr,
                        tr("kotobane: %s: not the name of an encoding (kotobane --list names "
                           "them)\n"),
                        argument);
            return;
        case ARGUMENT_MISSING_ENCODING:
            write_about(stderr, tr("kotobane: %s: the name of an encoding is missing\n"), argument);
            return;
        case ARGUMENT_SAME_ENCODING:
            write_about(stderr, tr("kotobane: %s: the source and the target are one encoding\n"),
                        argument);
            return;
        case ARGUMENT_BOM_NOT_UTF8:
            write_about(stderr, tr("kotobane: %s: only for a conversion to UTF-8 or UTF-16\n"),
                        argument);
            return;
        case ARGUMENT_BAD_SUFFIX:
            write_about(stderr,
                        tr("kotobane: %s: the suffix must be a part of a name, not empty and "
                           "with no separator\n"),
                        argument);
            return;
        case ARGUMENT_NEEDS_CHECK:
            write_about(stderr, tr("kotobane: %s: only with --check\n"), argument);
            return;
        case ARGUMENT_NEEDS_FILTER:
            write_about(stderr, tr("kotobane: %s: only with --stdout or the pattern -\n"),
                        argument);
            return;
        case ARGUMENT_NOTHING_REPLACED:
            write_about(stderr,
                        tr("kotobane: %s: replaces no file with --check, --stdout or -, and so "
                           "keeps nothing\n"),
                        argument);
            return;
        case ARGUMENT_FINE:
            return;
    }
}

void show_working_directory(const char* directory) {
    // `directory` must not be null, since a std::string is built from it; an empty one is accepted
    // and shows nothing.
    std::string shown = directory;
    // Shown as people write a directory, without its closing separator.
    while (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\') &&
           shown[shown.size() - 2] != ':') {
        // "/tmp//" becomes "/tmp" and "C:\Temp\" becomes "C:\Temp". A lone "/" stays because of
        // the size test, and "C:\" because of the colon before its separator, as "C:" alone would
        // mean another directory on Windows.
        shown.pop_back();
    }
    if (shown.empty()) return;
    write_about(stderr, tr("kotobane: %s: the working directory (%s names another)\n"),
                shown.c_str(), platform::temp_directory_variable());
}

// The name is written without quoting or escapes, so a name that holds a line feed spreads over
// two lines. With `null_end` a reader can still split the records, as no path can contain a NUL.
void show_porcelain(const char* token, const char* name, bool null_end) {
    write_text(token, stdout);
    write_text("\t", stdout);
    write_text(name, stdout);
    if (null_end) {
        // write_text stops at a NUL: the one byte goes on its own.
        if (!interrupt_begun()) std::fputc('\0', stdout);
    } else {
        write_text("\n", stdout);
    }
}

// Nothing here goes through tr, so a script reads the same tokens in every language. A file in no
// encoding and one that only looks like something else both give "none"; format_recognised is
// where they differ.
void porcelain_token(const Recognition& recognition, const Recognised& found, char* token,
                     std::size_t size) {
    switch (found.kind) {
        case RECOGNISED_ASCII:
            std::snprintf(token, size, "ascii");
            return;
        case RECOGNISED_ONE:
            // The first name in an encoding's row is its token, the same name that show_encodings
            // lists first. UTF-8 with a byte order mark is the exception and has a token of its
            // own.
            std::snprintf(token, size, "%s",
                          found.encoding == ENCODING_UTF8 && recognition.utf8_bom
                              ? "utf-8-bom"
                              : encoding_row(found.encoding).names[0]);
            return;
        case RECOGNISED_SEVERAL: {
            // The judgement's readings, by the names that --from takes where there is one.
            static const char* const names[READING_COUNT] = {
                "utf-8", "euc-jp", "shift_jis", "euc-kr", "gbk", "big5", "latin-1"};
            // The longest token, "ambiguous:" with all seven names and their commas, has 56
            // characters, so a buffer of 57 bytes holds every one uncut.
            int length = std::snprintf(token, size, "ambiguous:");
            const char* separator = "";
            for (int r = 0; r < READING_COUNT; ++r) {
                if ((found.candidates & (1u << r)) == 0) continue;
                // snprintf returns the length that the text would have had, so `length` can pass
                // `size` after a cut. Without this stop, `size - length` would wrap to a huge
                // number and the next write would land outside the buffer.
                if (length < 0 || static_cast<std::size_t>(length) >= size) break;
                const char* name = names[r];
                if (r == READING_SHIFT_JIS && recognition.judgement.user_defined) name = "cp932";
                // A comma with no blank keeps the token in one word, as in
                // "ambiguous:euc-jp,cp932".
                length += std::snprintf(token + length, size - length, "%s%s", separator, name);
                separator = ",";
            }
            return;
        }
        case RECOGNISED_OTHER:
            break;
        case RECOGNISED_NONE:
            break;
    }
    std::snprintf(token, size, "none");
}

void show_output_failed() {
    write_own_text(tr("kotobane: cannot write to standard output\n"), stderr);
}

void show_help() {
    // The header declares help_lines without a bound, so the empty text at its end is all that
    // stops the loop and must stay last. The "\n" entries are blank lines and do not end it.
    for (int i = 0; help_lines[i][0] != '\0'; ++i) write_own_text(tr(help_lines[i]), stdout);
}

void show_version() {
    // The version line is not looked up with tr, so it reads the same in every language.
    write_own_text(version_text, stdout);
}

void show_encodings() {
    std::size_t width = 0;
    // A first pass finds the longest first name, so that the aliases of all the rows start in one
    // column.
    for (const EncodingRow& row : ENCODINGS) width = std::max(width, std::strlen(row.names[0]));
    for (const EncodingRow& row : ENCODINGS) {
        std::string line = row.names[0];
        const char* separator = "";
        // A row's names end at a null, or at MAX_ENCODING_NAMES when the row is full, so the bound
        // is tested before the entry is read.
        for (std::size_t k = 1; k < MAX_ENCODING_NAMES && row.names[k] != nullptr; ++k) {
            // The padding is added only in front of a first alias, so a row without aliases has no
            // blanks at its end. With a longest name of 9 characters, a name of 5 gets 6 blanks
            // and its aliases start after 11.
            if (k == 1) line.append(width + 2 - line.size(), ' ');
            line += separator;
            line += row.names[k];
            separator = ", ";
        }
        line += '\n';
        write_text(line.c_str(), stdout);
    }
}

// When both are missing one line covers them, so that case must be tested before the single ones.
// With neither missing nothing is written.
void show_usage_hint(bool no_direction, bool no_pattern) {
    if (no_direction && no_pattern) {
        write_own_text(
            tr("kotobane: give a direction (/D, /U or --to) and the files; see kotobane --help\n"),
            stderr);
    } else if (no_direction) {
        write_own_text(tr("kotobane: no direction given (/D, /U or --to); see kotobane --help\n"),
                       stderr);
    } else if (no_pattern) {
        write_own_text(tr("kotobane: no file given; see kotobane --help\n"), stderr);
    }
}

void show_cannot_ask() {
    write_own_text(tr("kotobane: /E: there is no terminal to ask at, so nothing is converted\n"),
                   stderr);
}

int write_text(const char* text, std::FILE* stream) {
    // Returns -1 here too, so a caller cannot tell a write stopped by an interrupt from one that
    // failed.
    if (interrupt_begun()) return -1;
    std::size_t length = std::strlen(text);
    bool console = platform::is_console(stream);
    if (console) {
        platform::ConsoleTextResult shown = platform::write_console_name(stream, text, length);
        // When the console cannot take the name converted, control falls through to fwrite and the
        // bytes go out as they are. A failure of the console itself returns at once, so the name
        // is not written a second time.
        if (shown != platform::CONSOLE_TEXT_NOT_CONVERTED) {
            return shown == platform::CONSOLE_TEXT_WRITTEN ? 0 : -1;
        }
    }
    // Away from a console, 0 says only that stdio accepted the bytes: they may still be in its
    // buffer, and a full disk can come to light at a later flush. An empty text counts as written.
    int result = std::fwrite(text, 1, length, stream) == length ? 0 : -1;
    if (console && std::fflush(stream) != 0) result = -1;
    return result;
}

int write_own_text(const char* text, std::FILE* stream) {
    bool console = platform::is_console(stream);
    // Where the text needs no conversion, write_text does the whole work, with its own interrupt
    // check and flush.
    if (platform::own_text_form(console) == platform::OWN_TEXT_AS_IS) {
        return write_text(text, stream);
    }
    // The conversion path does not go through write_text, so it needs this check of its own.
    if (interrupt_begun()) return -1;
    std::size_t length = std::strlen(text);
    platform::ConsoleTextResult shown = platform::write_console_text(stream, text, length);
    bool failed = shown == platform::CONSOLE_TEXT_FAILED;
    // A text that the console cannot take converted goes out as its bytes.
    if (shown == platform::CONSOLE_TEXT_NOT_CONVERTED) {
        failed = std::fwrite(text, 1, length, stream) != length;
    }
    // The flush runs even after a failed write, and it can only turn success into failure, never
    // the other way round.
    if (console && std::fflush(stream) != 0) failed = true;
    return failed ? -1 : 0;
}
