// The confirmation of /E and the interrupts of kotobane.exe under wine. Wine gives the program
// a real console when its standard input is a terminal, here a pseudo-terminal that the test
// types into; standard output and error go to pipes, so that their bytes can be compared.
// A SIGINT that wine receives reaches the program as the console's Ctrl-C event.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "harness.h"
#include "wine_support.h"

extern char** environ;

namespace {

const std::string BANNER = "KOTOBANE Ver1.01\r\n\r\n";
const std::string PROMPT = "\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9 <Y/N>? ";
const std::string EUC = "\xa4\xa2\xa4\xa4\n";     // あい
const std::string SJIS = "\x82\xa0\x82\xa2\r\n";  // あい, CR LF

// Every wait ends by this bound, so that a command that hangs fails the test.
constexpr long BOUND_MS = 60000;

long now_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// What the console shows without its control sequences (ESC [ ... and a final letter), which
// it may put between any two characters.
std::string visible(const std::string& screen) {
    std::string text;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
            i += 2;
            while (i < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[i]))) ++i;
            continue;
        }
        text += screen[i];
    }
    return text;
}

struct TerminalRun {
    int exit_status = -1;
    bool finished = false;
    std::string out;
    std::string err;
};

// Runs the command with a new pseudo-terminal as its controlling terminal and standard input,
// with `typed` waiting there from the start; wine's console takes the terminal into raw mode
// when it starts, and then reads what waits. (A terminal already raw confuses it.) With `at_prompt`
// or `interrupt`, standard error goes to the terminal too, and once the console shows the prompt,
// `at_prompt` is typed or a SIGINT sent.
TerminalRun run_at_terminal(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& typed, const std::string& at_prompt = "",
                            bool interrupt = false) {
    bool watch = interrupt || !at_prompt.empty();
    TerminalRun run;
    int master = -1, slave = -1;
    int out_pipe[2], err_pipe[2];
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return run;
    std::vector<std::string> words = harness::command_prefix();
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(watch ? slave : err_pipe[1], 2);
        ::close(master);
        ::close(slave);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(slave);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (pid < 0) return run;
    if (!typed.empty() && ::write(master, typed.data(), typed.size()) < 0) return run;

    long deadline = now_ms() + BOUND_MS;
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {master, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    std::string screen;  // the console's own output, drained so that it never blocks
    int status = 0;
    bool ended = false, interrupted = false;
    while (now_ms() < deadline) {
        if (watch && !interrupted && visible(screen).find("<Y/N>") != std::string::npos) {
            if (interrupt) ::kill(pid, SIGINT);
            if (!at_prompt.empty() && ::write(master, at_prompt.data(), at_prompt.size()) < 0) {
                break;
            }
            interrupted = true;
        }
        if (::poll(fds, 3, 100) < 0 && errno != EINTR) break;
        for (int i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i < 2 ? *sinks[i] : screen).append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
            }
        }
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
        if (ended && fds[0].fd < 0 && fds[1].fd < 0) {
            run.finished = true;
            break;
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    for (int fd : {out_pipe[0], err_pipe[0], master}) ::close(fd);
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

class WinePrompt : public ::testing::Test {
  protected:
    harness::TempDir dir;
    void SetUp() override {
        harness::write_file(dir / "a.txt", EUC);
        harness::write_file(dir / "b.txt", EUC);
    }
    void TearDown() override {
        EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty())
            << "the temporary file is gone";
    }
    std::string file(const std::string& name) { return harness::read_file(dir / name); }
};

// Keys typed before the prompt wait for it; keys that are no answer are passed over.
TEST_F(WinePrompt, OneKeyAnswersEachFile) {
    struct Case {
        std::string typed;
        std::string answers;
        std::string a, b;
    } cases[] = {
        {"yN", "Y\r\nN\r\n", SJIS, EUC},
        {"x 1\r\x1b"
         "nY",
         "N\r\nY\r\n", EUC, SJIS},
        {"\x1b[17;2~n", "Y\r\nN\r\n", SJIS, EUC},          // Shift+F6 answers yes
        {"\x1b[18;3~\x1b[18~Y", "N\r\nY\r\n", EUC, SJIS},  // Alt+F7 no; F7 alone nothing
    };
    for (const Case& c : cases) {
        SetUp();
        TerminalRun r = run_at_terminal({"/E", "/D", "a.txt", "b.txt"}, dir.path(), c.typed);
        std::string what = harness::hex(c.typed);
        ASSERT_TRUE(r.finished) << what;
        EXPECT_EQ(r.out, "a.txt\r\nb.txt\r\n") << what;
        EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER + PROMPT + c.answers.substr(0, 3) +
                                                    PROMPT + c.answers.substr(3)))
            << what;
        EXPECT_EQ(r.exit_status, 0) << what;
        EXPECT_EQ(file("a.txt"), c.a) << what;
        EXPECT_EQ(file("b.txt"), c.b) << what;
    }
}

// Ctrl-C at the prompt is a key with the code 3 in the console's mode 0: the clean-up runs
// and the command ends with status 3, the file unchanged. (Typed before wine's console has
// started, the byte is lost to it.)
TEST_F(WinePrompt, CtrlCAtThePromptInterrupts) {
    TerminalRun r = run_at_terminal({"/E", "/D", "a.txt", "b.txt"}, dir.path(), "", "\x03");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.out, "a.txt\r\n");
    EXPECT_EQ(file("a.txt"), EUC);
    EXPECT_EQ(file("b.txt"), EUC);
}

// A SIGINT to wine while the command waits for a key comes as the console's Ctrl-C event,
// on a thread of its own: the same clean-up and status, and nothing converted.
TEST_F(WinePrompt, SigintIsTheConsolesCtrlC) {
    TerminalRun r = run_at_terminal({"/E", "/D", "a.txt", "b.txt"}, dir.path(), "", "", true);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.out, "a.txt\r\n");
    EXPECT_EQ(file("a.txt"), EUC);
    EXPECT_EQ(file("b.txt"), EUC);
}

}  // namespace
