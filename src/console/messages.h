// Every text that the command shows, in the run's language (console/catalog.h), and the one
// routine that writes them.
#pragma once

#include <cstdio>

#include "codec/codec.h"
#include "codec/verdict.h"

enum MessageId : int {
    MSG_BANNER = 0,
    MSG_USAGE = 1,
    MSG_BAD_PARAMETER = 2,
    MSG_NO_MATCH = 3,
    MSG_FILE_ACCESS = 4,
    MSG_COPY_FAILED = 5,
    MSG_WORKDIR_BAD = 6,
    MSG_WORKDIR_FULL = 7,
};

// The usage text, one write each, ended by an empty text.
extern const char* const usage_lines[8];

// What "--help" shows, one write each, ended by an empty text.
extern const char* const help_lines[];

// Writes message `id` to its stream; any other number writes nothing.
void show_message(int id);

// Why an argument could not be read, or cannot go with the others: the line after
// MSG_BAD_PARAMETER.
enum ArgumentProblem : int {
    ARGUMENT_FINE = 0,
    ARGUMENT_UNKNOWN_ENCODING,    // not one of the encodings' names
    ARGUMENT_MISSING_ENCODING,    // "--to" or "--from" last, with no name after it
    ARGUMENT_SAME_ENCODING,       // the source and the target would be one encoding
    ARGUMENT_BOM_NOT_UTF8,        // --bom, and the target is neither UTF-8 nor UTF-16
    ARGUMENT_UNKNOWN_OPTION,      // a long option outside the table
    ARGUMENT_UNKNOWN_LETTER,      // a letter of a group outside the table
    ARGUMENT_INPUT_NEEDS_SOURCE,  // "-" with nothing to name its encoding: it is read once
    ARGUMENT_CHECK_WITH_FILTER,   // --stdout or "-" with --check, which writes no text
    ARGUMENT_BAD_SUFFIX,          // --backup= with an empty suffix, or one that holds a separator
    ARGUMENT_NEEDS_CHECK,         // --porcelain or -z without --check
    ARGUMENT_NEEDS_FILTER,        // --as-is without --stdout or "-"
    ARGUMENT_NOTHING_REPLACED,    // --backup with --check or a filter, which replace no file
    ARGUMENT_FORCE_NEEDS_ARITHMETIC,  // --force beside --strict, --check or a pair through Unicode
};

// The line for a file that is not well-formed in its source encoding, or holds a character
// that the target lacks, on standard error:
// "name:line:column: offset N (bytes): reason".
void show_verdict(const char* name, const Verdict& verdict);

// "name: what it is": ASCII, its encoding, or why it is in no one of them (the candidates, or
// the offence that came last). On standard output for --check, on standard error for a file
// that a conversion leaves for that reason.
void show_recognised(const char* name, const Recognition& recognition, const Recognised& found,
                     std::FILE* stream);

// The texts of those lines without the name, into `text` of `size` bytes, cut to fit:
// "line:column: offset N (bytes): reason", and what a recognised file is.
void format_verdict(const Verdict& verdict, char* text, std::size_t size);
void format_recognised(const Recognition& recognition, const Recognised& found, char* text,
                       std::size_t size);

// "argument: why", on standard error after MSG_BAD_PARAMETER; `letter` for
// ARGUMENT_UNKNOWN_LETTER, named when it is a visible ASCII character.
void show_bad_argument(const char* argument, ArgumentProblem problem, char letter = '\0');

