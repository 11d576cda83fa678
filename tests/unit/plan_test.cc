// The options as the batch receives them: the names of the encodings, and the conversion that
// /D, /U, /C, --from, --to, --bom, --strict and --check make together.

#include "cli/plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"

namespace {

constexpr Encoding SJIS = ENCODING_SHIFT_JIS;
constexpr Encoding EUC = ENCODING_EUC_JP;
constexpr Encoding CP932 = ENCODING_CP932;
constexpr Encoding UTF8 = ENCODING_UTF8;

// The arguments as main receives them, the command's name first.
struct Arguments {
    explicit Arguments(const std::vector<std::string>& words) : words_(words) {
        pointers_.push_back(const_cast<char*>("kotobane"));
        for (std::string& word : words_) pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
    }
    int count() const { return static_cast<int>(pointers_.size()) - 1; }
    char* const* vector() const { return pointers_.data(); }
    std::string at(int i) const { return pointers_[i]; }

  private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

std::string text_of(const char* text) {
    return text == nullptr ? "(none)" : text;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// A command line that makes a bad parameter, and the argument that its line names.
struct BadPlanCase {
    std::vector<std::string> args;
    std::string argument;
    ArgumentProblem problem;
};

// Options that scan whole and then plan a bad parameter, for the reason `c` gives.
void expect_bad_plan(const BadPlanCase& c, const std::vector<std::string>& words) {
    Arguments args(words);
    Options options;
    int first_pattern = 0;
    ASSERT_EQ(scan_options(args.count(), args.vector(), &options, &first_pattern), SCAN_DONE)
        << joined(c.args);
    Plan plan = plan_of(options);
    EXPECT_EQ(plan.kind, PLAN_BAD_PARAMETER) << joined(c.args);
    EXPECT_EQ(text_of(plan.argument), c.argument) << joined(c.args);
    EXPECT_EQ(plan.problem, c.problem) << joined(c.args);
}

struct PlanCase {
    std::vector<std::string> args;
    PlanKind kind;
    BatchMode mode;
    Encoding from;
    Encoding to;
    LineRule lines;
    Verification verification;
    bool bom;
};

// Every case runs with a pattern after the options, as the command is used.
TEST(Plan, ConversionOfEachCombination) {
    constexpr PlanKind BATCH = PLAN_BATCH;
    constexpr BatchMode CONVERT = BATCH_CONVERT;
    constexpr BatchMode RECOGNISE = BATCH_RECOGNISE;
    constexpr LineRule KEPT = LINES_KEPT;
    constexpr LineRule WINDOWS = LINES_TO_WINDOWS;
    constexpr LineRule UNIX = LINES_TO_UNIX;
    constexpr Verification NONE = VERIFY_NONE;
    constexpr Verification STRICT = VERIFY_STRICT;
    constexpr Verification ONLY = VERIFY_ONLY;
    const PlanCase cases[] = {
        // The arithmetic pair's two directions, as they were.
        {{"/D"}, BATCH, CONVERT, EUC, SJIS, WINDOWS, NONE, false},
        {{"/U"}, BATCH, CONVERT, SJIS, EUC, UNIX, NONE, false},
        {{"/D", "/C"}, BATCH, CONVERT, EUC, SJIS, KEPT, NONE, false},
        {{"/U", "/C"}, BATCH, CONVERT, SJIS, EUC, KEPT, NONE, false},
        {{"/D", "--strict"}, BATCH, CONVERT, EUC, SJIS, WINDOWS, STRICT, false},
        {{"/U", "--check"}, BATCH, CONVERT, SJIS, EUC, UNIX, ONLY, false},
        {{"/U", "--strict", "--check"}, BATCH, CONVERT, SJIS, EUC, UNIX, ONLY, false},
        {{"/U", "/D"}, BATCH, CONVERT, EUC, SJIS, WINDOWS, NONE, false},
        // Naming the arithmetic pair's own encodings changes nothing.
        {{"/D", "--to=shift_jis"}, BATCH, CONVERT, EUC, SJIS, WINDOWS, NONE, false},
        {{"/U", "--from=sjis", "--to=euc-jp"}, BATCH, CONVERT, SJIS, EUC, UNIX, NONE, false},
        // /U: to the Unix side; with UTF-8 there, the Windows side is CP932 unless named.
        {{"/U", "--to=utf-8"}, BATCH, CONVERT, CP932, UTF8, UNIX, STRICT, false},
        {{"/U", "--to=utf-8", "--from=shift_jis"}, BATCH, CONVERT, SJIS, UTF8, UNIX, STRICT, false},
        {{"/U", "--from=cp932"}, BATCH, CONVERT, CP932, EUC, UNIX, STRICT, false},
        {{"/U", "--from=utf-8"}, BATCH, CONVERT, UTF8, EUC, UNIX, STRICT, false},
        {{"/U", "/C", "--to=utf-8", "--bom"}, BATCH, CONVERT, CP932, UTF8, KEPT, STRICT, true},
        {{"/U", "--to=utf-8", "--check"}, BATCH, CONVERT, CP932, UTF8, UNIX, ONLY, false},
        // /D: to the Windows side.
        {{"/D", "--from=utf-8"}, BATCH, CONVERT, UTF8, CP932, WINDOWS, STRICT, false},
        {{"/D", "--from=utf-8", "--to=shift_jis"},
         BATCH,
         CONVERT,
         UTF8,
         SJIS,
         WINDOWS,
         STRICT,
         false},
        {{"/D", "--to=cp932"}, BATCH, CONVERT, EUC, CP932, WINDOWS, STRICT, false},
        {{"/D", "--to=utf-8", "--bom"}, BATCH, CONVERT, EUC, UTF8, WINDOWS, STRICT, true},
        {{"/D", "/C", "--from=utf-8"}, BATCH, CONVERT, UTF8, CP932, KEPT, STRICT, false},
        // The last direction counts, and the Windows side follows it.
        {{"/D", "--to=utf-8", "/U"}, BATCH, CONVERT, CP932, UTF8, UNIX, STRICT, false},
        // --to without /D or /U: the code alone, from --from or from what each file is.
        {{"--from=euc-jp", "--to=utf-8"}, BATCH, CONVERT, EUC, UTF8, KEPT, STRICT, false},
        {{"--from=cp932", "--to=utf-8", "--bom"}, BATCH, CONVERT, CP932, UTF8, KEPT, STRICT, true},
        {{"--from=utf-8", "--to=shift_jis"}, BATCH, CONVERT, UTF8, SJIS, KEPT, STRICT, false},
        {{"--from=euc-jp", "--to=shift_jis"}, BATCH, CONVERT, EUC, SJIS, KEPT, NONE, false},
        {{"--from=sjis", "--to=eucjp", "--strict"}, BATCH, CONVERT, SJIS, EUC, KEPT, STRICT, false},
        {{"--to=utf-8"}, BATCH, RECOGNISE, UTF8, UTF8, KEPT, STRICT, false},
        {{"--to", "UTF8", "/C"}, BATCH, RECOGNISE, UTF8, UTF8, KEPT, STRICT, false},
        {{"--to=euc-jp"}, BATCH, RECOGNISE, EUC, EUC, KEPT, STRICT, false},
        {{"--to=utf-8", "--bom"}, BATCH, RECOGNISE, UTF8, UTF8, KEPT, STRICT, true},
        {{"--to=utf-8", "--check"}, BATCH, RECOGNISE, UTF8, UTF8, KEPT, ONLY, false},
        {{"--to=utf-8", "--to=shift-jis"}, BATCH, RECOGNISE, SJIS, SJIS, KEPT, STRICT, false},
        // --check alone says what each file is.
        {{"--check"}, BATCH, BATCH_REPORT, EUC, SJIS, KEPT, ONLY, false},
        {{"--check", "/E", "/C"}, BATCH, BATCH_REPORT, EUC, SJIS, KEPT, ONLY, false},
        // Neither a direction nor a target: the usage text.
        {{}, PLAN_USAGE, CONVERT, EUC, SJIS, KEPT, NONE, false},
        {{"/C", "/E"}, PLAN_USAGE, CONVERT, EUC, SJIS, KEPT, NONE, false},
        {{"--from=utf-8"}, PLAN_USAGE, CONVERT, EUC, SJIS, KEPT, NONE, false},
        {{"--check", "--from=utf-8"}, PLAN_USAGE, CONVERT, EUC, SJIS, KEPT, NONE, false},
        {{"--strict", "--bom"}, PLAN_USAGE, CONVERT, EUC, SJIS, KEPT, NONE, false},
    };
    for (const PlanCase& c : cases) {
        std::vector<std::string> words = c.args;
        words.push_back("a.txt");
        Arguments args(words);
        Options options;
        int first_pattern = 0;
        ASSERT_EQ(scan_options(args.count(), args.vector(), &options, &first_pattern), SCAN_DONE)
            << joined(c.args);
        EXPECT_EQ(args.at(first_pattern), "a.txt") << joined(c.args);
        Plan plan = plan_of(options);
        EXPECT_EQ(plan.kind, c.kind) << joined(c.args);
        if (c.kind != PLAN_BATCH) continue;
        const Conversion& got = plan.work.conversion;
        EXPECT_EQ(plan.work.mode, c.mode) << joined(c.args);
        if (c.mode == BATCH_CONVERT) {
            EXPECT_EQ(got.from, c.from) << joined(c.args);
        }
        if (c.mode != BATCH_REPORT) {
            EXPECT_EQ(got.to, c.to) << joined(c.args);
        }
        EXPECT_EQ(got.lines, c.lines) << joined(c.args);
        EXPECT_EQ(got.verification, c.verification) << joined(c.args);
        EXPECT_EQ(got.bom, c.bom) << joined(c.args);
        EXPECT_EQ(plan.argument, nullptr) << joined(c.args);
    }
}

// /E reaches the batch as it is; the batch itself asks nothing with --check.
TEST(Plan, ConfirmationIsPassedOn) {
    for (const auto& words : {std::vector<std::string>{"/D", "/E", "a.txt"},
                              std::vector<std::string>{"-e", "--to=utf-8", "a.txt"}}) {
        Arguments args(words);
        Options options;
        int first_pattern = 0;
        ASSERT_EQ(scan_options(args.count(), args.vector(), &options, &first_pattern), SCAN_DONE);
        Plan plan = plan_of(options);
        ASSERT_EQ(plan.kind, PLAN_BATCH) << joined(words);
        EXPECT_TRUE(plan.work.confirm) << joined(words);
    }
}

// Options that cannot go together: a bad parameter, and the argument that the line names.
TEST(Plan, OptionsThatCannotGoTogether) {
    BadPlanCase cases[] = {
        {{"/D", "--from=shift_jis"}, "--from=shift_jis", ARGUMENT_SAME_ENCODING},
        {{"/D", "--to=euc-jp"}, "--to=euc-jp", ARGUMENT_SAME_ENCODING},
        {{"/U", "--to=shift_jis"}, "--to=shift_jis", ARGUMENT_SAME_ENCODING},
        {{"/U", "--to", "sjis"}, "--to", ARGUMENT_SAME_ENCODING},
        {{"--from=utf8", "--to=UTF-8"}, "--to=UTF-8", ARGUMENT_SAME_ENCODING},
        {{"/D", "--bom"}, "--bom", ARGUMENT_BOM_NOT_UTF8},
        {{"/U", "--to=cp932", "--from=utf-8", "--bom"}, "--bom", ARGUMENT_BOM_NOT_UTF8},
        {{"--to=cp932", "--bom"}, "--bom", ARGUMENT_BOM_NOT_UTF8},
        {{"--check", "--bom"}, "--bom", ARGUMENT_BOM_NOT_UTF8},
    };
    for (const BadPlanCase& c : cases) {
        std::vector<std::string> words = c.args;
        words.push_back("a.txt");
        expect_bad_plan(c, words);
    }
}

// The letter that a group could not read is kept for its line.
TEST(EncodingNames, TheLetterThatCannotBeRead) {
    Arguments args({"-dq9", "a.txt"});
    Options options;
    int first_pattern = 0;
    ASSERT_EQ(scan_options(args.count(), args.vector(), &options, &first_pattern),
              SCAN_BAD_PARAMETER);
    EXPECT_EQ(options.bad_letter, '9');
    EXPECT_TRUE(options.quiet) << "the letters before it are read";
}

// -q, --keep-date and a filter in the batch's work: a filter lists nothing and asks nothing.
TEST(Plan, QuietKeepDateAndTheFilter) {
    struct Case {
        std::vector<std::string> args;
        bool list_names;
        bool keep_date;
        bool to_stdout;
        bool confirm;
    } cases[] = {
        {{"/D", "a.txt"}, true, false, false, false},
        {{"/DQ", "a.txt"}, false, false, false, false},
        {{"--quiet", "/D", "--keep-date", "/E", "a.txt"}, false, true, false, true},
        {{"/D", "--stdout", "/E", "a.txt"}, false, false, true, false},
        {{"/D", "-"}, false, false, true, false},
        {{"/U", "--", "-"}, false, false, true, false},
        {{"/U", "a.txt", "-"}, false, false, true, false},
        {{"--from=cp932", "--to=utf-8", "-"}, false, false, true, false},
        {{"--to=utf-8", "--stdout", "a.txt"}, false, false, true, false},
    };
    for (const Case& c : cases) {
        Arguments args(c.args);
        Options options;
        int first_pattern = 0;
        ASSERT_EQ(scan_options(args.count(), args.vector(), &options, &first_pattern), SCAN_DONE)
            << joined(c.args);
        Plan plan = plan_of(options);
        ASSERT_EQ(plan.kind, PLAN_BATCH) << joined(c.args);
        EXPECT_EQ(plan.work.list_names, c.list_names) << joined(c.args);
        EXPECT_EQ(plan.work.keep_date, c.keep_date) << joined(c.args);
        EXPECT_EQ(plan.work.to_stdout, c.to_stdout) << joined(c.args);
        EXPECT_EQ(plan.work.confirm, c.confirm) << joined(c.args);
    }
}

// A lone "-" is passed over among the options unless it is the last argument.
TEST(Plan, ALoneDashIsStandardInputOnlyLast) {
    Arguments among({"/D", "-", "a.txt"});
    Options options;
    int first_pattern = 0;
    ASSERT_EQ(scan_options(among.count(), among.vector(), &options, &first_pattern), SCAN_DONE);
    EXPECT_EQ(among.at(first_pattern), "a.txt");
    EXPECT_FALSE(options.standard_input);
    Arguments last({"/D", "-"});
    Options filter;
    ASSERT_EQ(scan_options(last.count(), last.vector(), &filter, &first_pattern), SCAN_DONE);
    EXPECT_EQ(first_pattern, 2);
    EXPECT_TRUE(filter.standard_input);
}

// A filter that cannot be: standard input with nothing to name its encoding, and --check.
TEST(Plan, FiltersThatCannotBe) {
    BadPlanCase cases[] = {
        {{"--to=utf-8", "-"}, "-", ARGUMENT_INPUT_NEEDS_SOURCE},
        {{"--to=utf-8", "--stdout", "a.txt", "-"}, "-", ARGUMENT_INPUT_NEEDS_SOURCE},
        {{"--check", "-"}, "-", ARGUMENT_CHECK_WITH_FILTER},
        {{"--check", "--stdout", "a.txt"}, "--stdout", ARGUMENT_CHECK_WITH_FILTER},
        {{"/D", "--check", "-"}, "-", ARGUMENT_CHECK_WITH_FILTER},
        {{"--to=utf-8", "--check", "--stdout", "a.txt"}, "--stdout", ARGUMENT_CHECK_WITH_FILTER},
    };
    for (const BadPlanCase& c : cases) expect_bad_plan(c, c.args);
}

// The options that only go with others.
TEST(Plan, OptionsThatNeedOthers) {
    BadPlanCase cases[] = {
        {{"--porcelain", "a.txt"}, "--porcelain", ARGUMENT_NEEDS_CHECK},
        {{"/D", "--porcelain", "a.txt"}, "--porcelain", ARGUMENT_NEEDS_CHECK},
        {{"/D", "-z", "a.txt"}, "-z", ARGUMENT_NEEDS_CHECK},
        {{"/D", "--as-is", "a.txt"}, "--as-is", ARGUMENT_NEEDS_FILTER},
        {{"/D", "--backup", "--stdout", "a.txt"}, "--backup", ARGUMENT_NOTHING_REPLACED},
        {{"/D", "--backup=.old", "-"}, "--backup", ARGUMENT_NOTHING_REPLACED},
        {{"--check", "--backup", "a.txt"}, "--backup", ARGUMENT_NOTHING_REPLACED},
    };
    for (const BadPlanCase& c : cases) expect_bad_plan(c, c.args);
}

// What the short and long forms ask for, and what the plan carries to the batch.
TEST(Plan, ShortFormsAndTheirWork) {
    struct Case {
        std::vector<std::string> args;
        ScanResult scanned;
    } scans[] = {
        {{"-h"}, SCAN_HELP_ASKED},    {{"/DH", "a.txt"}, SCAN_HELP_ASKED},
        {{"-V"}, SCAN_VERSION_ASKED}, {{"-v"}, SCAN_VERSION_ASKED},
        {{"-l"}, SCAN_LIST_ASKED},    {{"--list"}, SCAN_LIST_ASKED},
        {{"/D", "a.txt"}, SCAN_DONE}, {{"--backup=.orig", "a.txt"}, SCAN_DONE},
    };
    for (const Case& c : scans) {
        Arguments args(c.args);
        Options options;
        int first_pattern = 0;
        EXPECT_EQ(scan_options(args.count(), args.vector(), &options, &first_pattern), c.scanned)
            << joined(c.args);
    }
    Arguments porcelain({"--check", "-z", "a.txt"});
    Options options;
    int first_pattern = 0;
    ASSERT_EQ(scan_options(porcelain.count(), porcelain.vector(), &options, &first_pattern),
              SCAN_DONE);
    Plan plan = plan_of(options);
    EXPECT_EQ(plan.kind, PLAN_BATCH);
    EXPECT_TRUE(plan.work.porcelain) << "-z implies --porcelain";
    EXPECT_TRUE(plan.work.null_ends);
    // With --as-is, standard input is kept to be read twice: recognition may read it.
    Arguments as_is({"--to=utf-8", "--as-is", "-"});
    Options kept;
    ASSERT_EQ(scan_options(as_is.count(), as_is.vector(), &kept, &first_pattern), SCAN_DONE);
    Plan kept_plan = plan_of(kept);
    EXPECT_EQ(kept_plan.kind, PLAN_BATCH);
    EXPECT_EQ(kept_plan.work.mode, BATCH_RECOGNISE);
    EXPECT_TRUE(kept_plan.work.as_is);
    Arguments backup({"/D", "--backup=.orig", "a.txt"});
    Options suffixed;
    ASSERT_EQ(scan_options(backup.count(), backup.vector(), &suffixed, &first_pattern), SCAN_DONE);
    EXPECT_STREQ(suffixed.backup_suffix, ".orig");
    Arguments plain({"/D", "--backup", "a.txt"});
    Options tilde;
    ASSERT_EQ(scan_options(plain.count(), plain.vector(), &tilde, &first_pattern), SCAN_DONE);
    EXPECT_STREQ(tilde.backup_suffix, "~");
}

// The names of the encodings, in any case of their letters, and nothing else.
TEST(EncodingNames, TheNamesAndTheirAliases) {
    struct Case {
        const char* name;
        std::optional<Encoding> encoding;
    } cases[] = {
        {"euc-jp", EUC},
        {"EUC-JP", EUC},
        {"eucjp", EUC},
        {"EucJP", EUC},
        {"shift_jis", SJIS},
        {"Shift_JIS", SJIS},
        {"shift-jis", SJIS},
        {"SJIS", SJIS},
        {"cp932", CP932},
        {"CP932", CP932},
        {"windows-31j", CP932},
        {"Windows-31J", CP932},
        {"ms932", CP932},
        {"MS932", CP932},
        {"utf-8", UTF8},
        {"UTF-8", UTF8},
        {"utf8", UTF8},
        {"Utf8", UTF8},
        {"", std::nullopt},
        {"utf", std::nullopt},
        {"utf-8 ", std::nullopt},
        {"utf-32", std::nullopt},
        {"latin1", std::nullopt},
        {"euc_jp", std::nullopt},
        {"shift_jisx0208", std::nullopt},
        {"cp9320", std::nullopt},
        {"\xef\xbd\x95tf-8", std::nullopt},  // a full-width letter is no ASCII one
    };
    for (const Case& c : cases) EXPECT_EQ(encoding_named(c.name), c.encoding) << c.name;
}

// An argument that cannot be read is a bad parameter that names it: an encoding's name (the
// argument that holds it), a long option that is none of the table's, a letter outside it.
TEST(EncodingNames, ArgumentsThatCannotBeRead) {
    BadPlanCase cases[] = {
        {{"--to=latin1", "a.txt"}, "--to=latin1", ARGUMENT_UNKNOWN_ENCODING},
        {{"/D", "--from=utf-32", "a.txt"}, "--from=utf-32", ARGUMENT_UNKNOWN_ENCODING},
        {{"--to", "latin1", "a.txt"}, "latin1", ARGUMENT_UNKNOWN_ENCODING},
        {{"--to=", "a.txt"}, "--to=", ARGUMENT_UNKNOWN_ENCODING},
        {{"--from", "--to=utf-8", "a.txt"}, "--to=utf-8", ARGUMENT_UNKNOWN_ENCODING},
        {{"--to", "a.txt"}, "a.txt", ARGUMENT_UNKNOWN_ENCODING},
        {{"/U", "--to"}, "--to", ARGUMENT_MISSING_ENCODING},
        {{"--from"}, "--from", ARGUMENT_MISSING_ENCODING},
        {{"--TO=utf-8", "a.txt"}, "--TO=utf-8", ARGUMENT_UNKNOWN_OPTION},
        {{"--tox=utf-8", "a.txt"}, "--tox=utf-8", ARGUMENT_UNKNOWN_OPTION},
        {{"--to-utf-8", "a.txt"}, "--to-utf-8", ARGUMENT_UNKNOWN_OPTION},
        {{"--bom=yes", "a.txt"}, "--bom=yes", ARGUMENT_UNKNOWN_OPTION},
        {{"--verbose", "a.txt"}, "--verbose", ARGUMENT_UNKNOWN_OPTION},
        {{"--quiet=yes", "a.txt"}, "--quiet=yes", ARGUMENT_UNKNOWN_OPTION},
        {{"-x"}, "-x", ARGUMENT_UNKNOWN_LETTER},
        {{"/D", "--backup=", "a.txt"}, "--backup=", ARGUMENT_BAD_SUFFIX},
        {{"/D", "--backup=old/x", "a.txt"}, "--backup=old/x", ARGUMENT_BAD_SUFFIX},
        {{"/D", "/CX", "a.txt"}, "/CX", ARGUMENT_UNKNOWN_LETTER},
    };
    for (const BadPlanCase& c : cases) {
        Arguments args(c.args);
        Options options;
        int first_pattern = 0;
        EXPECT_EQ(scan_options(args.count(), args.vector(), &options, &first_pattern),
                  SCAN_BAD_PARAMETER)
            << joined(c.args);
        EXPECT_EQ(text_of(options.bad_argument), c.argument) << joined(c.args);
        EXPECT_EQ(options.problem, c.problem) << joined(c.args);
    }
}

// "--to NAME" takes the next argument whatever it looks like, and the patterns begin after it.
TEST(EncodingNames, TheNameInTheNextArgument) {
    Arguments args({"--to", "utf-8", "--from", "EUC-JP", "--", "--to"});
    Options options;
    int first_pattern = 0;
    ASSERT_EQ(scan_options(args.count(), args.vector(), &options, &first_pattern), SCAN_DONE);
    EXPECT_EQ(options.to, UTF8);
    EXPECT_EQ(options.from, EUC);
    EXPECT_EQ(first_pattern, 6);
    EXPECT_EQ(args.at(first_pattern), "--to");
}

}  // namespace
