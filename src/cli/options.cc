#include "cli/options.h"

#include <cstring>

#include "platform/command_line.h"

namespace {

// One option: a letter of a group ("/DCE", "-d") or a long option ("--help"). It either sets
// a field of Options and the scan goes on, or, with no setter, ends the scan with its result.
struct OptionRow {
    char letter;            // in upper case, matched in either case; '\0' for a long option
    const char* long_name;  // the name after "--", matched exactly; nullptr for a letter
    void (*set)(Options*);  // nullptr: the scan ends here with `result`
    ScanResult result;
};

// "--" is the long option with the empty name: it ends the scan, and the patterns follow it.
const OptionRow OPTION_TABLE[] = {
    {'?', nullptr, nullptr, SCAN_USAGE_ASKED},
    {'C', nullptr, [](Options* o) { o->translate_line_ends = 0; }, SCAN_DONE},
    {'D', nullptr, [](Options* o) { o->direction = TO_SJIS; }, SCAN_DONE},
    {'E', nullptr, [](Options* o) { o->confirm = 1; }, SCAN_DONE},
    {'U', nullptr, [](Options* o) { o->direction = TO_EUC; }, SCAN_DONE},
    {'\0', "help", nullptr, SCAN_HELP_ASKED},
    {'\0', "version", nullptr, SCAN_VERSION_ASKED},
    {'\0', "strict", [](Options* o) { o->strict = 1; }, SCAN_DONE},
    {'\0', "check", [](Options* o) { o->check = 1; }, SCAN_DONE},
    {'\0', "", nullptr, SCAN_DONE},
};

// Only ASCII letters fold: a byte of 0x80 or above is never an option letter, whatever the
// locale.
char upper_case(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

const OptionRow* find_letter(char letter) {
    for (const OptionRow& row : OPTION_TABLE) {
        if (row.letter != '\0' && row.letter == upper_case(letter)) return &row;
    }
    return nullptr;
}

const OptionRow* find_long_option(const char* name) {
    for (const OptionRow& row : OPTION_TABLE) {
        if (row.long_name != nullptr && std::strcmp(row.long_name, name) == 0) return &row;
    }
    return nullptr;
}

// Sets the row's field; gives the row back instead when it ends the scan.
const OptionRow* carry_out(const OptionRow& row, Options* options) {
    if (row.set == nullptr) return &row;
    row.set(options);
    return nullptr;
}

}  // namespace

ScanResult scan_options(int argc, char* const argv[], Options* options, int* first_pattern) {
    int i = 1;
    for (; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] != '/' && argument[0] != '-') break;
        if (!platform::can_be_option_group(argument)) break;
        const OptionRow* ending = nullptr;
        if (argument[0] == '-' && argument[1] == '-') {
            const OptionRow* row = find_long_option(argument + 2);
            if (row == nullptr) return SCAN_BAD_PARAMETER;
            ending = carry_out(*row, options);
        } else {
            // A lone "/" or "-" holds no letters and is passed over.
            for (const char* letter = argument + 1; *letter != '\0' && ending == nullptr;
                 ++letter) {
                const OptionRow* row = find_letter(*letter);
                if (row == nullptr) return SCAN_BAD_PARAMETER;
                ending = carry_out(*row, options);
            }
        }
        if (ending != nullptr) {
            *first_pattern = i + 1;
            return ending->result;
        }
    }
    *first_pattern = i;
    return SCAN_DONE;
}
