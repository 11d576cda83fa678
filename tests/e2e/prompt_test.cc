// The confirmation of /E as a user at a terminal meets it: the prompt, one key press that
// answers it without Enter, keys that are ignored, Ctrl-C, and the terminal left as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "iconv_oracle.h"
#include "samples.h"
#include "terminal.h"
#include "texts.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

using samples::EUC;
using samples::SJIS;
using texts::PROMPT;

// Every wait of these tests ends by this bound, so that a command that hangs fails the test.
constexpr long BOUND_MS = 20000;

// A status of waitpid in words, for failure messages.
std::string status_text(int status) {
    if (status == -1) return "no change within the bound";
    if (WIFSTOPPED(status)) return std::string("stopped by ") + strsignal(WSTOPSIG(status));
    if (WIFSIGNALED(status)) return std::string("ended by ") + strsignal(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool stopped_by(int status, int signal_number) {
    return status != -1 && WIFSTOPPED(status) && WSTOPSIG(status) == signal_number;
}

bool exited_with(int status, int exit_status) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == exit_status;
}

std::string mode_text(const termios& mode) {
    std::ostringstream text;
    text << std::hex << "iflag " << mode.c_iflag << " oflag " << mode.c_oflag << " cflag "
         << mode.c_cflag << " lflag " << mode.c_lflag << " cc";
    for (cc_t c : mode.c_cc) text << ' ' << static_cast<int>(c);
    return text.str();
}

harness::TerminalOptions prompt_options(const std::string& cwd, const std::string& tmpdir,
                                        const std::string& typed_before, int stdin_fd,
                                        harness::Job job) {
    harness::TerminalOptions options;
    options.job = job;
    options.cwd = cwd;
    options.unset = {"TMPDIR"};
    options.env = {{"TMPDIR", tmpdir}};
    options.stdin_fd = stdin_fd;
    options.typed_ahead = typed_before;
    options.keep_slave = true;
    options.bound_ms = BOUND_MS;
    return options;
}

// The command run with a fresh pseudo-terminal as its controlling terminal, and nothing
// else on it: standard input from /dev/null or a given descriptor, standard output and error
// to pipes. The test types on the terminal and looks at its mode through the slave, which it
// keeps, and at the command's process to see when it waits for a key.
class PromptChild : public harness::TerminalChild {
  public:
    PromptChild(const std::vector<std::string>& args, const std::string& cwd,
                const std::string& tmpdir, const std::string& typed_before = "", int stdin_fd = -1,
                harness::Job job = harness::Job::none)
        : TerminalChild(args, prompt_options(cwd, tmpdir, typed_before, stdin_fd, job)) {}

    void type(const std::string& keys) { ASSERT_TRUE(TerminalChild::type(keys)); }

    // Waits until the command is blocked reading the terminal in single-key mode, having read
    // `bytes` more bytes since `reads_mark`: the keys typed so far are all taken and decoded,
    // and any wait after an ESC is over.
    bool wait_until_waiting_for_key(long reads_mark = -1, std::size_t bytes = 0) {
        return wait_until(
            [&] {
                bool read_all =
                    reads_mark < 0 || read_calls() >= reads_mark + static_cast<long>(bytes);
                return read_all && blocked_in_read() && (mode().c_lflag & (ICANON | ECHO)) == 0;
            },
            5);
    }

    // Types keys that must leave the prompt waiting, and waits until they are all taken.
    bool type_ignored(const std::string& keys) {
        if (!wait_until_waiting_for_key()) return false;
        long mark = read_calls();
        type(keys);
        return wait_until_waiting_for_key(mark, keys.size());
    }

    // Waits for the end of the command, collecting the rest of its output.
    RunResult finish() {
        harness::TerminalResult end = TerminalChild::finish();
        if (!end.finished) {
            ADD_FAILURE() << "the command did not end; standard error: " << harness::hex(end.err);
            return RunResult();
        }
        return end;
    }

  private:
    // The number of read calls the command has completed, from its I/O accounting.
    long read_calls() const {
        std::string io = harness::read_file("/proc/" + std::to_string(pid()) + "/io");
        std::size_t at = io.find("syscr: ");
        return at == std::string::npos ? -1 : std::atol(io.c_str() + at + 7);
    }

    // Whether the command's main thread is inside a read call now.
    bool blocked_in_read() const {
        std::string call = harness::read_file("/proc/" + std::to_string(pid()) + "/syscall");
        return !call.empty() && std::isdigit(static_cast<unsigned char>(call[0])) &&
               std::atol(call.c_str()) == SYS_read;
    }
};

class Prompt : public ::testing::Test {
  protected:
    void SetUp() override {
        // The waits look at the command's own process; under an emulator that is another.
        if (harness::command_prefix().size() > 1) GTEST_SKIP() << "runs under an emulator";
    }

    void put(const Names& names) {
        for (const std::string& name : names) harness::write_file(dir / name, EUC);
    }
    std::string file(const std::string& name) { return harness::read_file(dir / name); }

    // The checks every run ends with: its status, and the terminal as it was.
    void expect_terminal_restored(const PromptChild& child) {
        EXPECT_EQ(mode_text(child.mode()), mode_text(child.initial_mode()));
        EXPECT_TRUE(child.mode().c_lflag & ECHO);
        EXPECT_TRUE(child.mode().c_lflag & ICANON);
    }

    harness::TempDir dir, tmp;
    const std::vector<std::string> args = {"/D", "/E", "*.txt"};
};

TEST_F(Prompt, EachAnswerShowsItsCapitalAndDecidesTheFile) {
    struct Case {
        std::string key;
        std::string shown;
        bool converted;
    } cases[] = {{"y", "Y\n", true}, {"Y", "Y\n", true}, {"n", "N\n", false}, {"N", "N\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + c.key);
        put({"a.txt"});
        PromptChild child(args, dir.path(), tmp.path());
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_for_err(PROMPT));
        // Single-key mode while the prompt waits.
        ASSERT_TRUE(child.wait_until_waiting_for_key());
        child.type(c.key);
        RunResult r = child.finish();
        EXPECT_EQ(r.out, "a.txt\n");
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + PROMPT + c.shown));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(file("a.txt"), c.converted ? SJIS : EUC);
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
        expect_terminal_restored(child);
    }
}

