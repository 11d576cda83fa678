// Interrupts of kotobane.exe at random moments of a 100 MB conversion under wine, at a console:
// every run ends within its bound, the file is wholly old or wholly new, and nothing of the
// command's is left beside the file or in the temporary directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "terminal.h"
#include "texts.h"
#include "wine_support.h"

namespace {

// Each run's bound: far beyond the second or so that a run takes, so that only a run that
// hangs reaches it.
constexpr long RUN_BOUND_MS = 60000;
// How long wine's server may take, after a process that was killed or terminated has ended,
// to close the handles that delete its files.
constexpr long HANDLES_CLOSED_MS = 5000;
constexpr int INTERRUPTED_RUNS = 12;
constexpr int KILLED_RUNS = 8;

std::string big_euc() {
    std::string line = "\xa4\xa2\xa4\xa4\xa4\xa6\xa4\xa8\xa4\xaa abc\n";
    std::string text;
    text.reserve((100u << 20) + line.size());
    while (text.size() < (100u << 20)) text += line;
    return text;
}

// Whether the directory holds the names `expected` and nothing else, waiting for wine's server
// up to HANDLES_CLOSED_MS.
::testing::AssertionResult holds_only(const std::string& directory,
                                      const std::vector<std::string>& expected) {
    long deadline = harness::now_ms() + HANDLES_CLOSED_MS;
    std::vector<std::string> names;
    while ((names = harness::list_directory(directory)) != expected) {
        if (harness::now_ms() > deadline) {
            std::string held;
            for (const std::string& name : names) held += " " + name;
            return ::testing::AssertionFailure() << directory << " holds" << held;
        }
        ::usleep(10000);
    }
    return ::testing::AssertionSuccess();
}

struct Interrupted {
    bool finished = false;
    int status = -1;
    long ran_ms = 0;  // from the banner to the end
};

// Runs /D big.txt at a console; `after_ms` after the banner has shown (the interrupts go to the
// command's routine from then on), `signal_number` goes to it, unless that is 0.
Interrupted run_interrupted(const std::string& cwd, int signal_number, long after_ms) {
    harness::TerminalOptions options;
    options.cwd = cwd;
    options.in = harness::Stream::terminal;
    options.out = harness::Stream::terminal;
    options.err = harness::Stream::terminal;
    options.bound_ms = RUN_BOUND_MS;
    harness::TerminalChild child({"/D", "big.txt"}, options);
    Interrupted result;
    if (!child.started()) return result;
    bool shown =
        child.wait_until([&] { return child.screen().find("KOTOBANE") != std::string::npos; }, 1);
    long banner = harness::now_ms();
    if (shown && signal_number != 0) {
        child.wait_until([&] { return harness::now_ms() >= banner + after_ms; }, 1);
        ::kill(child.pid(), signal_number);
    }
    harness::TerminalResult r = child.finish();
    result.finished = shown && r.finished;
    result.status = r.exit_status;
    result.ran_ms = harness::now_ms() - banner;
    return result;
}

class WineInterrupts : public ::testing::Test {
  protected:
    static std::string old_text;
    static std::string new_text;
    static long run_ms;
    harness::TempDir dir;

    // The old text, and once the new text that a whole run makes of it and how long it takes.
    void SetUp() override {
        if (old_text.empty()) old_text = big_euc();
        if (new_text.empty()) {
            harness::write_file(dir / "big.txt", old_text);
            Interrupted whole = run_interrupted(dir.path(), 0, 0);
            ASSERT_TRUE(whole.finished);
            ASSERT_EQ(whole.status, 0);
            new_text = harness::read_file(dir / "big.txt");
            ASSERT_NE(new_text.size(), old_text.size());
            run_ms = whole.ran_ms;
        }
    }
    void TearDown() override {
        EXPECT_TRUE(holds_only(wine::temp_dir(), {})) << "the temporary files are gone";
    }
};

std::string WineInterrupts::old_text;
std::string WineInterrupts::new_text;
long WineInterrupts::run_ms = 0;

// Ctrl-C (SIGINT to wine, the console's Ctrl-C event) at moments spread over the whole run and a
// little past it, the copy back and the swap among them: each run ends, with status 3 or, when
// the run was over first, 0; the file is old or new, and nothing is left. The moments come from
// a seed that a failure shows.
TEST_F(WineInterrupts, CtrlCAtRandomMomentsLeavesTheFileWholeAndNothingBehind) {
    unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, run_ms + run_ms / 10);
    int interrupted = 0;
    for (int i = 0; i < INTERRUPTED_RUNS; ++i) {
        long after_ms = moment(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(i) + ", " +
                     std::to_string(after_ms) + " ms of " + std::to_string(run_ms));
        harness::write_file(dir / "big.txt", old_text);
        Interrupted r = run_interrupted(dir.path(), SIGINT, after_ms);
        ASSERT_TRUE(r.finished) << "the run ended within its bound";
        EXPECT_TRUE(r.status == 3 || r.status == 0) << r.status;
        if (r.status == 3) ++interrupted;
        std::string now = harness::read_file(dir / "big.txt");
        EXPECT_TRUE(now == old_text || now == new_text) << "the file is wholly old or new";
        if (r.status == 0) {
            EXPECT_TRUE(now == new_text) << "a run that was not interrupted converted the file";
        }
        EXPECT_TRUE(holds_only(dir.path(), {"big.txt"})) << "nothing beside the file";
        EXPECT_TRUE(holds_only(wine::temp_dir(), {})) << "nothing in the temporary directory";
    }
    EXPECT_GT(interrupted, 0) << "no run was interrupted: the moments missed the runs";
}

