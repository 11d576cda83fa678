#include "cli/plan.h"

namespace {

Plan bad_parameter(const char* argument, ArgumentProblem problem) {
    Plan plan;
    plan.kind = PLAN_BAD_PARAMETER;
    plan.argument = argument;
    plan.problem = problem;
    return plan;
}

// The name of the option that makes a filter, for the line of a bad parameter.
const char* filter_argument(const Options& options) {
    return options.to_stdout ? "--stdout" : "-";
}

}  // namespace

Plan plan_of(const Options& options) {
    Plan plan;
    BatchWork& work = plan.work;
    Conversion& c = work.conversion;
    bool filter = options.to_stdout || options.standard_input;
    // A filter asks nothing, and its standard output is the text.
    work.confirm = options.confirm && !filter;
    work.list_names = !options.quiet && !filter;
    work.keep_date = options.keep_date;
    work.to_stdout = filter;
    work.as_is = options.as_is;
    work.quiet = options.quiet;
    work.porcelain = options.porcelain;
    work.null_ends = options.null_ends;
    work.backup_suffix = options.backup_suffix;
    // The options that only go with others, before anything else is said of them.
    if (options.porcelain && !options.check) {
        return bad_parameter(options.null_ends ? "-z" : "--porcelain", ARGUMENT_NEEDS_CHECK);
    }
    if (options.as_is && !filter) return bad_parameter("--as-is", ARGUMENT_NEEDS_FILTER);
    if (options.backup_suffix != nullptr && (filter || options.check)) {
        return bad_parameter("--backup", ARGUMENT_NOTHING_REPLACED);
    }
    if (options.direction == DIRECTION_UNSET) {
        if (!options.to) {
            // Without a direction or a target only --check has something to do.
            if (!options.check || options.from) return plan;
            if (options.force) return bad_parameter("--force", ARGUMENT_FORCE_NEEDS_ARITHMETIC);
            if (filter) return bad_parameter(filter_argument(options), ARGUMENT_CHECK_WITH_FILTER);
            if (options.bom) return bad_parameter("--bom", ARGUMENT_BOM_NOT_UTF8);
            plan.kind = PLAN_BATCH;
            work.mode = BATCH_REPORT;
            c.verification = VERIFY_ONLY;
            return plan;
        }
        c.to = *options.to;
        c.lines = LINES_KEPT;
        if (options.from) {
            c.from = *options.from;
        } else if (options.standard_input && !options.as_is) {
            // Recognition reads a file twice when it judges before it converts; with --as-is
            // standard input is kept to be read so.
            return bad_parameter("-", ARGUMENT_INPUT_NEEDS_SOURCE);
        } else {
            work.mode = BATCH_RECOGNISE;
            c.from = c.to;  // found for each file
        }
    } else if (options.direction == TO_SJIS) {
        c.from = options.from.value_or(ENCODING_EUC_JP);
        c.to =
            options.to.value_or(is_unicode_encoding(c.from) ? ENCODING_CP932 : ENCODING_SHIFT_JIS);
        c.lines = options.translate_line_ends ? LINES_TO_WINDOWS : LINES_KEPT;
    } else {
        c.to = options.to.value_or(ENCODING_EUC_JP);
        c.from =
            options.from.value_or(is_unicode_encoding(c.to) ? ENCODING_CP932 : ENCODING_SHIFT_JIS);
        c.lines = options.translate_line_ends ? LINES_TO_UNIX : LINES_KEPT;
    }
    if (work.mode == BATCH_CONVERT && c.from == c.to) {
        return bad_parameter(
            options.to_argument != nullptr ? options.to_argument : options.from_argument,
            ARGUMENT_SAME_ENCODING);
    }
    if (options.bom && !is_unicode_encoding(c.to)) {
        return bad_parameter("--bom", ARGUMENT_BOM_NOT_UTF8);
    }
    c.bom = options.bom;
    if (options.check && filter) {
        return bad_parameter(filter_argument(options), ARGUMENT_CHECK_WITH_FILTER);
    }
    // Only the arithmetic pair may convert what it finds as it finds it; every other pair, and
    // every file whose encoding is recognised, is converted only when it is well-formed.
    bool strict =
        options.strict || work.mode == BATCH_RECOGNISE || !is_arithmetic_pair(c.from, c.to);
    // --force is for the arithmetic pair alone, which converts every byte as it is.
    if (options.force && (strict || options.check)) {
        return bad_parameter("--force", ARGUMENT_FORCE_NEEDS_ARITHMETIC);
    }
    c.verification = options.check   ? VERIFY_ONLY
                     : strict        ? VERIFY_STRICT
                     : options.force ? VERIFY_FORCE
                                     : VERIFY_NONE;
    plan.kind = PLAN_BATCH;
    return plan;
}
