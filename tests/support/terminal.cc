#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

namespace harness {

long now_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

namespace {

void set_nonblocking(int fd) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Waits up to `timeout_ms` for `events` on `fd`: true when they came.
bool await(int fd, short events, long timeout_ms) {
    long deadline = now_ms() + timeout_ms;
    for (;;) {
        long left = deadline - now_ms();
        if (left < 0) return false;
        pollfd entry = {fd, events, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// The stand-in for the shell, in the child that leads the session on the terminal: starts the
// command as a job in a process group of its own, in the foreground or not, and reports to the
// test first the command's process and then each change that waitpid sees of it. After a stop
// it waits for the test's word (one byte of Resume: 'c', 'f' or 'b'); once the job has ended it
// ends the same way. `unused` are descriptors that only the command needs.
template <typename Start>
[[noreturn]] void run_job(Job job, int terminal, int report, int control, long bound_ms,
                          Start start_command, std::initializer_list<int> unused) {
    // A shell hands the terminal on while it is in the background itself.
    ::signal(SIGTTOU, SIG_IGN);
    pid_t command = ::fork();
    if (command == 0) {
        ::setpgid(0, 0);
        if (job == Job::foreground) ::tcsetpgrp(terminal, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        start_command();
    }
    if (command < 0) ::_exit(125);
    ::setpgid(command, command);
    if (job == Job::foreground) ::tcsetpgrp(terminal, command);
    for (int fd : unused) {
        if (fd >= 0) ::close(fd);
    }
    int word = command;
    if (::write(report, &word, sizeof word) != sizeof word) ::_exit(125);
    for (;;) {
        int status = 0;
        if (::waitpid(command, &status, WUNTRACED) != command) {
            if (errno == EINTR) continue;
            ::_exit(125);
        }
        if (::write(report, &status, sizeof status) != sizeof status) ::_exit(125);
        if (WIFSTOPPED(status)) {
            char how = 0;
            if (!await(control, POLLIN, bound_ms) || ::read(control, &how, 1) != 1) {
                ::kill(command, SIGKILL);
                ::_exit(125);
            }
            if (how == 'f') ::tcsetpgrp(terminal, command);
            if (how == 'b') ::tcsetpgrp(terminal, ::getpgrp());
            if (how != 'c') ::kill(-command, SIGCONT);
            continue;
        }
        if (WIFSIGNALED(status)) {
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, WTERMSIG(status));
            ::signal(WTERMSIG(status), SIG_DFL);
            ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
            ::kill(::getpid(), WTERMSIG(status));
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }
}

}  // namespace

TerminalChild::TerminalChild(const std::vector<std::string>& args, const TerminalOptions& options)
    : options_(options) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    // Neither end may reach another child (an attacker's, a later command), which would hold the
    // terminal open or read what is typed.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // No read or write of the test's may block: the master may report a hang-up while no
    // process holds the slave, and a command that opens the terminal right after would leave
    // a read waiting for output that never comes.
    set_nonblocking(master_);
    terminal_open_ = true;
    if (options.raw) {
        termios raw;
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
    }
    ::tcgetattr(slave_, &initial_mode_);
    if (!options.typed_ahead.empty() && !type(options.typed_ahead)) return;

    std::vector<std::string> argv_strings;
    if (!options.whole_command) argv_strings = command_prefix();
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(options.unset, options.env);

    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    int report_pipe[2] = {-1, -1}, control_pipe[2] = {-1, -1};
    bool job = options.job != Job::none;
    if (options.out == Stream::pipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) return;
    if (options.err == Stream::pipe && ::pipe2(err_pipe, O_CLOEXEC) != 0) return;
    if (job && (::pipe2(report_pipe, O_CLOEXEC) != 0 || ::pipe2(control_pipe, O_CLOEXEC) != 0)) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();
        if (::ioctl(slave_, TIOCSCTTY, 0) != 0) ::_exit(125);
        auto start_command = [&] {
            auto target = [&](Stream stream, int pipe_end, int flags) {
                if (stream == Stream::terminal) return slave_;
                if (stream == Stream::pipe) return pipe_end;
                return ::open("/dev/null", flags);
            };
            int in = options.stdin_fd >= 0 ? options.stdin_fd : target(options.in, -1, O_RDONLY);
            ::dup2(in, 0);
            ::dup2(target(options.out, out_pipe[1], O_WRONLY), 1);
            ::dup2(target(options.err, err_pipe[1], O_WRONLY), 2);
            if (master_ > 2) ::close(master_);
            if (slave_ > 2) ::close(slave_);
            exec_child(argv_strings, env_strings, options.cwd);
        };
        if (!job) start_command();
        run_job(options.job, slave_, report_pipe[1], control_pipe[0], options.bound_ms,
                start_command,
                {master_, out_pipe[1], err_pipe[1], report_pipe[0], control_pipe[1]});
    }
    for (int fd : {out_pipe[1], err_pipe[1], report_pipe[1], control_pipe[0]}) {
        if (fd >= 0) ::close(fd);
    }
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    report_fd_ = report_pipe[0];
    control_fd_ = control_pipe[1];
    for (int fd : {out_fd_, err_fd_, report_fd_, control_fd_}) set_nonblocking(fd);
    if (pid_ > 0 && !job) command_pid_ = pid_;
    if (pid_ > 0 && job) {
        int command = -1;
        if (await(report_fd_, POLLIN, options.bound_ms) &&
            ::read(report_fd_, &command, sizeof command) == sizeof command) {
            command_pid_ = command;
        }
    }
    if (pid_ < 0) {
        for (int* fd : {&out_fd_, &err_fd_, &report_fd_, &control_fd_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        return;
    }
    // Held here, the slave would keep the terminal open after the child: no end to see.
    if (!options.keep_slave) {
        ::close(slave_);
        slave_ = -1;
    }
}

TerminalChild::~TerminalChild() {
    if (command_pid_ > 0 && command_pid_ != pid_ && !job_ended_) ::kill(command_pid_, SIGKILL);
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    for (int fd : {out_fd_, err_fd_, master_, slave_, report_fd_, control_fd_}) {
        if (fd >= 0) ::close(fd);
    }
}

termios TerminalChild::mode() const {
    // The master of a Linux pseudo-terminal answers for its slave's mode too.
    termios now{};
    ::tcgetattr(slave_ >= 0 ? slave_ : master_, &now);
    return now;
}

void TerminalChild::hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    terminal_open_ = false;
}

bool TerminalChild::type(const std::string& keys) {
    if (master_ < 0) return false;
    std::size_t done = 0;
    long deadline = now_ms() + options_.bound_ms;
    while (done < keys.size()) {
        ssize_t put = ::write(master_, keys.data() + done, keys.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno == EAGAIN && await(master_, POLLOUT, deadline - now_ms())) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

void TerminalChild::reap(bool block) {
    if (pid_ <= 0 || ended_) return;
    for (;;) {
        pid_t got = ::waitpid(pid_, &status_, block ? 0 : WNOHANG);
        if (got < 0 && errno == EINTR) continue;
        if (got == pid_) ended_ = true;
        return;
    }
}

// Reads what the pipes and the terminal have within `timeout_ms`; the number of bytes taken.
// A pipe at its end is closed; the terminal is closed for reading once it reports EIO, which it
// does when no process holds its slave any more.
std::size_t TerminalChild::collect(long timeout_ms) {
    pollfd fds[3] = {
        {out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {terminal_open_ ? master_ : -1, POLLIN, 0}};
    std::string* sinks[3] = {&out_, &err_, &screen_};
    std::size_t taken = 0;
    int ready = ::poll(fds, 3, static_cast<int>(std::max(timeout_ms, 0L)));
    if (ready > 0) {
        char buffer[4096];
        for (int i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
                taken += static_cast<std::size_t>(got);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                if (i == 2) {
                    terminal_open_ = false;
                } else {
                    ::close(fds[i].fd);
                    (i == 0 ? out_fd_ : err_fd_) = -1;
                }
            }
        }
    }
    reap(false);
    return taken;
}

int TerminalChild::wait_job() {
    long deadline = now_ms() + options_.bound_ms;
    while (report_fd_ >= 0 && !job_ended_) {
        long left = deadline - now_ms();
        if (left <= 0) return -1;
        pollfd entry = {report_fd_, POLLIN, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, 10L)));
        if (ready < 0 && errno != EINTR) return -1;
        if (ready > 0) {
            int status = 0;
            ssize_t got = ::read(report_fd_, &status, sizeof status);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got != sizeof status) return -1;
            if (!WIFSTOPPED(status)) job_ended_ = true;
            return status;
        }
        // What the job writes is taken meanwhile, so that it never waits on a full pipe.
        collect(0);
    }
    return -1;
}

bool TerminalChild::resume_job(Resume how) {
    const char word = how == Resume::foreground ? 'f' : how == Resume::background ? 'b' : 'c';
    return control_fd_ >= 0 && ::write(control_fd_, &word, 1) == 1;
}

bool TerminalChild::pump(long timeout_ms) {
    if (!started()) return false;
    std::size_t taken = collect(timeout_ms);
    return !(ended_ && out_fd_ < 0 && err_fd_ < 0 && (!terminal_open_ || taken == 0));
}

bool TerminalChild::wait_until(const std::function<bool()>& done, long step_ms) {
    long deadline = now_ms() + options_.bound_ms;
    for (;;) {
        if (done()) return true;
        long left = deadline - now_ms();
        if (left <= 0 || !pump(std::min(left, step_ms))) return done();
    }
}

bool TerminalChild::wait_for_err(const std::string& text, int times) {
    return wait_until([&] {
        int count = 0;
        for (std::size_t at = err_.find(text); at != std::string::npos;
             at = err_.find(text, at + text.size())) {
            ++count;
        }
        return count >= times;
    });
}

TerminalResult TerminalChild::finish() {
    TerminalResult result;
    if (!started()) return result;
    long deadline = now_ms() + options_.bound_ms;
    long quiet_since = -1;
    for (;;) {
        bool pipes_done = ended_ && out_fd_ < 0 && err_fd_ < 0;
        if (pipes_done && !terminal_open_) {
            result.finished = true;
            break;
        }
        long left = deadline - now_ms();
        if (left <= 0) break;
        if (pipes_done) {
            // Only the terminal is left: whatever still holds it has this long to write more.
            // A round may end early with nothing (a hang-up reported and gone again): only the
            // time that passed counts.
            long wait = std::min(left, options_.quiet_ms);
            long began = now_ms();
            if (collect(wait) > 0) {
                quiet_since = -1;
            } else {
                if (quiet_since < 0) quiet_since = began;
                if (now_ms() - quiet_since >= options_.quiet_ms) {
                    result.finished = true;
                    break;
                }
            }
        } else {
            collect(std::min(left, 50L));
        }
    }
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    if (WIFEXITED(status_)) result.exit_status = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.term_signal = WTERMSIG(status_);
    result.out = out_;
    result.err = err_;
    result.screen = screen_;
    return result;
}

}  // namespace harness