TEST_F(Prompt, IgnoredKeysLeaveItWaitingWithoutAWord) {
    const std::string ignored =
        std::string("\r \t\b\x7f") + "0123456789" + "abmqxzABMQXZ" +
        "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD\x1b[1;2A\x1b[1;3B\x1b[1;5C\x1b[1;8D" +  // cursor
        "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~" +        // editing
        "\x1b[2;2~\x1b[3;3~\x1b[5;5~\x1b[6;6~\x1b[1;3H\x1b[1;5F" +
        "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~" +  // function
        "\x1b[23~\x1b[24~\x1b[1;2P\x1b[15;2~\x1b[18;2~\x1b[17;3~\x1b[19;3~\x1b[17;5~" +
        "\x1b[18;5~\x1b[23;2~\x1b[24;3~\x1b[11~\x1b[[A" + "\x1b" + "1" + "\x1b" +
        "3" +          // Alt+1, Alt+3
        "\x1by\x1bn";  // Alt and a letter is no letter
    put({"a.txt"});
    PromptChild child(args, dir.path(), tmp.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_err(PROMPT));
    ASSERT_TRUE(child.type_ignored(ignored));
    // Esc on its own: nothing follows it, so it is the Esc key once the short wait is over.
    ASSERT_TRUE(child.type_ignored("\x1b"));
    EXPECT_EQ(harness::hex(child.err()), harness::hex(texts::BANNER + PROMPT));
    child.type("y");
    RunResult r = child.finish();
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + PROMPT + "Y\n"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("a.txt"), SJIS);
    expect_terminal_restored(child);
}

TEST_F(Prompt, KeysWithoutACharacterThatAnswer) {
    struct Case {
        const char* key;
        std::string bytes;
        std::string shown;
        bool converted;
    } cases[] = {
        {"Shift+F6", "\x1b[17;2~", "Y\n", true},
        {"Alt+F7", "\x1b[18;3~", "N\n", false},
        {"Alt+2",
         "\x1b"
         "2",
         "Y\n", true},
        {"Alt+F7 as ESC and F7", "\x1b\x1b[18~", "N\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        put({"a.txt"});
        PromptChild child(args, dir.path(), tmp.path());
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_for_err(PROMPT));
        ASSERT_TRUE(child.wait_until_waiting_for_key());
        child.type(c.bytes);
        RunResult r = child.finish();
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + PROMPT + c.shown));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(file("a.txt"), c.converted ? SJIS : EUC);
        expect_terminal_restored(child);
    }
}

