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
#include <map>
#include <set>

#include "terminal.h"

namespace harness {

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
    // The command's threads, each waited for by its own id, so that no other child of the
    // test is reaped here: the main one, and each that a clone event names.
    std::set<pid_t> threads = {pid};
    // The next stop of any of the command's threads: its thread, or -1 when none is left or the
    // run took too long (it is killed then).
    auto next_stop = [&](int* stop_status) -> pid_t {
        for (;;) {
            for (auto it = threads.begin(); it != threads.end();) {
                pid_t got = ::waitpid(*it, stop_status, WNOHANG | __WALL);
                if (got == *it) return got;
                if (got < 0 && errno == ECHILD) {
                    it = threads.erase(it);
                } else {
                    ++it;
                }
            }
            if (threads.empty()) return -1;
            if (now_ms() > deadline) {
                ::kill(pid, SIGKILL);
                while (::waitpid(pid, &status, __WALL) < 0 && errno == EINTR) {
                }
                return -1;
            }
            ::usleep(20);
        }
    };
    int first = 0;
    if (next_stop(&first) == pid && WIFSTOPPED(first) &&
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                 PTRACE_O_TRACESECCOMP | PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL |
                     PTRACE_O_TRACECLONE) == 0) {
        result.traced = true;
        // What each thread's call now being failed is to give at its exit, and the threads
        // seen so far (a new one first stops with SIGSTOP, which is not delivered).
        std::map<pid_t, int> failing;
        std::set<pid_t> seen = {pid};
        pid_t tid = pid;
        __ptrace_request request = PTRACE_CONT;
        int resume_signal = 0;
        for (;;) {
            if (tid > 0 && ::ptrace(request, tid, nullptr, resume_signal) != 0 && tid == pid) break;
            int stopped = 0;
            tid = next_stop(&stopped);
            if (tid < 0) break;
            if (WIFEXITED(stopped) || WIFSIGNALED(stopped)) {
                threads.erase(tid);
                if (tid == pid) {
                    status = stopped;
                    break;
                }
                failing.erase(tid);
                tid = 0;  // nothing to resume
                continue;
            }
            if (!WIFSTOPPED(stopped)) {
                tid = 0;
                continue;
            }
            request = PTRACE_CONT;
            resume_signal = 0;
            int stop = WSTOPSIG(stopped);
            int event = stopped >> 16;
            __ptrace_syscall_info info = {};
            user_regs_struct regs = {};
            if (seen.insert(tid).second && stop == SIGSTOP) continue;  // a new thread's start
            if (stop == SIGTRAP && event == PTRACE_EVENT_SECCOMP &&
                ::ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) > 0) {
                int chosen = fail(info, pid);
                failing[tid] = chosen;
                if (chosen == KILL_NOW) {
                    ::kill(pid, SIGKILL);
                    ++result.injected;
                    failing[tid] = 0;
                } else if (chosen <= signal_after(0)) {
                    request = PTRACE_SYSCALL;  // on to its exit, to send the signal then
                    ++result.injected;
                } else if (chosen != 0 && ::ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0) {
                    regs.orig_rax = static_cast<unsigned long long>(-1);  // not made
                    ::ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
                    request = PTRACE_SYSCALL;  // on to its exit, to give it the errno
                    ++result.injected;
                }
            } else if (stop == SIGTRAP && event == PTRACE_EVENT_CLONE) {
                unsigned long made = 0;
                if (::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &made) == 0) {
                    threads.insert(static_cast<pid_t>(made));
                }
            } else if (stop == SIGTRAP && event != 0) {
                // another event: nothing to do
            } else if (stop == (SIGTRAP | 0x80)) {
                int chosen = failing[tid];
                if (chosen <= signal_after(0)) {
                    ::kill(pid, signal_after(0) - chosen);
                } else if (chosen != 0 && ::ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0) {
                    regs.rax = static_cast<unsigned long long>(-chosen);
                    ::ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
                }
                failing[tid] = 0;
            } else if (stop != SIGTRAP) {
                resume_signal = stop;  // a signal for the thread: delivered as it came
            }
        }
        // What the other threads still have to report, once the process has ended.
        for (pid_t left : threads) {
            if (left != pid) ::waitpid(left, nullptr, WNOHANG | __WALL);
        }
    } else {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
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
