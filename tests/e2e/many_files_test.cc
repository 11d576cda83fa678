// Batches of many small files, which the command converts a few ahead while the flushes of the
// files before them are under way: each file is still named, said of and put in place in its
// turn, after its own flush; a failure stops the batch with the files after it untouched; an
// interrupt at any moment leaves every file wholly old or wholly new and nothing of ours.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "harness.h"
#include "samples.h"
#include "texts.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

std::string name_of(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    return name;
}

// The files of the command's own in a directory: none may stay.
void expect_nothing_left(const std::string& dir, const std::string& tmpdir) {
    EXPECT_TRUE(harness::list_directory(tmpdir).empty()) << tmpdir;
    for (const std::string& name : harness::list_directory(dir)) {
        EXPECT_NE(name.rfind(".ktb", 0), 0u) << "left behind: " << name;
    }
}

class ManyFiles : public ::testing::Test {
  protected:
    static constexpr int FILES = 40;
    void SetUp() override {
        for (int i = 0; i < FILES; ++i) {
            old_text.push_back(samples::euc_lines(6000 + 97 * i, 100 + i));
            harness::write_file(reference / name_of(i), old_text.back());
            harness::write_file(dir / name_of(i), old_text.back());
        }
        RunResult made =
            harness::run({"/D", "*.txt"}, harness::in_dirs(reference.path(), tmp.path()));
        ASSERT_EQ(made.exit_status, 0);
        for (int i = 0; i < FILES; ++i)
            new_text.push_back(harness::read_file(reference / name_of(i)));
    }
    std::string file(int i) { return harness::read_file(dir / name_of(i)); }
    harness::TempDir dir, reference, tmp;
    std::vector<std::string> old_text, new_text;
};

// Every file says in the batch what a run over it alone says, in the order of the files: a file
// that is not well-formed in the middle is left with its line after its name and the batch goes
// on; a file locked by another program is passed over with its line, and the batch goes on
// too, ending with status 2.
TEST_F(ManyFiles, EachFileIsSaidOfInItsTurn) {
    const int BAD = 7, LOCKED = 15;
    std::string bad = old_text[BAD].substr(0, 300) + "\xa4" + "\n" + old_text[BAD].substr(300);
    harness::write_file(dir / name_of(BAD), bad);
    int lock = ::open((dir / name_of(LOCKED)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    // What each of the two says alone.
    harness::TempDir alone;
    harness::write_file(alone / name_of(BAD), bad);
    RunResult bad_alone =
        harness::run({"/D", "--strict", name_of(BAD)}, harness::in_dirs(alone.path(), tmp.path()));
    RunResult locked_alone =
        harness::run({"/D", "--strict", name_of(LOCKED)}, harness::in_dirs(dir.path(), tmp.path()));
    ASSERT_EQ(bad_alone.err.rfind(texts::BANNER, 0), 0u);
    ASSERT_EQ(locked_alone.err, texts::BANNER + texts::about(name_of(LOCKED), texts::FILE_LOCKED));
    ASSERT_EQ(file(LOCKED), old_text[LOCKED]);

    RunResult r =
        harness::run({"/D", "--strict", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    ::close(lock);
    std::string names;
    for (int i = 0; i < FILES; ++i) names += name_of(i) + "\n";
    EXPECT_EQ(r.out, names);
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::BANNER + bad_alone.err.substr(texts::BANNER.size()) +
                           texts::about(name_of(LOCKED), texts::FILE_LOCKED)));
    EXPECT_EQ(r.exit_status, 2);
    for (int i = 0; i < FILES; ++i) {
        const std::string& expected = i == BAD ? bad : i == LOCKED ? old_text[i] : new_text[i];
        EXPECT_TRUE(file(i) == expected) << name_of(i);
    }
    expect_nothing_left(dir.path(), tmp.path());
}

// The swap of the fifth file fails, as a failing disk would fail it, while the files after it
// have been converted ahead: the batch stops there with the copy back's line, the four before it
// are converted, and it and every file after it keep their text; nothing of ours stays.
TEST_F(ManyFiles, ACopyBackThatFailsLeavesTheFilesAfterItAsTheyWere) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the tracer sets x86-64 registers";
#endif
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "runs under an emulator";
    int swaps = 0;
    harness::FaultedRun r =
        harness::run_faulted({"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()),
                             {SYS_renameat2}, [&](const __ptrace_syscall_info& info, pid_t) {
                                 if ((info.seccomp.args[4] & RENAME_EXCHANGE) == 0) return 0;
                                 return ++swaps == 5 ? EIO : 0;
                             });
    ASSERT_TRUE(r.traced);
    EXPECT_EQ(r.injected, 1);
    EXPECT_EQ(r.out, name_of(0) + "\n" + name_of(1) + "\n" + name_of(2) + "\n" + name_of(3) + "\n" +
                         name_of(4) + "\n");
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + texts::COPY_FAILED +
                                                texts::about(name_of(4), texts::DISK_FAILED)));
    EXPECT_EQ(r.exit_status, 2);
    for (int i = 0; i < FILES; ++i) {
        EXPECT_TRUE(file(i) == (i < 4 ? new_text[i] : old_text[i])) << name_of(i);
    }
    Names listed;
    for (int i = 0; i < FILES; ++i) listed.push_back(name_of(i));
    EXPECT_EQ(harness::list_directory(dir.path()), listed);
    expect_nothing_left(dir.path(), tmp.path());
}