// The lines that name a file, "name: text", on standard error: the file, or the file of ours,
// that the text is about.
enum FileMessageId : int {
    MSG_FILE_CHANGED = 0,  // another program changed the file during its conversion
    MSG_FILE_LOCKED = 1,   // another program holds the file's lock
    MSG_BACKUP_FOUND = 2,  // the backup of a rewrite in place that did not end
    MSG_BACKUP_KEPT = 3,   // a failed rewrite in place could not put the old contents back
    MSG_LEFT_BEHIND = 4,   // a file of ours that could not be removed
    // A name written out in full that is not converted, and why.
    MSG_NAMED_MISSING = 5,        // it names nothing
    MSG_NAMED_DIRECTORY = 6,      // a directory
    MSG_NAMED_NOT_PLAIN = 7,      // a device, a FIFO, a socket, a link that leads nowhere
    MSG_NAMED_HIDDEN = 8,         // a hidden file
    MSG_NAMED_SYSTEM = 9,         // a system file
    MSG_NAMED_READ_ONLY = 10,     // a read-only file
    MSG_NAMED_FOREIGN_LINK = 11,  // it goes through another user's symbolic link
    MSG_NAMED_IS_OUTPUT = 12,     // a filter's input that is its standard output too
    MSG_NAMED_TOO_LONG = 13,      // its path, or that of the copy back's files beside it, is
                                  // longer than the system's paths run
    // A file's old text and its new text that a run killed in the middle of a swap left.
    MSG_LEFT_OLD_TEXT = 14,
    MSG_LEFT_NEW_TEXT = 15,
    // --backup: the name that the old text was to take is taken, or the copy failed; the file
    // is not converted.
    MSG_BACKUP_IN_THE_WAY = 16,
    MSG_BACKUP_NOT_MADE = 17,
    // Why a file was not replaced, beside the message of the failure.
    MSG_DISK_FAILED = 18,     // the disk failed a write or a flush (an I/O error)
    MSG_DISK_FULL = 19,       // no room left on the disk
    MSG_BACKUP_NO_ROOM = 20,  // no room for the backup of a rewrite in place
    MSG_APPEND_ONLY = 21,     // the file is append-only or immutable
    // Files passed over, the batch going on.
    MSG_BACKUP_NAME_TAKEN = 22,  // the backup's name (the line's) is another file's
    MSG_BACKUP_VOLATILE = 23,  // a backup in the temporary directory would not outlive a power cut
    MSG_FILE_IN_USE = 24,      // another program has the file open to write it
    MSG_LEFT_BY_EARLIER_RUN = 25,  // a file of ours that a run which was killed left
    // The directory's flush after the exchange failed: the file may come back old after a
    // crash; its old contents stay beside it (MSG_BACKUP_KEPT follows).
    MSG_NEW_NAME_UNSURE = 26,
};

// Writes the line of `id` about `name`; any other number writes nothing.
void show_file_message(int id, const char* name);

// The line after a message about the temporary directory: which directory it is, and the
// variable that names another. Nothing for an empty one.
void show_working_directory(const char* directory);

// --check --porcelain: "TOKEN<TAB>NAME" and LF (NUL with `null_end`) on standard output, in
// ASCII whatever the language. The token of a recognised file: ascii, utf-8, utf-8-bom, the
// name of its encoding as --from takes it, none, or ambiguous:A,B.
void show_porcelain(const char* token, const char* name, bool null_end);
void porcelain_token(const Recognition& recognition, const Recognised& found, char* token,
                     std::size_t size);

// A write to standard output failed (a filter's text, the list of the files, their flush).
void show_output_failed();

// "--help": how the command is called and every option, on standard output.
void show_help();

// "--version": one line with the command's name and version, on standard output.
void show_version();

// "--list": one line per encoding on standard output, its name and its aliases, as --from and
// --to take them.
void show_encodings();

// The line after the usage text that says what is missing, on standard error.
void show_usage_hint(bool no_direction, bool no_pattern);

// /E with no console to ask at: the line that says nothing is converted.
void show_cannot_ask();

// Writes the text, a file's name or other bytes of the file system's own encoding, in one call:
// as they are, but on a Windows console as the name that the console shows, flushed at once on
// any terminal or console. 0 when every byte was accepted, -1 otherwise. Once an interrupt's
// clean-up has begun, nothing is written.
int write_text(const char* text, std::FILE* stream);

// write_text for the command's own texts (messages, the usage text, the prompt), which are in
// the encoding of the run's language already: a console that shows text its own way (Windows)
// gets them through the platform. File names are the file system's bytes and go through
// write_text.
int write_own_text(const char* text, std::FILE* stream);

// Writes `format`, a text whose first directive is the "%s" of a file's or an argument's name,
// with the arguments after it: the name as it is (write_text), the rest as the command's text.
void write_about(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