// A kill (SIGKILL to wine, the process ended at once, no clean-up of ours) at moments spread over
// the whole run: the files of ours go with the process all the same, since the system closes the
// handles that delete them, and the file is old or new.
TEST_F(WineInterrupts, KillsAtRandomMomentsLeaveTheFileWholeAndNothingBehind) {
    unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, run_ms);
    for (int i = 0; i < KILLED_RUNS; ++i) {
        long after_ms = moment(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(i) + ", " +
                     std::to_string(after_ms) + " ms of " + std::to_string(run_ms));
        harness::write_file(dir / "big.txt", old_text);
        Interrupted r = run_interrupted(dir.path(), SIGKILL, after_ms);
        ASSERT_TRUE(r.finished) << "the run ended within its bound";
        std::string now = harness::read_file(dir / "big.txt");
        EXPECT_TRUE(now == old_text || now == new_text) << "the file is wholly old or new";
        EXPECT_TRUE(holds_only(dir.path(), {"big.txt"})) << "nothing beside the file";
        EXPECT_TRUE(holds_only(wine::temp_dir(), {})) << "nothing in the temporary directory";
    }
}

// Whether a wine server for the suite's prefix listens: its socket, under the prefix's
// temporary directory (wine-run's) in the directory named after the prefix's device and inode,
// takes a connection. (A socket whose server has ended stays there as a name.) Reached through
// the directory's descriptor, as its path may be longer than a socket's address holds.
bool server_listens() {
    std::string prefix = std::getenv("KOTOBANE_WINEPREFIX");
    struct stat info;
    if (::stat(prefix.c_str(), &info) != 0) return false;
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx",
                  static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(prefix + "/tmp", error)) {
        int folder = ::open((entry.path() / name).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) continue;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/socket", folder);
        int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool listening = sock >= 0 && ::connect(sock, reinterpret_cast<sockaddr*>(&address),
                                                sizeof address) == 0;
        if (sock >= 0) ::close(sock);
        ::close(folder);
        if (listening) return true;
    }
    return false;
}

// ReplaceFileA under wine is two renames, made by wine's server: the file to ".ktbXXXX.old",
// then ".ktbXXXX" to the file. Here the server runs under strace, which holds it for a while
// after each rename, and the command is killed once the first has been made: the file's name is
// empty, its old text and its new text beside it. The next run given the name names both.
TEST_F(WineInterrupts, AKillBetweenTheTwoRenamesIsNamedByTheNextRun) {
    wine::wait_native(wine::start_native({"wineserver", "-k"}), 30000);
    pid_t server = wine::start_native(
        {"strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", "trace=rename", "-e",
         "inject=rename:delay_exit=1500000", "wineserver", "-f", "-p1"});
    ASSERT_GT(server, 0) << "strace is installed (scripts/setup windows)";
    long deadline = harness::now_ms() + 30000;
    while (!server_listens() && harness::now_ms() < deadline) ::usleep(10000);
    ASSERT_TRUE(server_listens()) << "wine's server under strace";

    harness::write_file(dir / "big.txt", old_text);
    harness::RunOptions options;
    options.cwd = dir.path();
    options.bound_ms = RUN_BOUND_MS;
    std::string old_name;
    {
        harness::Child child({"/D", "big.txt"}, options);
        deadline = harness::now_ms() + RUN_BOUND_MS;
        while (harness::now_ms() < deadline && old_name.empty()) {
            for (const std::string& name : harness::list_directory(dir.path())) {
                if (name.size() == 12 && name.rfind(".ktb", 0) == 0 && name.substr(8) == ".old") {
                    old_name = name;
                }
            }
            if (old_name.empty()) ::usleep(1000);
        }
        child.send_signal(SIGKILL);
        child.wait();
    }
    ::kill(server, SIGKILL);  // the server goes on, untraced, and ends with its last client
    wine::wait_native(server, 30000);
    wine::wait_native(wine::start_native({"wineserver", "-w"}), 30000);
    ASSERT_FALSE(old_name.empty()) << "the first rename was made";
    const std::string new_name = old_name.substr(0, 8);
    EXPECT_FALSE(harness::exists(dir / "big.txt")) << "killed between the renames";
    EXPECT_TRUE(harness::read_file(dir / old_name) == old_text) << "the old text, whole";
    EXPECT_TRUE(harness::read_file(dir / new_name) == new_text) << "the new text, whole";

    const std::string win = wine::windows_path(dir.path()) + "\\";
    harness::RunResult r = wine::run({"/D", "big.txt"}, dir.path());
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::crlf(
                  texts::BANNER + texts::about("big.txt", texts::NAMED_MISSING) +
                  texts::about(win + old_name, texts::LEFT_OLD_TEXT) +
                  texts::about(win + new_name, texts::LEFT_NEW_TEXT) + texts::NO_MATCH)));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(harness::read_file(dir / old_name) == old_text) << "nothing is moved";
}

}  // namespace
