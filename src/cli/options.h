// The option scan of the command line.
#pragma once

#include "batch/batch.h"

struct Options {
    Direction direction = DIRECTION_UNSET;
    int translate_line_ends = 1;
    int confirm = 0;
};

enum ScanResult : int {
    SCAN_DONE = 0,           // the options are read; the patterns begin at the index given
    SCAN_USAGE_ASKED = 1,    // a '?' was met: the usage text, and nothing more
    SCAN_BAD_PARAMETER = 2,  // a letter outside the table
};

// Reads the option groups from argument 1 on into `options`, and the index of the first
// pattern into `first_pattern`.
ScanResult scan_options(int argc, char* const argv[], Options* options, int* first_pattern);
