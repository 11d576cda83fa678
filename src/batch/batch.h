// The work of one run: the temporary file, the search of each pattern, the plain files listed
// and converted one by one, each copied back only after its whole conversion succeeded.
#pragma once

#include "batch/copy_back.h"
#include "codec/codec.h"
#include "platform/file.h"

// How the batch takes each file.
enum BatchMode : int {
    BATCH_CONVERT = 0,    // every file through `conversion` as it stands
    BATCH_RECOGNISE = 1,  // each file's encoding found first; converted from it to conversion.to
                          // (or, with VERIFY_ONLY, judged so), left when it is there already
    BATCH_REPORT = 2,     // each file's encoding found and reported, one line on standard output
};

// What the options ask of every file. With VERIFY_ONLY nothing is written, no temporary file
// is made and confirm has no effect.
struct BatchWork {
    Conversion conversion;
    BatchMode mode = BATCH_CONVERT;
    bool confirm = false;    // /E: each file is converted only once the prompt is answered yes
    bool list_names = true;  // each file's name on standard output before it is converted
    bool keep_date = false;  // a converted file keeps its times of access and modification
    // A filter: each file's converted text goes to standard output and the file stays as it
    // is; the pattern "-" is standard input. No temporary file, no prompt, no list; the first
    // file that is not converted whole ends the batch.
    bool to_stdout = false;
    // --as-is, with a filter: a file that it would leave goes out as it is, and counts as done;
    // standard input is kept in a temporary file first, to be read twice.
    bool as_is = false;
    bool quiet = false;  // -q: a file written as it is gets no line
    // --check --porcelain: one line per file on standard output, TOKEN<TAB>NAME, ended by LF,
    // or by NUL with null_ends.
    bool porcelain = false;
    bool null_ends = false;
    // --backup: each file's old text is kept beside it as its name and this suffix, made and
    // flushed before its copy back; nullptr: none.
    const char* backup_suffix = nullptr;
};

// What became of a batch beyond its result, for the exit status.
struct BatchSummary {
    int file_count = 0;       // plain files listed
    bool stopped = false;     // a failure stopped the batch
    int not_well_formed = 0;  // files found not well-formed, or of no one encoding, and left
    int named_left = 0;       // names written out in full that name no file it converts
    int passed_over = 0;      // files not converted for what another program or user does
};

// 0 once the batch has run, whatever became of each file; -1 when it stopped before the first
// pattern for want of a temporary directory or file.
int convert_batch(int pattern_count, char* const patterns[], const BatchWork& work,
                  BatchSummary* summary = nullptr);
