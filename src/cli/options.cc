#include "cli/options.h"

ScanResult scan_options(int argc, char* const argv[], Options* options, int* first_pattern) {
    int i = 1;
    for (; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] != '/' && argument[0] != '-') break;
        for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
            switch (*letter) {
                case '?':
                    return SCAN_USAGE_ASKED;
                case 'C':
                case 'c':
                    options->translate_line_ends = 0;
                    break;
                case 'D':
                case 'd':
                    options->direction = TO_SJIS;
                    break;
                case 'E':
                case 'e':
                    options->confirm = 1;
                    break;
                case 'U':
                case 'u':
                    options->direction = TO_EUC;
                    break;
                default:
                    return SCAN_BAD_PARAMETER;
            }
        }
    }
    *first_pattern = i;
    return SCAN_DONE;
}
