// The tracer: a seccomp filter that stops the main thread at the calls of interest, and
// ptrace to look at them and let it go on.
#include "traced.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "harness.h"
#include "terminal.h"

namespace traced {

namespace {

// A NUL-terminated string in the memory of a traced process.
std::string string_at(pid_t pid, std::uint64_t address) {
    // The buffer starts zeroed and both lengths stop one byte short of it, so the last byte stays
    // NUL and the result ends inside the buffer whatever was read. A name longer than 4095 bytes
    // comes back cut.
    char buffer[4096] = {};
    iovec local = {buffer, sizeof buffer - 1};
    iovec remote = {reinterpret_cast<void*>(address), sizeof buffer - 1};
    // A failed read gives an empty name, which `at` receives like any other.
    if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) < 0) return "";
    return buffer;
}

}  // namespace

TracedResult run_traced(const std::vector<std::string>& args, const std::string& cwd,
                        const std::string& tmpdir,
                        const std::function<Then(Moment, pid_t, const std::string&)>& at) {
    TracedResult result;
    std::vector<std::string> argv = harness::command_prefix();
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = harness::child_environment({"TMPDIR"}, {{"TMPDIR", tmpdir}});
    int err_pipe[2];
    // Close-on-exec drops the child's two original descriptors at exec, while the copy that dup2
    // puts on 2 survives. With the parent's write end closed too, the read end can reach end of
    // file once the writers are gone.
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
    pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        ::setsid();
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err_pipe[1], 2);
        // Each jump counts from the instruction after it, so 3, 2 and 1 all land on the last line,
        // SECCOMP_RET_TRACE. A number that matches none falls through to ALLOW. Adding a call
        // means raising the offsets above it.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 3, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmod, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
        };
        sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
        // The order matters. TRACEME first makes the SIGSTOP a stop the parent can see, and the
        // parent sets its options during that stop, before the filter exists. NO_NEW_PRIVS lets an
        // unprivileged process install the filter, which then lasts through the exec.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::raise(SIGSTOP) != 0 ||
            ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            ::_exit(125);
        }
        harness::exec_child(argv, env, cwd);
    }
    ::close(err_pipe[1]);
    int status = 0;
    long started = harness::now_ms();
    pid_t first = 0;
    while ((first = ::waitpid(pid, &status, WNOHANG)) == 0 && harness::now_ms() - started < 20000) {
        ::usleep(100);
    }
    // A child whose set-up failed has exited, not stopped, and ends here with `traced` still
    // false. TRACESECCOMP turns the filter's verdict into a ptrace event, TRACESYSGOOD sets bit
    // 0x80 in system call stops, and EXITKILL ends the child if the tracer dies.
    if (first != pid || !WIFSTOPPED(status) ||
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                 PTRACE_O_TRACESECCOMP | PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ::close(err_pipe[0]);
        return result;
    }
    result.traced = true;
    // The call returns the number of bytes available, so only a positive value means that `info`
    // was filled.
    auto info_of = [&](__ptrace_syscall_info* info) {
        return ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof *info, info) > 0;
    };
    bool leaving_exchange = false;
    bool held = false;
    __ptrace_request request = PTRACE_CONT;
    int resume_signal = 0;
    long bound = harness::now_ms() + 20000;  // a run that never ends fails, not hangs
    bool resume = true;
    for (;;) {
        // Only a thread that is stopped may be resumed, so `resume` is true just after a stop and
        // false while polling. The first pass releases the child from its SIGSTOP, with signal 0
        // so that the stop isn't delivered again.
        if (resume && !held && ::ptrace(request, pid, nullptr, resume_signal) != 0) break;
        resume = false;
        pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited < 0 && errno == EINTR) continue;
        if (waited == 0) {
            if (harness::now_ms() > bound) {
                ::kill(pid, SIGKILL);
                // The killed child is reaped here, which leaves its final status for the code
                // after the loop.
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            ::usleep(held ? 1000 : 50);
            continue;
        }
        if (waited < 0 || !WIFSTOPPED(status)) break;
        resume = true;
        request = PTRACE_CONT;
        resume_signal = 0;
        int stop = WSTOPSIG(status);
        __ptrace_syscall_info info = {};
        // The event number sits above the low 16 bits of the status, which tells a filter stop
        // from an ordinary SIGTRAP.
        if (stop == SIGTRAP && (status >> 16) == PTRACE_EVENT_SECCOMP && info_of(&info)) {
            // The fifth argument of renameat2 holds its flags. A rename without RENAME_EXCHANGE
            // also stops here, but goes on without a call to `at`.
            if (info.seccomp.nr == SYS_renameat2 && (info.seccomp.args[4] & RENAME_EXCHANGE)) {
                at(Moment::BEFORE_EXCHANGE, pid, "");
                leaving_exchange = true;
                request = PTRACE_SYSCALL;  // on to the end of the call
            } else if (info.seccomp.nr == SYS_openat) {
                at(Moment::OPEN, pid, string_at(pid, info.seccomp.args[1]));
            } else if (info.seccomp.nr == SYS_fchmod &&
                       at(Moment::MODE_CHANGE, pid, "") == Then::HOLD) {
                held = true;
            }
        } else if (stop == (SIGTRAP | 0x80)) {
            // PTRACE_SYSCALL may stop at an entry as well as at an exit, so `op` decides. Until
            // the exit arrives, the branch below asks for one more system call stop.
            if (leaving_exchange && info_of(&info) && info.op == PTRACE_SYSCALL_INFO_EXIT) {
                leaving_exchange = false;
                at(Moment::AFTER_EXCHANGE, pid, "");
            } else if (leaving_exchange) {
                request = PTRACE_SYSCALL;
            }
        } else if (stop != SIGTRAP) {
            // A plain SIGTRAP, such as the one that follows the exec, is not passed on, since it
            // would kill the command.
            resume_signal = stop;  // a signal for the traced thread: delivered as it came
        }
    }
    // A command ended by a signal, the bound's SIGKILL included, keeps the exit status of -1.
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    result.err = harness::drain(err_pipe[0], 5000);
    ::close(err_pipe[0]);
    return result;
}

}  // namespace traced