// Ctrl-C, Ctrl with the 2 key (a NUL byte) and the terminal's quit key (Ctrl-\, the break)
// end the command through the clean-up: no answer shown, the temporary file gone, the file
// untouched, the terminal as it was.
TEST_F(Prompt, CtrlCAndTheBreakKeyEndTheCommandWithStatus3) {
    for (std::string key : {std::string("\x03"), std::string(1, '\0'), std::string("\x1c")}) {
        SCOPED_TRACE(harness::hex(key));
        put({"a.txt", "b.txt"});
        PromptChild child(args, dir.path(), tmp.path());
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_for_err(PROMPT));
        ASSERT_TRUE(child.wait_until_waiting_for_key());
        EXPECT_EQ(harness::temp_files_of(child.pid(), tmp.path()).size(), 1u)
            << "the temporary file is made";
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "with no name";
        child.type(key);
        RunResult r = child.finish();
        EXPECT_EQ(r.out, "a.txt\n") << "the name comes out before the prompt";
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + PROMPT));
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(file("a.txt"), EUC);
        EXPECT_EQ(file("b.txt"), EUC);
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
        expect_terminal_restored(child);
    }
}

// An interrupt from outside while the prompt waits puts the terminal's mode back too.
TEST_F(Prompt, SignalWhileWaitingRestoresTheTerminal) {
    for (int signal_number : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        put({"a.txt"});
        PromptChild child(args, dir.path(), tmp.path());
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_for_err(PROMPT));
        ASSERT_TRUE(child.wait_until_waiting_for_key());
        ::kill(child.pid(), signal_number);
        RunResult r = child.finish();
        EXPECT_EQ(r.out, "a.txt\n");
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + PROMPT));
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(file("a.txt"), EUC);
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
        expect_terminal_restored(child);
    }
}

// The run as job control meets it, each case a list of steps. Started in the background
// (`kotobane /D /E '*.txt' &`), the run stops where it would set the terminal's mode; one that
// waits at the prompt and is stopped and sent to the background (Ctrl-Z would be a key here, so
// the stop comes from outside; then `bg`) stops again on its read of the terminal. An interrupt
// and then a continue, as `kill %1` sends them to a stopped job, still end it through the
// clean-up: status 3, every file as it was, no temporary file, and the terminal's mode put back
// (from the background too). Brought to the foreground (`fg`) instead, it prompts and goes on.
struct JobStep {
    enum Kind {
        STOPPED_BY,  // the job stops by `signal_number`; the terminal's mode is `raw` or not
        TEMP_FILES,  // `count` temporary files are there
        PROMPTED,    // the prompt is written and the command waits for a key
        SIGNAL,      // `signal_number` to the job's process group
        RESUME,      // `how`
        TYPE,        // `keys` on the terminal
    } kind = PROMPTED;
    int signal_number = 0;
    bool raw = false;
    std::size_t count = 0;
    harness::Resume how = harness::Resume::as_is;
    std::string keys;
};

JobStep step_of(JobStep::Kind kind) {
    JobStep step;
    step.kind = kind;
    return step;
}
JobStep stopped_by_step(int signal_number, bool raw) {
    JobStep step = step_of(JobStep::STOPPED_BY);
    step.signal_number = signal_number;
    step.raw = raw;
    return step;
}
JobStep temp_files_step(std::size_t count) {
    JobStep step = step_of(JobStep::TEMP_FILES);
    step.count = count;
    return step;
}
JobStep signal_step(int signal_number) {
    JobStep step = step_of(JobStep::SIGNAL);
    step.signal_number = signal_number;
    return step;
}
JobStep resume_step(harness::Resume how) {
    JobStep step = step_of(JobStep::RESUME);
    step.how = how;
    return step;
}
JobStep type_step(const std::string& keys) {
    JobStep step = step_of(JobStep::TYPE);
    step.keys = keys;
    return step;
}

// An interrupt to a stopped job: the signal, then the continue that lets it take it.
std::vector<JobStep> interrupt_and_continue(int signal_number) {
    return {signal_step(signal_number), signal_step(SIGCONT), resume_step(harness::Resume::as_is)};
}

