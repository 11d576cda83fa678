// A run of the command with its main thread traced, stopped at the system calls where
// another user's step or a signal makes the difference, so that a race is played out
// deterministically.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace traced {

// The moments at which a traced run stops its main thread: just before and just after it
// exchanges two names, as it is about to change a file's mode, and as it is about to open a
// file by its name.
enum class Moment { BEFORE_EXCHANGE, AFTER_EXCHANGE, MODE_CHANGE, OPEN };
enum class Then { GO_ON, HOLD };  // HOLD: the main thread is never let go again

struct TracedResult {
    bool traced = false;  // the tracer had the command under its control from the start
    int exit_status = -1;
    std::string err;
};

// Runs the command with its main thread traced: a seccomp filter stops it at each renameat2,
// fchmod and openat, and `at` acts there (given the name, for an open) (another user's step, a
// signal) while the command waits. The command's other threads run freely. Deterministic: the
// moment is a system call, not a time. A run held for good must end by itself (the interrupt's
// clean-up ends the process).
TracedResult run_traced(const std::vector<std::string>& args, const std::string& cwd,
                        const std::string& tmpdir,
                        const std::function<Then(Moment, pid_t, const std::string&)>& at);

}  // namespace traced
