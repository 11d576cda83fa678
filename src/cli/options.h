// The option scan of the command line.
#pragma once

#include <optional>

#include "codec/verdict.h"
#include "console/messages.h"

enum Direction : int {
    DIRECTION_UNSET = -1,
    TO_EUC = 0,   // /U: Shift_JIS to EUC-JP
    TO_SJIS = 1,  // /D: EUC-JP to Shift_JIS
};

struct Options {
    Direction direction = DIRECTION_UNSET;
    bool translate_line_ends = true;  // false with /C
    bool confirm = false;             // /E
    bool strict =
        false;           // --strict: a file not well-formed in the source encoding is left as it is
    bool check = false;  // --check: every file is only judged; nothing is written
    bool force = false;  // --force: /D and /U convert a file that looks like another encoding
    std::optional<Encoding> from;  // --from
    std::optional<Encoding> to;    // --to
    bool bom = false;              // --bom: UTF-8 written with a byte order mark
    bool quiet = false;            // -q, --quiet: no banner and no list of the files
    bool keep_date = false;        // --keep-date: a converted file keeps its times
    bool to_stdout = false;        // --stdout: each file's converted text to standard output
    bool standard_input = false;   // a pattern "-": standard input to standard output
    bool porcelain = false;        // --porcelain: --check's lines as TOKEN<TAB>NAME, for scripts
    bool null_ends = false;        // -z: those lines end with NUL (it implies --porcelain)
    bool as_is = false;            // --as-is: a filter writes a file that it would leave unchanged
    // --backup[=SUFFIX]: the old text stays beside each file converted, as NAME + suffix ("~").
    const char* backup_suffix = nullptr;
    // The arguments that named the encodings, for the line that says why they cannot go together.
    const char* from_argument = nullptr;
    const char* to_argument = nullptr;
    // With SCAN_BAD_PARAMETER: the argument that could not be read and why, and for a letter
    // outside the table that letter.
    const char* bad_argument = nullptr;
    ArgumentProblem problem = ARGUMENT_FINE;
    char bad_letter = '\0';
};

enum ScanResult : int {
    SCAN_DONE = 0,           // the options are read; the patterns begin at the index given
    SCAN_USAGE_ASKED = 1,    // a '?' was met: the usage text, and nothing more
    SCAN_BAD_PARAMETER = 2,  // a letter, a long option or an encoding's name outside the tables
    SCAN_HELP_ASKED = 3,     // "--help", -h: the usage text and every option
    SCAN_VERSION_ASKED = 4,  // "--version", -V: the version line
    SCAN_LIST_ASKED = 5,     // "--list", -l: the encodings and their names
};

// Reads the option groups and long options from argument 1 on into `options`, and the index
// of the first pattern into `first_pattern`. The scan ends at the first argument that is no
// option, or after "--"; every argument from there on is a pattern. A lone "-" is passed over
// among the options, but as the last argument it is a pattern. "--to" and "--from" take the
// name after "=" or, without one, the next argument; "--backup" takes its suffix after "=" alone.
ScanResult scan_options(int argc, char* const argv[], Options* options, int* first_pattern);