TEST_F(Prompt, UnderJobControlARunStopsAndGoesOnOrEndsThroughTheCleanUp) {
    struct Case {
        std::string name;
        harness::Job job;
        std::vector<JobStep> steps;
        int exit_status;
        std::string answers;  // what the command writes after the prompt
        std::string a_after;
        Names files;
    };
    std::vector<Case> cases;
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        Case c{std::string("stopped in the background, then ") + strsignal(signal_number),
               harness::Job::background,
               {stopped_by_step(SIGTTOU, false), temp_files_step(1)},
               3,
               "",
               EUC,
               {"a.txt", "b.txt"}};
        for (const JobStep& step : interrupt_and_continue(signal_number)) c.steps.push_back(step);
        cases.push_back(c);
    }
    cases.push_back({"stopped in the background, then brought to the foreground",
                     harness::Job::background,
                     {stopped_by_step(SIGTTOU, false), resume_step(harness::Resume::foreground),
                      step_of(JobStep::PROMPTED), type_step("y")},
                     0,
                     "Y\n",
                     SJIS,
                     {"a.txt"}});
    Case sent_back{
        "sent to the background while it waits, then an interrupt",
        harness::Job::foreground,
        {step_of(JobStep::PROMPTED), signal_step(SIGTSTP), stopped_by_step(SIGTSTP, true),
         resume_step(harness::Resume::background), stopped_by_step(SIGTTIN, true)},
        3,
        "",
        EUC,
        {"a.txt"}};
    for (const JobStep& step : interrupt_and_continue(SIGTERM)) sent_back.steps.push_back(step);
    cases.push_back(sent_back);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : harness::list_directory(dir.path())) {
            ::unlink((dir / name).c_str());
        }
        put(c.files);
        PromptChild child(args, dir.path(), tmp.path(), "", -1, c.job);
        ASSERT_TRUE(child.started());
        for (const JobStep& step : c.steps) {
            switch (step.kind) {
                case JobStep::STOPPED_BY: {
                    int status = child.wait_job();
                    ASSERT_TRUE(stopped_by(status, step.signal_number)) << status_text(status);
                    if (step.raw) {
                        EXPECT_NE(mode_text(child.mode()), mode_text(child.initial_mode()))
                            << "still single keys";
                    } else {
                        EXPECT_EQ(mode_text(child.mode()), mode_text(child.initial_mode()));
                    }
                    break;
                }
                case JobStep::TEMP_FILES:
                    EXPECT_EQ(harness::temp_files_of(child.pid(), tmp.path()).size(), step.count)
                        << "the temporary file is made";
                    break;
                case JobStep::PROMPTED:
                    ASSERT_TRUE(child.wait_for_err(PROMPT));
                    ASSERT_TRUE(child.wait_until_waiting_for_key());
                    break;
                case JobStep::SIGNAL:
                    ::kill(-child.pid(), step.signal_number);
                    break;
                case JobStep::RESUME:
                    ASSERT_TRUE(child.resume_job(step.how));
                    break;
                case JobStep::TYPE:
                    child.type(step.keys);
                    break;
            }
        }
        int status = child.wait_job();
        EXPECT_TRUE(exited_with(status, c.exit_status)) << status_text(status);
        RunResult r = child.finish();
        EXPECT_EQ(r.out, "a.txt\n");
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + PROMPT + c.answers));
        EXPECT_EQ(r.exit_status, c.exit_status);
        EXPECT_EQ(file("a.txt"), c.a_after);
        if (c.files.size() > 1) {
            EXPECT_EQ(file("b.txt"), EUC);
        }
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
        expect_terminal_restored(child);
    }
}

// A terminal closed while the prompt waits ends the command as an interrupt, never as a
// declined file and a normal end: the hangup that the read sees may come before its signal.
TEST_F(Prompt, ClosingTheTerminalEndsTheCommandWithStatus3) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        put({"a.txt", "b.txt"});
        PromptChild child(args, dir.path(), tmp.path());
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_for_err(PROMPT));
        ASSERT_TRUE(child.wait_until_waiting_for_key());
        child.hang_up();
        RunResult r = child.finish();
        EXPECT_EQ(r.out, "a.txt\n");
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + PROMPT));
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(file("a.txt"), EUC);
        EXPECT_EQ(file("b.txt"), EUC);
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    }
}

