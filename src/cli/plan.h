// What the options ask of every file, worked out once before the batch: a conversion whose
// source and target follow from /D, /U, /C, --from and --to, or the recognition of each file's
// encoding. A pure function of the options, so that its table of cases is tested as it stands.
#pragma once

#include "batch/batch.h"
#include "cli/options.h"
#include "console/messages.h"

enum PlanKind : int {
    PLAN_USAGE = 0,          // no direction and no target: the usage text
    PLAN_BAD_PARAMETER = 1,  // options that cannot go together: `argument` and `problem` say why
    PLAN_BATCH = 2,          // `work` for every file
};

struct Plan {
    PlanKind kind = PLAN_USAGE;
    BatchWork work;
    const char* argument = nullptr;
    ArgumentProblem problem = ARGUMENT_FINE;
};

// /D is "to the Windows side" (EUC-JP to Shift_JIS, LF to CR LF) and /U "to the Unix side"
// (Shift_JIS to EUC-JP, CR LF to LF, the text ends at 0x1A); --from and --to name the encoding
// of one side instead, and with UTF-8 on the other side the Windows side is CP932 unless named.
// --to without /D or /U converts the code alone, from --from or, without it, from what each
// file is found to be. --check with neither a source nor a target reports what each file is.
Plan plan_of(const Options& options);
