// kotobane: converts Japanese text files in place between EUC-JP, Shift_JIS, CP932 and UTF-8.

#include <clocale>
#include <cstdio>

#include "batch/batch.h"
#include "batch/copy_back.h"
#include "batch/temp_file.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/plan.h"
#include "console/confirm.h"
#include "console/interrupt.h"
#include "console/messages.h"
#include "platform/signals.h"
#include "stream/text_stream.h"

namespace {

// What an interrupt puts right, in this order, on the thread that took it while the main flow
// may be anywhere. From the moment it begins each module keeps its part, so that the main flow
// needs no check of its own beyond the waits of console/interrupt.h:
// - messages: write_text and write_own_text write nothing more, so no caller asks first;
// - batch: makes no temporary file, lists no further match and converts no further file (it
//   asks interrupt_begun() before each of these steps); a conversion cut short is never copied
//   back;
// - the prompt: a read that set single keys after the mode was put back puts it back again and
//   waits; a terminal that hung up waits at most HANGUP_GRACE for the clean-up to begin;
// - the streams' second threads (reading ahead, writing behind): each of their platform calls
//   is made under the stream's guard, so that the close below waits for it like the owner's,
//   and every call after that close fails and ends the thread; nothing more reaches the file;
// - the flush pool: starts no flush once the clean-up has begun; a job under way only flushes
//   a file of ours or closes a handle, and the files converted ahead are never copied back.
void clean_up_after_interrupt() {
    // No stream opens again, so that nothing below finds a file opened after it looked.
    refuse_new_streams();
    // No copy back starts; the file put beside a target is removed; a rewrite in place under
    // way is waited for however long it takes, so that its file ends whole.
    stop_copy_backs();
    // Each open stream closes between two platform calls of its owner, waiting at most
    // STREAM_CLOSE_PATIENCE for the call under way; what is buffered is dropped.
    close_all_streams();
    // The temporary file, closed by now, goes when it is still the one the batch made.
    remove_temp_files();
    // The terminal's mode, when a read of the prompt has changed it.
    restore_console_input();
}

// Whether the batch asks before each file: /E, where something is written.
bool asks(const BatchWork& work) {
    return work.confirm && work.conversion.verification != VERIFY_ONLY && work.mode != BATCH_REPORT;
}

int exit_status_of(int batch_result, const BatchSummary& summary) {
    if (batch_result != 0 || summary.stopped || summary.passed_over > 0) return EXIT_STOPPED;
    if (summary.file_count == 0) return EXIT_NO_MATCH;
    if (summary.not_well_formed > 0) return EXIT_NOT_WELL_FORMED;
    if (summary.named_left > 0) return EXIT_NO_MATCH;
    return EXIT_DONE;
}

// The normal end: what the standard streams hold is written, then the process ends at once,
// so that no exit-time teardown of ours runs beside a clean-up that an interrupt may start.
// Standard output is closed too, so that a failure of its last write is seen: that is a
// failure of the run, with its message.
[[noreturn]] void end_run(int status) {
    wait_if_interrupted();
    bool written = std::ferror(stdout) == 0 && std::fflush(stdout) == 0;
    if (platform::close_standard_output() != 0) written = false;
    if (!written) {
        show_output_failed();
        status = EXIT_STOPPED;
    }
    std::fflush(stderr);
    wait_if_interrupted();
    platform::exit_now(status);
}

}  // namespace

int main(int argc, char* argv[]) {
    on_interrupt(clean_up_after_interrupt, EXIT_INTERRUPTED);
    platform::prepare_process();
    // The clean-up is in place: interrupts held since the start go to it now.
    platform::take_interrupts();
    if (std::setlocale(LC_ALL, "") == nullptr) std::setlocale(LC_CTYPE, "");

    Options options;
    int first_pattern = 0;
    ScanResult scanned = scan_options(argc, argv, &options, &first_pattern);
    // The banner comes first, unless a -q was read before the scan ended.
    if (!options.quiet) show_message(MSG_BANNER);
    switch (scanned) {
        case SCAN_USAGE_ASKED:
            show_message(MSG_USAGE);
            end_run(EXIT_DONE);
        case SCAN_HELP_ASKED:
            show_help();
            end_run(EXIT_DONE);
        case SCAN_VERSION_ASKED:
            show_version();
            end_run(EXIT_DONE);
        case SCAN_LIST_ASKED:
            show_encodings();
            end_run(EXIT_DONE);
        case SCAN_BAD_PARAMETER:
            show_message(MSG_BAD_PARAMETER);
            show_bad_argument(options.bad_argument, options.problem, options.bad_letter);
            end_run(EXIT_STOPPED);
        case SCAN_DONE:
            break;
    }

    int status = EXIT_STOPPED;
    Plan plan = plan_of(options);
    if (plan.kind == PLAN_BAD_PARAMETER) {
        show_message(MSG_BAD_PARAMETER);
        show_bad_argument(plan.argument, plan.problem);
    } else if (plan.kind == PLAN_USAGE || first_pattern >= argc) {
        show_message(MSG_USAGE);
        show_usage_hint(plan.kind == PLAN_USAGE, first_pattern >= argc);
    } else if (asks(plan.work) && !can_ask()) {
        // No key could answer: nothing is converted rather than every file declined unseen.
        show_cannot_ask();
    } else {
        BatchSummary summary;
        int result = convert_batch(argc - first_pattern, argv + first_pattern, plan.work, &summary);
        status = exit_status_of(result, summary);
    }
    remove_temp_files();
    end_run(status);
}
