// What a kill (SIGKILL, which nothing can catch) leaves is found and named by the next run: the
// files of ours beside the files of a batch whose new files were being put in place, and the
// backup of a rewrite in place that lies in the temporary directory, before which the next run
// stops. The files themselves are each wholly old or wholly new.

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "harness.h"
#include "loop_fs.h"
#include "samples.h"
#include "texts.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

std::string name_of(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    return name;
}

// SIGKILL at random moments of a batch of small files: every file is old or new, the temporary
// directory holds nothing (the temporary files have no name there), and each file of ours that
// stays beside the files (a new file or an old one between its exchange and its removal) is
// named by the next run, as the files that a run that was stopped left.
TEST(KilledRuns, TheFilesOfOursBesideABatchAreNamedByTheNextRun) {
    constexpr int FILES = 240;
    harness::TempDir reference, tmp;
    std::vector<std::string> old_text, new_text;
    for (int i = 0; i < FILES; ++i) {
        old_text.push_back(samples::euc_lines(8000 + 17 * i, 300 + i));
        harness::write_file(reference / name_of(i), old_text.back());
    }
    RunResult made = harness::run({"/D", "*.txt"}, harness::in_dirs(reference.path(), tmp.path()));
    ASSERT_EQ(made.exit_status, 0);
    for (int i = 0; i < FILES; ++i) new_text.push_back(harness::read_file(reference / name_of(i)));
    // Killed at random moments, and at moments among the exchanges of a group, where files of
    // ours are beside the files.
    std::mt19937 random(25);
    int named = 0;
    for (int round = 0; round < 7; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        harness::TempDir dir;
        for (int i = 0; i < FILES; ++i) harness::write_file(dir / name_of(i), old_text[i]);
        const int exchange = round < 4 ? 0 : (round - 3) * 17;  // 0: at a random moment
        if (exchange == 0) {
            harness::Child child({"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 250));
            child.send_signal(SIGKILL);
            child.wait();
        } else {
#if defined(__x86_64__)
            int exchanges = 0;
            harness::FaultedRun r = harness::run_faulted(
                {"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()), {SYS_renameat2},
                [&](const __ptrace_syscall_info& info, pid_t) {
                    if ((info.seccomp.args[4] & RENAME_EXCHANGE) == 0) return 0;
                    return ++exchanges == exchange ? harness::KILL_NOW : 0;
                });
            ASSERT_TRUE(r.traced);
            ASSERT_EQ(r.injected, 1);
#else
            continue;
#endif
        }
        int first_old = -1;
        for (int i = 0; i < FILES; ++i) {
            std::string now = harness::read_file(dir / name_of(i));
            EXPECT_TRUE(now == old_text[i] || now == new_text[i]) << name_of(i);
            if (now == old_text[i] && first_old < 0) first_old = i;
        }
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "nothing named in TMPDIR";
        std::string left;
        for (const std::string& name : harness::list_directory(dir.path())) {
            if (name.rfind(".ktb", 0) == 0) {
                left += texts::about(dir / name, texts::LEFT_BY_EARLIER_RUN);
            } else {
                EXPECT_EQ(name.rfind("f", 0), 0u) << "left behind: " << name;
            }
        }
        if (exchange != 0) {
            EXPECT_FALSE(left.empty()) << "killed among the exchanges";
        }
        if (first_old < 0) continue;
        // The next run, over one file that is still old, names what the killed one left.
        RunResult next = harness::run({"/D", "--quiet", name_of(first_old)},
                                      harness::in_dirs(dir.path(), tmp.path()));
        EXPECT_EQ(next.exit_status, 0);
        EXPECT_EQ(harness::sorted_lines(next.err), harness::sorted_lines(left));
        EXPECT_TRUE(harness::read_file(dir / name_of(first_old)) == new_text[first_old]);
        named += left.empty() ? 0 : 1;
    }
    EXPECT_GE(named, 3) << "the kills among the exchanges left files of ours, named";
}

// A file in an append-only directory is rewritten in place with its backup in the temporary
// directory. Killed once the rewrite has begun, the run leaves the backup there, recorded in
// the file: the next run names it and stops before the file, which it does not touch; what the
// killed run left in the temporary directory is named too.
TEST(KilledRuns, ABackupInTheTemporaryDirectoryStopsTheNextRun) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the tracer sets x86-64 registers";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a directory append-only";
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "runs under an emulator";
    harness::TempDir dir, tmp;
    const std::string old_text = samples::euc_lines(400000, 7);
    harness::write_file(dir / "a.txt", old_text);
    std::string flags = harness::run_program({"chattr", "+a", dir.path()}).err;
    if (!flags.empty()) GTEST_SKIP() << "no append-only directories: " << flags;
    // Killed as it writes the new text: the second copy, after the backup's.
    int copies = 0;
    harness::FaultedRun r = harness::run_faulted(
        {"/D", "a.txt"}, harness::in_dirs(dir.path(), tmp.path()), {SYS_copy_file_range},
        [&](const __ptrace_syscall_info&, pid_t) { return ++copies == 2 ? harness::KILL_NOW : 0; });
    ASSERT_TRUE(r.traced);
    ASSERT_EQ(r.injected, 1);
    Names in_temp = harness::list_directory(tmp.path());
    ASSERT_EQ(in_temp.size(), 1u);
    ASSERT_EQ(in_temp[0].rfind("kotobane-backup-", 0), 0u) << in_temp[0];
    const std::string backup = tmp / in_temp[0];
    EXPECT_TRUE(harness::read_file(backup) == old_text) << "the backup is whole";
    std::string now = harness::read_file(dir / "a.txt");
    RunResult next = harness::run({"/D", "a.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    harness::run_program({"chattr", "-a", dir.path()});
    EXPECT_EQ(harness::hex(next.err),
              harness::hex(texts::BANNER + texts::about(backup, texts::LEFT_BY_EARLIER_RUN) +
                           texts::about(backup, texts::BACKUP_FOUND)));
    EXPECT_EQ(next.exit_status, 2);
    EXPECT_TRUE(harness::read_file(dir / "a.txt") == now) << "not touched";
    EXPECT_TRUE(harness::read_file(backup) == old_text);
    EXPECT_EQ(harness::list_directory(dir.path()), Names{"a.txt"});
}

}  // namespace