// Keys typed before a prompt is written stay in the terminal and answer it at once: typed
// before the command starts, or while it converts the file before.
TEST_F(Prompt, KeysTypedAheadAnswerTheNextPrompts) {
    struct Case {
        const char* when;
        std::string before_start;
        std::string at_first_prompt;
    } cases[] = {{"before the start", "yNy", ""}, {"at the first prompt", "", "yNy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        put({"a.txt", "b.txt", "c.txt"});
        PromptChild child(args, dir.path(), tmp.path(), c.before_start);
        ASSERT_TRUE(child.started());
        if (!c.at_first_prompt.empty()) {
            ASSERT_TRUE(child.wait_for_err(PROMPT));
            child.type(c.at_first_prompt);
        }
        RunResult r = child.finish();
        EXPECT_EQ(r.out, "a.txt\nb.txt\nc.txt\n");
        EXPECT_EQ(harness::hex(r.err),
                  harness::hex(texts::BANNER + PROMPT + "Y\n" + PROMPT + "N\n" + PROMPT + "Y\n"));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(file("a.txt"), SJIS);
        EXPECT_EQ(file("b.txt"), EUC);
        EXPECT_EQ(file("c.txt"), SJIS);
        expect_terminal_restored(child);
    }
}

// The prompt reads the terminal, not the standard input: a "y" there is neither read nor
// taken for an answer.
TEST_F(Prompt, RedirectedStandardInputIsLeftUnread) {
    put({"a.txt"});
    std::string input_path = dir / "input";
    harness::write_file(input_path, "y\ny\n");
    int input = ::open(input_path.c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    {
        // Only *.txt files are listed, so the input file itself stays out of the batch.
        PromptChild child(args, dir.path(), tmp.path(), "", input);
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_for_err(PROMPT));
        ASSERT_TRUE(child.wait_until_waiting_for_key());
        child.type("n");
        RunResult r = child.finish();
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + PROMPT + "N\n"));
        EXPECT_EQ(file("a.txt"), EUC);
        expect_terminal_restored(child);
    }
    EXPECT_EQ(::lseek(input, 0, SEEK_CUR), 0) << "the shared offset has not moved";
    ::close(input);
}

TEST_F(Prompt, DecliningEveryFileIsNoMissingMatch) {
    put({"a.txt", "b.txt"});
    PromptChild child(args, dir.path(), tmp.path(), "nn");
    ASSERT_TRUE(child.started());
    RunResult r = child.finish();
    EXPECT_EQ(r.out, "a.txt\nb.txt\n");
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + PROMPT + "N\n" + PROMPT + "N\n"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("a.txt"), EUC);
    EXPECT_EQ(file("b.txt"), EUC);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    expect_terminal_restored(child);
}

// With no terminal at all nothing can answer, whatever the standard input holds: a line says
// so, nothing is listed or converted, and the run ends with status 2 (not 0, as if each file had
// been declined).
TEST(PromptWithoutTerminal, NothingIsConverted) {
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.txt", EUC);
    harness::write_file(dir / "b.txt", EUC);
    harness::write_file(tmp / "yes", "yy\n");
    harness::RunOptions options = harness::in_dirs(dir.path(), tmp.path());
    options.stdin_path = tmp / "yes";
    RunResult r = harness::run({"/D", "/E", "*.txt"}, options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::BANNER + texts::shift_jis_of(texts::utf8::CANNOT_ASK)));
    EXPECT_EQ(r.exit_status, 2);
    options.env = {{"LANG", "C"}};
    r = harness::run({"/U", "/E", "a.txt"}, options);
    EXPECT_EQ(r.err, texts::BANNER + texts::english::CANNOT_ASK);
    EXPECT_EQ(r.exit_status, 2);
    // --check asks nothing, and needs no terminal.
    r = harness::run({"/D", "/E", "--check", "*.txt"}, options);
    EXPECT_EQ(r.out, "a.txt\nb.txt\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(harness::read_file(dir / "a.txt"), EUC);
    EXPECT_EQ(harness::read_file(dir / "b.txt"), EUC);
    EXPECT_EQ(harness::list_directory(tmp.path()), Names{"yes"});
}

}  // namespace
