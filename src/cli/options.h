// The option scan of the command line.
#pragma once

#include "batch/batch.h"

struct Options {
    Direction direction = DIRECTION_UNSET;
    int translate_line_ends = 1;
    int confirm = 0;
    int strict = 0;  // --strict: a file not well-formed in the source encoding is left as it is
    int check = 0;   // --check: every file is only judged; nothing is written
};

enum ScanResult : int {
    SCAN_DONE = 0,           // the options are read; the patterns begin at the index given
    SCAN_USAGE_ASKED = 1,    // a '?' was met: the usage text, and nothing more
    SCAN_BAD_PARAMETER = 2,  // a letter or a long option outside the table
    SCAN_HELP_ASKED = 3,     // "--help": the usage text and the long options
    SCAN_VERSION_ASKED = 4,  // "--version": the version line
};

// Reads the option groups and long options from argument 1 on into `options`, and the index
// of the first pattern into `first_pattern`. The scan ends at the first argument that is no
// option, or after "--"; every argument from there on is a pattern.
ScanResult scan_options(int argc, char* const argv[], Options* options, int* first_pattern);
