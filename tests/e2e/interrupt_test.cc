// Interrupts from outside, with real signals to the running command: whatever the moment,
// every file ends wholly old or wholly converted, the status is 3, nothing is shown after the
// banner and the listing, and no file of ours is left anywhere.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "faults.h"
#include "harness.h"
#include "texts.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls until `done` holds or a few seconds pass; false on the time-out.
bool wait_until(const std::function<bool()>& done, int seconds = 20) {
    auto limit = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool ended(pid_t pid) {
    std::string stat = harness::read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0;
}

// True while the command holds a temporary file with converted text in it (one with no name,
// which it makes where it can, or one of its names in TMPDIR).
bool converting(pid_t pid, const std::string& tmpdir) {
    return harness::largest_temp_file(pid, tmpdir) > 0;
}

std::string large_euc(std::size_t bytes, unsigned seed) {
    std::string text;
    text.reserve(bytes + 64);
    std::mt19937 random(seed);
    while (text.size() < bytes) {
        text += "line ";
        for (int i = 0; i < 20; ++i) {
            text += static_cast<char>(0xB0 + random() % 0x40);  // a kanji row
            text += static_cast<char>(0xA1 + random() % 0x5E);
        }
        text += '\n';
    }
    return text;
}

// The files a run may leave: our own names in the directory, and anything in TMPDIR.
void expect_nothing_left(const std::string& dir, const std::string& tmpdir) {
    EXPECT_TRUE(harness::list_directory(tmpdir).empty()) << tmpdir;
    for (const std::string& name : harness::list_directory(dir)) {
        EXPECT_NE(name.rfind(".ktb", 0), 0u) << "left behind: " << name;
    }
}

struct SignalCase {
    const char* name;
    int signal_number;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class InterruptEndToEnd : public ::testing::TestWithParam<SignalCase> {
  protected:
    harness::TempDir dir, tmp;
};

TEST_P(InterruptEndToEnd, DuringAConversionTheFileKeepsItsContents) {
    std::string text = large_euc(24 << 20, 1);
    harness::write_file(dir / "big.txt", text);
    harness::Child child({"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    ASSERT_TRUE(wait_until([&] { return converting(child.pid(), tmp.path()); }));
    child.send_signal(GetParam().signal_number);
    harness::RunResult r = child.wait();
    EXPECT_EQ(r.exit_status, 3) << "signal " << r.term_signal;
    EXPECT_EQ(std::string("big.txt\n").rfind(r.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err, texts::BANNER);
    EXPECT_TRUE(harness::read_file(dir / "big.txt") == text);
    expect_nothing_left(dir.path(), tmp.path());
}

// The banner cannot be written (its pipe is full), so the batch has made no temporary file
// yet: the interrupt ends the command at once and removes nothing.
TEST_P(InterruptEndToEnd, BeforeTheTemporaryFileExists) {
    harness::write_file(dir / "a.txt", "\xa4\xa2\n");
    harness::RunOptions options = harness::in_dirs(dir.path(), tmp.path());
    options.fill_stderr = true;
    harness::Child child({"/D", "a.txt"}, options);
    std::string wchan = "/proc/" + std::to_string(child.pid()) + "/wchan";
    ASSERT_TRUE(wait_until(
        [&] { return harness::read_file(wchan).find("pipe_write") != std::string::npos; }));
    child.send_signal(GetParam().signal_number);
    // The command must end while its banner still cannot be written.
    EXPECT_TRUE(wait_until([&] { return ended(child.pid()); }));
    harness::RunResult r = child.wait();
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.err.size(), child.stderr_filler()) << "the banner never got out";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::read_file(dir / "a.txt"), "\xa4\xa2\n");
    expect_nothing_left(dir.path(), tmp.path());
}

// The first file has been copied back when the signal comes: it stays converted and whole.
TEST_P(InterruptEndToEnd, BetweenTwoFiles) {
    std::string first = large_euc(4 << 20, 2);
    std::string second = large_euc(24 << 20, 3);
    harness::write_file(dir / "1.txt", first);
    harness::write_file(dir / "2.txt", second);
    struct stat before;
    ::stat((dir / "1.txt").c_str(), &before);
    harness::Child child({"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    ASSERT_TRUE(wait_until([&] {
        struct stat now;
        return ::stat((dir / "1.txt").c_str(), &now) == 0 && now.st_ino != before.st_ino;
    }));
    child.send_signal(GetParam().signal_number);
    harness::RunResult r = child.wait();
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.err, texts::BANNER);
    std::string converted = harness::read_file(dir / "1.txt");
    EXPECT_EQ(converted.size(), first.size() + first.size() / 46) << "CR before each LF";
    EXPECT_TRUE(harness::read_file(dir / "2.txt") == second);
    expect_nothing_left(dir.path(), tmp.path());
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptEndToEnd,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP},
                                           SignalCase{"SIGQUIT", SIGQUIT}),
                         harness::CaseName());

