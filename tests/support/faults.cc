/*
 * Forks the command under a tracer and plays the chosen faults into it. The child stops itself
 * before installing the seccomp filter, so that the parent can set its trace options first. After
 * that, one loop resumes the child, waits for its next stop and acts on it. A fault takes two
 * stops: the chooser's answer is kept from the seccomp stop in `failing` and carried out at the
 * call's exit. Output is collected from two pipes once the loop is over.
 */
#include "faults.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "terminal.h"

namespace harness {

// Of `options`, only the temporary directory, the environment and the working directory are used.
// A failed pipe or fork returns the defaults: `traced` false, `exit_status` -1.
FaultedRun run_faulted(const std::vector<std::string>& args, const RunOptions& options,
                       const std::vector<int>& calls, const FaultChooser& fail) {
    FaultedRun result;
#if defined(__x86_64__)
    std::vector<std::string> argv = command_prefix();
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::pair<std::string, std::string>> env;
    if (!options.tmpdir.empty()) env.emplace_back("TMPDIR", options.tmpdir);
    env.insert(env.end(), options.env.begin(), options.env.end());
    std::vector<std::string> env_strings = child_environment({"TMPDIR"}, env);
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // A match must jump over the remaining comparisons and the ALLOW to reach TRACE. With
        // three calls the first skips 3 and the last skips 1. The offset is one byte, so `calls`
        // can hold at most 255 numbers.
        auto skip = static_cast<unsigned char>(calls.size() - i);
        filter.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(calls[i]), skip, 0));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        ::setsid();
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // The order matters: a traced call fails with ENOSYS if no tracer has asked for seccomp
        // events, so the filter goes in after the stop. An unprivileged process may install one
        // only with no_new_privs set.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::raise(SIGSTOP) != 0 ||
            ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            ::_exit(125);
        }
        exec_child(argv, env_strings, options.cwd);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    long deadline = now_ms() + 60000;  // a run that never ends fails, not hangs
    int status = 0;
    // Polls instead of blocking, so that the deadline, which covers the whole run, can be
    // enforced. False means there is nothing left to trace.
    auto next_stop = [&]() {
        for (;;) {
            pid_t got = ::waitpid(pid, &status, WNOHANG);
            if (got == pid) return true;
            if (got < 0 && errno != EINTR) return false;
            if (now_ms() > deadline) {
                ::kill(pid, SIGKILL);
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                return false;
            }
            ::usleep(20);
        }
    };
    if (next_stop() && WIFSTOPPED(status) &&
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                 PTRACE_O_TRACESECCOMP | PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0) {
        result.traced = true;
        __ptrace_request request = PTRACE_CONT;
        int resume_signal = 0;
        int failing = 0;  // the errno for the call now being failed, at its exit
        // The first pass resumes the child from its own SIGSTOP, which is dropped because
        // `resume_signal` is 0. An exit or a death by signal ends the loop, leaving `status` for
        // the exit code.
        while (::ptrace(request, pid, nullptr, resume_signal) == 0 && next_stop() &&
               WIFSTOPPED(status)) {
            request = PTRACE_CONT;
            resume_signal = 0;
            int stop = WSTOPSIG(status);
            __ptrace_syscall_info info = {};
            user_regs_struct regs = {};
            if (stop == SIGTRAP && (status >> 16) == PTRACE_EVENT_SECCOMP &&
                ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0) {
                failing = fail(info, pid);
                if (failing == KILL_NOW) {
                    ::kill(pid, SIGKILL);
                    ++result.injected;
                    failing = 0;
                } else if (failing <= signal_after(0)) {
                    request = PTRACE_SYSCALL;  // on to its exit, to send the signal then
                    ++result.injected;
                } else if (failing != 0 && ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0) {
                    regs.orig_rax = static_cast<unsigned long long>(-1);  // not made
                    ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                    request = PTRACE_SYSCALL;  // on to its exit, to give it the errno
                    ++result.injected;
                }
            } else if (stop == (SIGTRAP | 0x80)) {
                // signal_after(15) is -1015, and -1000 + 1015 gives back 15.
                if (failing <= signal_after(0)) {
                    ::kill(pid, signal_after(0) - failing);
                } else if (failing != 0 && ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0) {
                    // The kernel reports an error as a negative result: for errno 28 the register
                    // gets -28, which the C library turns into -1 with errno set to 28.
                    regs.rax = static_cast<unsigned long long>(-failing);
                    ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                }
                failing = 0;
            } else if (stop != SIGTRAP) {
                resume_signal = stop;  // a signal for the traced thread: delivered as it came
            }
        }
    } else {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    // Nothing reads the pipes before this point, so the output has to fit in their buffers.
    result.out = drain(out_pipe[0], 5000);
    result.err = drain(err_pipe[0], 5000);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
#else
    (void)args;
    (void)options;
    (void)calls;
    (void)fail;
#endif
    return result;
}

}  // namespace harness