// Signals at random moments of runs over many small files, one of them with a second name
// (rewritten in place with its backup): every file ends wholly old or wholly converted, and
// nothing of ours stays, wherever the files converted ahead and their flushes were.
TEST(InterruptManyFiles, EveryFileEndsWholeAndNothingStays) {
    const int FILES = 60;
    harness::TempDir reference, tmp;
    std::vector<std::string> old_text, new_text;
    for (int i = 0; i < FILES; ++i) {
        old_text.push_back(samples::euc_lines(9000 + 31 * i, 500 + i));
        harness::write_file(reference / name_of(i), old_text.back());
    }
    RunResult made = harness::run({"/D", "*.txt"}, harness::in_dirs(reference.path(), tmp.path()));
    ASSERT_EQ(made.exit_status, 0);
    for (int i = 0; i < FILES; ++i) new_text.push_back(harness::read_file(reference / name_of(i)));

    std::mt19937 random(2026);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    int interrupted = 0;
    for (int round = 0; round < 16; ++round) {
        harness::TempDir dir;
        for (int i = 0; i < FILES; ++i) harness::write_file(dir / name_of(i), old_text[i]);
        ASSERT_EQ(::link((dir / name_of(20)).c_str(), (dir / "link-to-20").c_str()), 0);
        harness::Child child({"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()));
        // The first temporary file comes once every signal has its hook in place.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (harness::temp_files_of(child.pid(), tmp.path()).empty() &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        child.send_signal(signals[random() % 4]);
        RunResult r = child.wait();
        ASSERT_TRUE(r.exit_status == 3 || r.exit_status == 0)
            << "round " << round << ": status " << r.exit_status << "\n"
            << r.err;
        if (r.exit_status == 3) ++interrupted;
        int converted = 0;
        for (int i = 0; i < FILES; ++i) {
            std::string now = harness::read_file(dir / name_of(i));
            EXPECT_TRUE(now == old_text[i] || now == new_text[i])
                << "round " << round << " file " << i << " has " << now.size() << " bytes";
            converted += now == new_text[i] ? 1 : 0;
        }
        EXPECT_TRUE(harness::read_file(dir / "link-to-20") ==
                    harness::read_file(dir / name_of(20)));
        // The files are put in place in their order.
        for (int i = 0; i < converted; ++i) {
            EXPECT_TRUE(harness::read_file(dir / name_of(i)) == new_text[i])
                << "round " << round << ": file " << i << " of the first " << converted;
        }
        expect_nothing_left(dir.path(), tmp.path());
    }
    EXPECT_GT(interrupted, 0) << "no round was interrupted";
}

}  // namespace
