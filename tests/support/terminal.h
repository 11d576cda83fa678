// Children on a terminal of their own: the command (or another program) run with a fresh
// pseudo-terminal as its controlling terminal, each standard stream on that terminal, a pipe
// or elsewhere, while the test types keys, watches what comes out and waits for the end.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace harness {

// Job control as a shell gives it: a stand-in for the shell leads the session on the terminal
// and the command runs as a job, in a process group of its own.
enum class Job {
    none,        // the command itself leads the session, in the terminal's foreground
    foreground,  // a job that holds the terminal's foreground
    background,  // a job started with `&`: the stand-in for the shell keeps the foreground
};

// What the stand-in for the shell does with a stopped job.
enum class Resume {
    as_is,       // nothing: it goes on waiting for the job (the test has signalled it itself)
    foreground,  // as `fg`: gives the job the terminal's foreground, then continues it
    background,  // as `bg`: takes the terminal's foreground back, then continues the job
};

// Where a standard stream of a child on a terminal goes.
enum class Stream {
    terminal,  // the pseudo-terminal's slave, the child's controlling terminal
    pipe,      // a pipe that the test reads: out() and err()
    null,      // /dev/null
};

struct TerminalOptions {
    std::string cwd;  // empty: the test's own
    // Inherited variables left out ("LC_*" for all so named) besides the locale's, which no
    // child inherits.
    std::vector<std::string> unset;
    std::vector<std::pair<std::string, std::string>> env;  // added, or replacing inherited ones
    bool whole_command = false;  // true: the arguments are a whole command line, no prefix
    bool raw = false;            // the terminal starts in raw mode: the screen is the bytes written
    Stream in = Stream::null;
    int stdin_fd = -1;  // >= 0: the child's standard input, whatever `in` says
    Stream out = Stream::pipe;
    Stream err = Stream::pipe;
    std::string typed_ahead;  // keys waiting on the terminal before the child starts
    // The test keeps the slave open too, so that the mode stays there to look at once the child
    // has ended; the terminal then never reports its end, and is drained by a quiet wait.
    bool keep_slave = false;
    long bound_ms = 20000;  // how long each wait, and the wait for the end, may take
    long quiet_ms = 200;    // at the end: a terminal with nothing more for this long is drained
    Job job = Job::none;
};

// The status, and what came out on the pipes (out and err) and on the terminal.
struct TerminalResult : RunResult {
    std::string screen;     // all that came out on the terminal: output, error and echo
    bool finished = false;  // ended within the bound, its pipes at their end, the terminal drained
};

class TerminalChild {
  public:
    // Runs the command with `args` (with options.whole_command, `args` as they are).
    TerminalChild(const std::vector<std::string>& args, const TerminalOptions& options);
    ~TerminalChild();
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    bool started() const { return pid_ > 0 && command_pid_ > 0; }
    // The command's process; with a job, also its process group.
    pid_t pid() const { return command_pid_; }
    bool ended() const { return ended_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    const std::string& screen() const { return screen_; }

    // The terminal's mode as the child started, and now.
    const termios& initial_mode() const { return initial_mode_; }
    termios mode() const;

    // Types `keys` on the terminal; false when they could not all be written.
    bool type(const std::string& keys);

    // Closes the terminal as a terminal window closes: the master goes, and the slave hangs up.
    void hang_up();

    // One round of collecting: waits up to `timeout_ms` for output on the pipes and the
    // terminal, takes what is there and notes whether the child has ended. False when nothing
    // more can come: the child has ended, its pipes are at their end and the terminal is closed
    // or had nothing this round.
    bool pump(long timeout_ms);

    // Collects, looking every `step_ms` at least, until `done` holds; false when the bound
    // passes or nothing more can come first.
    bool wait_until(const std::function<bool()>& done, long step_ms = 10);
    // Collects until standard error holds `text` `times` times.
    bool wait_for_err(const std::string& text, int times = 1);

    // With a job: the next change that the stand-in for the shell sees of it, as a status of
    // waitpid with WUNTRACED (stopped, or ended); -1 when none comes within the bound.
    int wait_job();
    // With a job that wait_job saw stopped: what the stand-in for the shell does next; false
    // when it could not be told.
    bool resume_job(Resume how);

    // Waits for the end: the child ended, its pipes at their end and the terminal drained (it
    // reports that nothing holds it any more, or it stays quiet; a server that the child started
    // may hold it on). Past the bound the child is killed, and the result is not finished.
    TerminalResult finish();

  private:
    std::size_t collect(long timeout_ms);
    void reap(bool block);

    TerminalOptions options_;
    int master_ = -1;
    int slave_ = -1;
    bool terminal_open_ = false;
    termios initial_mode_{};
    pid_t pid_ = -1;          // the child of the test: the command, or the stand-in for the shell
    pid_t command_pid_ = -1;  // the command
    int report_fd_ = -1;      // from the stand-in for the shell: the job's statuses
    int control_fd_ = -1;     // to it: what to do with a stopped job
    bool job_ended_ = false;
    int out_fd_ = -1;
    int err_fd_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string out_, err_, screen_;
};

// Milliseconds of a monotonic clock, for the tests' own bounds.
long now_ms();

}  // namespace harness
