// A run of the command whose system calls fail where a test says, as a faulty machine would
// fail them: every thread of it is traced (ptrace, with a seccomp filter that stops a thread
// only at the calls asked for), and a call chosen to fail is not made at all, its caller seeing
// the errno. For x86-64; elsewhere nothing is traced.
#pragma once

#include <sys/ptrace.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace harness {

// What becomes of a call: 0 lets it run, an errno fails it, KILL_NOW ends the command by SIGKILL
// just before it, signal_after(n) sends it signal n the moment the call has returned.
inline constexpr int KILL_NOW = -1;
inline constexpr int signal_after(int signal_number) {
    return -1000 - signal_number;
}
// Asked at each traced call, with the command's process (whose memory the call's arguments
// point into).
using FaultChooser = std::function<int(const __ptrace_syscall_info&, pid_t)>;

struct FaultedRun {
    bool traced = false;  // the tracer had the command under its control from its start
    int injected = 0;     // calls failed, or the kill
    int exit_status = -1;
    std::string out, err;
};

// Runs the command with `args` as harness::run would with `options` (its directory, TMPDIR and
// environment), stopping at each call of `calls` (system call numbers) to ask `fail`. Every
// wait is bounded: a run that does not end within a minute is killed.
FaultedRun run_faulted(const std::vector<std::string>& args, const RunOptions& options,
                       const std::vector<int>& calls, const FaultChooser& fail);

}  // namespace harness
