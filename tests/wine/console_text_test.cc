// kotobane.exe's own texts on a console read right whatever the code page, since they go out
// as wide characters; redirected, they stay the Shift_JIS bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "harness.h"
#include "wine_support.h"

extern char** environ;

namespace {

const char NO_MATCH_UTF8[] = "該当するファイルが存在しません";
const char NO_MATCH_SJIS[] =
    "\x8a\x59\x93\x96\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x91\xb6\x8d\xdd"
    "\x82\xb5\x82\xdc\x82\xb9\x82\xf1";

// Generous, so that a hung run fails the test instead of stalling it; wine's first start in a
// prefix takes seconds.
constexpr long RUN_BOUND_MS = 120000;

long now_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

struct TerminalRun {
    int exit_status = -1;
    std::string screen;
    bool finished = false;
};

// The command under wine with a fresh pseudo-terminal as its controlling terminal, standard
// output and standard error, in `cwd` and `locale`.
TerminalRun run_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& locale) {
    TerminalRun run;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    std::vector<std::string> words = harness::command_prefix();
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (key == "LANG" || key == "LANGUAGE" || key.rfind("LC_", 0) == 0) continue;
        env_strings.push_back(entry);
    }
    env_strings.push_back("LC_ALL=" + locale);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::close(slave);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(slave);
    if (pid < 0) {
        ::close(master);
        return run;
    }
    // The run is over when the command has ended and nothing of it holds the terminal.
    long deadline = now_ms() + RUN_BOUND_MS;
    char buffer[4096];
    bool ended = false;
    int status = 0;
    for (;;) {
        long left = deadline - now_ms();
        if (left <= 0) break;
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
        pollfd fd = {master, POLLIN, 0};
        int ready = ::poll(&fd, 1, static_cast<int>(left < 200 ? left : 200));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            if (ended) {
                run.finished = true;
                break;
            }
            continue;
        }
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            run.screen.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (!ended && ::waitpid(pid, &status, 0) == pid) ended = true;
            run.finished = ended;
            break;
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(master);
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

TEST(WineConsoleText, ConsoleShowsTheMessagesAsUnicode) {
    harness::TempDir dir;
    TerminalRun run = run_on_terminal({"/D", "none.txt"}, dir.path(), "C.UTF-8");
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.screen.find(NO_MATCH_UTF8), std::string::npos) << harness::hex(run.screen);
    EXPECT_EQ(run.screen.find(NO_MATCH_SJIS), std::string::npos) << harness::hex(run.screen);
    EXPECT_EQ(run.exit_status, 1);
}

TEST(WineConsoleText, RedirectedMessagesStayShiftJis) {
    harness::TempDir dir;
    harness::RunResult r = wine::run({"/D", "none.txt"}, dir.path(), {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(std::string("KOTOBANE Ver1.01\r\n\r\n") + NO_MATCH_SJIS + "\r\n"));
    EXPECT_EQ(r.exit_status, 1);
}

}  // namespace