// Signals at random moments of runs over several files, one of them with a second hard link
// (rewritten in place with a backup): every file is wholly old or wholly converted each time.
// A hang-up the very moment the command has blocked the interrupts, long before its routines
// are in place: it waits for them, and the run ends with status 3 like any other interrupt,
// nothing converted and nothing left.
TEST(InterruptAtTheStart, WaitsForItsRoutines) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the tracer sets x86-64 registers";
#endif
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "runs under an emulator";
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.txt", "\xa4\xa2\n");
    bool sent = false;
    harness::FaultedRun r = harness::run_faulted(
        {"/D", "a.txt"}, harness::in_dirs(dir.path(), tmp.path()), {SYS_rt_sigprocmask},
        [&](const __ptrace_syscall_info& info, pid_t pid) {
            if (sent || info.seccomp.args[0] != SIG_BLOCK || info.seccomp.args[1] == 0) return 0;
            // The set that the call blocks, read from the command's memory.
            std::uint64_t set = 0;
            iovec local = {&set, sizeof set};
            iovec remote = {reinterpret_cast<void*>(info.seccomp.args[1]), sizeof set};
            if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) != sizeof set) return 0;
            // The command's own set of interrupts, not a runtime's block of every signal.
            auto bit = [](int signal_number) { return std::uint64_t{1} << (signal_number - 1); };
            std::uint64_t ours = bit(SIGINT) | bit(SIGQUIT) | bit(SIGHUP) | bit(SIGTERM);
            std::uint64_t others = bit(SIGSEGV) | bit(SIGUSR1) | bit(SIGCHLD);
            if ((set & ours) != ours || (set & others) != 0) return 0;
            sent = true;
            return harness::signal_after(SIGHUP);
        });
    ASSERT_TRUE(r.traced);
    ASSERT_TRUE(sent);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_TRUE(r.err.empty() || r.err == texts::BANNER) << harness::hex(r.err);
    EXPECT_EQ(harness::read_file(dir / "a.txt"), "\xa4\xa2\n");
    EXPECT_EQ(harness::list_directory(dir.path()), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

TEST(InterruptStress, EveryFileEndsWhole) {
    harness::TempDir work, reference_dir, tmp;
    const int FILES = 3;
    std::vector<std::string> old_text, new_text;
    for (int i = 0; i < FILES; ++i) {
        old_text.push_back(large_euc(3 << 20, 10 + i));
        std::string name = reference_dir / (std::to_string(i) + ".txt");
        harness::write_file(name, old_text.back());
    }
    harness::RunResult made =
        harness::run({"/D", "*.txt"}, harness::in_dirs(reference_dir.path(), tmp.path()));
    ASSERT_EQ(made.exit_status, 0);
    for (int i = 0; i < FILES; ++i) {
        new_text.push_back(harness::read_file(reference_dir / (std::to_string(i) + ".txt")));
    }

    std::mt19937 random(12345);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    int interrupted = 0;
    for (int round = 0; round < 24; ++round) {
        harness::TempDir dir;
        for (int i = 0; i < FILES; ++i) {
            harness::write_file(dir / (std::to_string(i) + ".txt"), old_text[i]);
        }
        ASSERT_EQ(::link((dir / "1.txt").c_str(), (dir / "link-to-1").c_str()), 0);
        harness::Child child({"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()));
        // From the temporary file on, every signal has its hook in place.
        ASSERT_TRUE(wait_until([&] {
            return !harness::temp_files_of(child.pid(), tmp.path()).empty() || ended(child.pid());
        }));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 120000));
        child.send_signal(signals[random() % 4]);
        harness::RunResult r = child.wait();
        ASSERT_TRUE(r.exit_status == 3 || r.exit_status == 0)
            << "round " << round << ": status " << r.exit_status << " signal " << r.term_signal
            << "\n"
            << r.err;
        if (r.exit_status == 3) ++interrupted;
        for (int i = 0; i < FILES; ++i) {
            std::string now = harness::read_file(dir / (std::to_string(i) + ".txt"));
            EXPECT_TRUE(now == old_text[i] || now == new_text[i])
                << "round " << round << " file " << i << " has " << now.size() << " bytes";
        }
        EXPECT_TRUE(harness::read_file(dir / "link-to-1") == harness::read_file(dir / "1.txt"));
        expect_nothing_left(dir.path(), tmp.path());
    }
    EXPECT_GT(interrupted, 0) << "no round was interrupted";
}

}  // namespace
