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
    {'C', nullptr, [](Options* o) { o->translate_line_ends = false; }, SCAN_DONE},
    {'D', nullptr, [](Options* o) { o->direction = TO_SJIS; }, SCAN_DONE},
    {'E', nullptr, [](Options* o) { o->confirm = true; }, SCAN_DONE},
    {'H', nullptr, nullptr, SCAN_HELP_ASKED},
    {'L', nullptr, nullptr, SCAN_LIST_ASKED},
    {'Q', nullptr, [](Options* o) { o->quiet = true; }, SCAN_DONE},
    {'U', nullptr, [](Options* o) { o->direction = TO_EUC; }, SCAN_DONE},
    {'V', nullptr, nullptr, SCAN_VERSION_ASKED},
    {'Z', nullptr, [](Options* o) { o->null_ends = o->porcelain = true; }, SCAN_DONE},
    {'\0', "help", nullptr, SCAN_HELP_ASKED},
    {'\0', "version", nullptr, SCAN_VERSION_ASKED},
    {'\0', "list", nullptr, SCAN_LIST_ASKED},
    {'\0', "porcelain", [](Options* o) { o->porcelain = true; }, SCAN_DONE},
    {'\0', "as-is", [](Options* o) { o->as_is = true; }, SCAN_DONE},
    {'\0', "backup", [](Options* o) { o->backup_suffix = "~"; }, SCAN_DONE},
    {'\0', "strict", [](Options* o) { o->strict = true; }, SCAN_DONE},
    {'\0', "check", [](Options* o) { o->check = true; }, SCAN_DONE},
    {'\0', "force", [](Options* o) { o->force = true; }, SCAN_DONE},
    {'\0', "bom", [](Options* o) { o->bom = true; }, SCAN_DONE},
    {'\0', "quiet", [](Options* o) { o->quiet = true; }, SCAN_DONE},
    {'\0', "keep-date", [](Options* o) { o->keep_date = true; }, SCAN_DONE},
    {'\0', "stdout", [](Options* o) { o->to_stdout = true; }, SCAN_DONE},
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

// The long options that take an encoding's name: "--to=utf-8", or "--to utf-8" in two arguments.
struct EncodingOption {
    const char* long_name;
    std::optional<Encoding> Options::*encoding;
    const char* Options::*argument;
};

const EncodingOption ENCODING_OPTIONS[] = {
    {"to", &Options::to, &Options::to_argument},
    {"from", &Options::from, &Options::from_argument},
};

// "--to=NAME" or "--to" (the name in the next argument) for one of ENCODING_OPTIONS: the row,
// and where its name begins (nullptr when it is the next argument's).
const EncodingOption* find_encoding_option(const char* name, const char** value) {
    for (const EncodingOption& row : ENCODING_OPTIONS) {
        std::size_t length = std::strlen(row.long_name);
        if (std::strncmp(name, row.long_name, length) != 0) continue;
        if (name[length] == '\0') {
            *value = nullptr;
            return &row;
        }
        if (name[length] == '=') {
            *value = name + length + 1;
            return &row;
        }
    }
    return nullptr;
}

// The scan ends with a bad parameter: the argument, and why.
ScanResult cannot_read(Options* options, const char* argument, ArgumentProblem problem,
                       char letter = '\0') {
    options->bad_argument = argument;
    options->problem = problem;
    options->bad_letter = letter;
    return SCAN_BAD_PARAMETER;
}

// Whether a pattern "-" is among the patterns from `first` on.
bool names_standard_input(int argc, char* const argv[], int first) {
    for (int k = first; k < argc; ++k) {
        if (std::strcmp(argv[k], "-") == 0) return true;
    }
    return false;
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
        // "-" last: standard input, the filter's one pattern.
        if (std::strcmp(argument, "-") == 0 && i + 1 == argc) break;
        const OptionRow* ending = nullptr;
        if (argument[0] == '-' && argument[1] == '-') {
            const char* value = nullptr;
            if (const EncodingOption* row = find_encoding_option(argument + 2, &value)) {
                // The argument that holds the name: this one, or the next.
                const char* named_by = argument;
                if (value == nullptr) {
                    if (i + 1 >= argc) {
                        return cannot_read(options, argument, ARGUMENT_MISSING_ENCODING);
                    }
                    value = named_by = argv[++i];
                }
                std::optional<Encoding> encoding = encoding_named(value);
                if (!encoding) return cannot_read(options, named_by, ARGUMENT_UNKNOWN_ENCODING);
                options->*row->encoding = encoding;
                options->*row->argument = argument;
                continue;
            }
            if (std::strncmp(argument + 2, "backup=", 7) == 0) {
                // The suffix makes a name beside the file: never empty, never another directory.
                const char* suffix = argument + 9;
                if (suffix[0] == '\0' || std::strpbrk(suffix, "/\\") != nullptr) {
                    return cannot_read(options, argument, ARGUMENT_BAD_SUFFIX);
                }
                options->backup_suffix = suffix;
                continue;
            }
            const OptionRow* row = find_long_option(argument + 2);
            if (row == nullptr) return cannot_read(options, argument, ARGUMENT_UNKNOWN_OPTION);
            ending = carry_out(*row, options);
        } else {
            // A lone "/" or "-" holds no letters and is passed over.
            for (const char* letter = argument + 1; *letter != '\0' && ending == nullptr;
                 ++letter) {
                const OptionRow* row = find_letter(*letter);
                if (row == nullptr) {
                    return cannot_read(options, argument, ARGUMENT_UNKNOWN_LETTER, *letter);
                }
                ending = carry_out(*row, options);
            }
        }
        if (ending != nullptr) {
            *first_pattern = i + 1;
            options->standard_input = names_standard_input(argc, argv, i + 1);
            return ending->result;
        }
    }
    *first_pattern = i;
    options->standard_input = names_standard_input(argc, argv, i);
    return SCAN_DONE;
}
