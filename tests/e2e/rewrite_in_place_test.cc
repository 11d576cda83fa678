// The rewrite in place (a file with a second name) as a faulty machine meets it: killed at any
// moment, a failure at each of its steps (made to fail by a tracer, as the system would fail
// them), a file system that fills up half-way. Every file ends wholly old or wholly new, or
// stopped with its old text in the backup beside it under a name that the command shows.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "faults.h"
#include "harness.h"
#include "samples.h"
#include "terminal.h"
#include "texts.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

using samples::EUC;
using samples::SJIS;

// Lines of 11 bytes of EUC-JP, 12 once converted by /D.
std::string euc_lines(std::size_t lines) {
    std::string text;
    text.reserve(lines * 11);
    for (std::size_t i = 0; i < lines; ++i) text += "\xa4\xa2\xa4\xa4\xa4\xa6 line\n";
    return text;
}

std::string sjis_lines(std::size_t lines) {
    std::string text;
    text.reserve(lines * 12);
    for (std::size_t i = 0; i < lines; ++i) text += "\x82\xa0\x82\xa2\x82\xa4 line\r\n";
    return text;
}

std::string backup_of(const std::string& dir, const std::string& name) {
    return dir + "/." + name + ".kotobane-backup";
}

class RewriteInPlace : public ::testing::Test {
  protected:
    void SetUp() override {
        if (harness::command_prefix().size() > 1) GTEST_SKIP() << "runs under an emulator";
    }
    harness::TempDir dir, tmp, elsewhere;
};

// Each step of the rewrite in place fails in turn, as the system would fail it. A failure
// before the first byte of the new text leaves the file as it was; one after it puts the old
// text back from the backup; when that cannot be done (every cut fails), or the new text may
// not be whole (its close failed), the backup stays with the old text and a line names it,
// and a later run stops before that file. A backup that cannot be removed once the file is
// whole is named too. The batch stops at the failure; the next file is not touched.
TEST_F(RewriteInPlace, EveryFailedStepLeavesTheFileWholeOrNamesItsBackup) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the tracer sets x86-64 registers";
#endif
    const std::string old_text = euc_lines(9000);
    const std::string new_text = sjis_lines(9000);
    enum Ends { OLD, KEPT, LEFT, NEW };
    // The backup is made with no name beside the file (not in the temporary directory, where
    // the temporary file is made the same way); its record in the file is flushed, then the
    // backup, which is named, flushed again once named and its name flushed; the file is
    // flushed once rewritten, and the backup's removal flushed.
    auto beside = [](const __ptrace_syscall_info& info, int) {
        return (static_cast<int>(info.seccomp.args[2]) & O_TMPFILE) == O_TMPFILE &&
               static_cast<int>(info.seccomp.args[0]) != AT_FDCWD;
    };
    auto nth = [](int n) {
        return [n](const __ptrace_syscall_info&, int seen) { return seen == n; };
    };
    struct Case {
        const char* step;
        int call;
        std::function<bool(const __ptrace_syscall_info&, int seen)> is_it;  // `seen` of `call`
        int error;
        Ends ends;
        const std::string* why;  // the line after the copy's message, about the file
    } cases[] = {
        {"opening the file for the rewrite", SYS_openat,
         [](const __ptrace_syscall_info& info, int) {
             int flags = static_cast<int>(info.seccomp.args[2]);
             return (flags & O_ACCMODE) == O_RDWR && (flags & (O_CREAT | O_TMPFILE)) == 0;
         },
         EACCES, OLD, nullptr},
        {"making the backup", SYS_openat, beside, EIO, OLD, &texts::DISK_FAILED},
        {"making the backup without O_TMPFILE", SYS_openat, beside, EOPNOTSUPP, NEW, nullptr},
        {"copying the old text into the backup", SYS_copy_file_range, nth(1), EIO, OLD,
         &texts::DISK_FAILED},
        {"no room for the backup", SYS_copy_file_range, nth(1), ENOSPC, OLD,
         &texts::BACKUP_NO_ROOM},
        {"flushing the record of the backup", SYS_fsync, nth(1), EIO, OLD, &texts::DISK_FAILED},
        {"flushing the backup", SYS_fsync, nth(2), EIO, OLD, &texts::DISK_FAILED},
        {"naming the backup", SYS_linkat, [](const __ptrace_syscall_info&, int) { return true; },
         EIO, OLD, &texts::DISK_FAILED},
        {"flushing the backup once named", SYS_fsync, nth(3), EIO, OLD, &texts::DISK_FAILED},
        {"flushing the backup's name", SYS_fsync, nth(4), EIO, OLD, &texts::DISK_FAILED},
        {"writing the new text", SYS_copy_file_range, nth(2), ENOSPC, OLD, &texts::DISK_FULL},
        {"cutting the file to the new text", SYS_ftruncate, nth(1), EIO, OLD, &texts::DISK_FAILED},
        {"cutting the file, every time", SYS_ftruncate,
         [](const __ptrace_syscall_info&, int) { return true; }, EIO, KEPT, nullptr},
        {"flushing the file", SYS_fsync, nth(5), EIO, OLD, &texts::DISK_FAILED},
        {"closing the file", SYS_close, nth(1), EIO, KEPT, nullptr},
        {"removing the backup", SYS_unlinkat, nth(1), EIO, LEFT, nullptr},
    };
    const std::string path = dir / "a.txt";
    const std::string backup = backup_of(dir.path(), "a.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        harness::write_file(path, old_text);
        harness::write_file(dir / "b.txt", EUC);
        ASSERT_EQ(::link(path.c_str(), (elsewhere / "second").c_str()), 0);
        int seen = 0;
        bool after_flush = false;  // "closing the file": the first close after the fifth fsync
        int fsyncs = 0;
        std::vector<int> calls = {c.call};
        if (c.call == SYS_close) calls.push_back(SYS_fsync);
        harness::FaultedRun r = harness::run_faulted(
            {"/D", "a.txt", "b.txt"}, harness::in_dirs(dir.path(), tmp.path()), calls,
            [&](const __ptrace_syscall_info& info, pid_t) {
                if (static_cast<int>(info.seccomp.nr) == SYS_fsync && c.call == SYS_close) {
                    after_flush = ++fsyncs == 5;
                    return 0;
                }
                if (c.call == SYS_close && !after_flush) return 0;
                if (!c.is_it(info, ++seen)) return 0;
                after_flush = false;
                return c.error;
            });
        ASSERT_TRUE(r.traced);
        ASSERT_GE(r.injected, 1) << "the step was never reached";
        std::string now = harness::read_file(path);
        EXPECT_TRUE(harness::read_file(elsewhere / "second") == now) << "one file, two names";
        Names listed = {"a.txt", "b.txt"};
        switch (c.ends) {
            case OLD:
                EXPECT_EQ(r.out, "a.txt\n");
                EXPECT_EQ(harness::hex(r.err),
                          harness::hex(texts::BANNER + texts::COPY_FAILED +
                                       (c.why != nullptr ? texts::about("a.txt", *c.why) : "")));
                EXPECT_EQ(r.exit_status, 2);
                EXPECT_TRUE(now == old_text) << now.size() << " bytes";
                break;
            case NEW:
                EXPECT_EQ(r.out, "a.txt\nb.txt\n");
                EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER));
                EXPECT_EQ(r.exit_status, 0);
                EXPECT_TRUE(now == new_text) << now.size() << " bytes";
                break;
            case KEPT:
                EXPECT_EQ(r.out, "a.txt\n");
                EXPECT_EQ(harness::hex(r.err),
                          harness::hex(texts::BANNER + texts::COPY_FAILED +
                                       texts::about(backup, texts::BACKUP_KEPT)));
                EXPECT_EQ(r.exit_status, 2);
                EXPECT_TRUE(harness::read_file(backup) == old_text);
                listed.insert(listed.begin(), ".a.txt.kotobane-backup");
                break;
            case LEFT:
                EXPECT_EQ(r.out, "a.txt\nb.txt\n");
                EXPECT_EQ(harness::hex(r.err),
                          harness::hex(texts::BANNER + texts::about(backup, texts::LEFT_BEHIND)));
                EXPECT_EQ(r.exit_status, 0);
                EXPECT_TRUE(now == new_text) << now.size() << " bytes";
                EXPECT_TRUE(harness::read_file(backup) == old_text);
                listed.insert(listed.begin(), ".a.txt.kotobane-backup");
                break;
        }
        EXPECT_EQ(harness::read_file(dir / "b.txt"), c.ends == OLD || c.ends == KEPT ? EUC : SJIS);
        EXPECT_EQ(harness::list_directory(dir.path()), listed);
        EXPECT_EQ(harness::list_directory(elsewhere.path()), Names{"second"});
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
        if (c.ends == KEPT || c.ends == LEFT) {
            // A later run meets the backup and stops before touching the file.
            RunResult later =
                harness::run({"/D", "a.txt"}, harness::in_dirs(dir.path(), tmp.path()));
            EXPECT_EQ(harness::hex(later.err),
                      harness::hex(texts::BANNER + texts::about(backup, texts::BACKUP_FOUND)));
            EXPECT_EQ(later.exit_status, 2);
            EXPECT_TRUE(harness::read_file(path) == now);
            EXPECT_TRUE(harness::read_file(backup) == old_text);
        }
        for (const std::string& name : harness::list_directory(dir.path())) {
            ::unlink((dir / name).c_str());
        }
        ::unlink((elsewhere / "second").c_str());
    }
}

// A file system that fills up: with no room for the backup, the file is not touched; with room
// for the backup but not for the longer new text, the old text is put back. Either way the
// file is as it was and nothing of ours stays beside it.
TEST_F(RewriteInPlace, AFullFileSystemLeavesTheFileAsItWas) {
    const std::string old_text = euc_lines(9000);  // 99,000 bytes: 25 pages
    const long page = 4096;
    const long old_pages = (static_cast<long>(old_text.size()) + page - 1) / page;
    struct Case {
        const char* where;
        long pages;
        const std::string& why;
    } cases[] = {
        {"no room for the backup", old_pages + old_pages / 2, texts::BACKUP_NO_ROOM},
        {"no room for the new text", 2 * old_pages + 1, texts::DISK_FULL},  // it needs 27 pages
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        harness::SmallFileSystem small(c.pages * page);
        if (!small.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
        harness::write_file(small / "a.txt", old_text);
        ASSERT_EQ(::link((small / "a.txt").c_str(), (small / "second").c_str()), 0);
        RunResult r = harness::run({"/D", "a.txt"}, harness::in_dirs(small.path(), tmp.path()));
        EXPECT_EQ(r.out, "a.txt\n");
        EXPECT_EQ(harness::hex(r.err),
                  harness::hex(texts::BANNER + texts::COPY_FAILED + texts::about("a.txt", c.why)));
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_TRUE(harness::read_file(small / "a.txt") == old_text);
        EXPECT_EQ(harness::list_directory(small.path()), (Names{"a.txt", "second"}));
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    }
}

// What a kill leaves of a file rewritten in place: the file wholly old or wholly new, or its old
// text whole in the backup beside it; with a backup, a later run stops before the file,
// naming the backup, and touches neither. The number of backups found.
int expect_old_new_or_stopped(const std::string& dir, const std::string& name,
                              const std::string& second, const std::string& old_text,
                              const std::string& new_text, const std::string& tmpdir) {
    std::string now = harness::read_file(dir + "/" + name);
    EXPECT_TRUE(harness::read_file(second) == now) << name << ": one file, two names";
    std::string backup = backup_of(dir, name);
    if (!harness::exists(backup)) {
        EXPECT_TRUE(now == old_text || now == new_text)
            << name << " has " << now.size() << " bytes and no backup";
        return 0;
    }
    EXPECT_TRUE(harness::read_file(backup) == old_text) << "the backup is whole";
    RunResult later = harness::run({"/U", name}, harness::in_dirs(dir, tmpdir));
    EXPECT_EQ(harness::hex(later.err),
              harness::hex(texts::BANNER + texts::about(backup, texts::BACKUP_FOUND)));
    EXPECT_EQ(later.exit_status, 2);
    EXPECT_TRUE(harness::read_file(dir + "/" + name) == now) << "not touched";
    EXPECT_TRUE(harness::read_file(backup) == old_text);
    return 1;
}

// SIGKILL just before each step of a rewrite in place that makes the text shorter (/U turns
// CR LF into LF), so that a file cut off before its end would hold the new text and then the
// old one's tail.
TEST_F(RewriteInPlace, KilledAtEachStepTheFileIsOldNewOrStoppedWithItsBackup) {
    const std::string old_text = sjis_lines(9000);
    const std::string new_text = [] {
        std::string text;
        for (int i = 0; i < 9000; ++i) text += "\xa4\xa2\xa4\xa4\xa4\xa6 line\n";
        return text;
    }();
    struct Step {
        const char* before;
        int call;
        int nth;
    } steps[] = {
        {"flushing its record", SYS_fsync, 1},
        {"copying the old text into the backup", SYS_copy_file_range, 1},
        {"flushing the backup", SYS_fsync, 2},
        {"naming the backup", SYS_linkat, 1},
        {"flushing it once named", SYS_fsync, 3},
        {"flushing its name", SYS_fsync, 4},
        {"writing the new text", SYS_copy_file_range, 2},
        {"cutting the file", SYS_ftruncate, 1},
        {"flushing the file", SYS_fsync, 5},
        {"removing the backup", SYS_unlinkat, 1},
    };
    int backups = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.before);
        harness::write_file(dir / "a.txt", old_text);
        ASSERT_EQ(::link((dir / "a.txt").c_str(), (elsewhere / "second").c_str()), 0);
        int seen = 0;
        harness::FaultedRun r =
            harness::run_faulted({"/U", "a.txt"}, harness::in_dirs(dir.path(), tmp.path()),
                                 {step.call}, [&](const __ptrace_syscall_info&, pid_t) {
                                     return ++seen == step.nth ? harness::KILL_NOW : 0;
                                 });
        ASSERT_TRUE(r.traced);
        ASSERT_EQ(r.injected, 1) << "the step was never reached";
        backups += expect_old_new_or_stopped(dir.path(), "a.txt", elsewhere / "second", old_text,
                                             new_text, tmp.path());
        for (const std::string& name : harness::list_directory(dir.path())) {
            bool ours = name == "a.txt" || name == ".a.txt.kotobane-backup";
            EXPECT_TRUE(ours) << "left behind: " << name;
            ::unlink((dir / name).c_str());
        }
        ::unlink((elsewhere / "second").c_str());
        for (const std::string& name : harness::list_directory(tmp.path())) {
            ::unlink((tmp / name).c_str());  // the temporary file: a kill leaves it
        }
    }
    EXPECT_GE(backups, 5) << "the kills between the naming and the removal find a backup";
}

// SIGKILL, which nothing can catch, at random moments of a run over files that are rewritten
// in place. Every file is then wholly old or wholly new, or its old text is whole in the
// backup beside it (at most one file, the one under way); a later run stops before a file with
// a backup, naming it, and touches neither.
TEST_F(RewriteInPlace, KilledAtAnyMomentEveryFileIsOldNewOrStoppedWithItsBackup) {
    constexpr int FILES = 8;
    const std::string old_text = euc_lines(300000);  // 3.3 MB each
    const std::string new_text = sjis_lines(300000);
    auto name = [](int i) { return std::to_string(i) + ".txt"; };
    auto prepare = [&] {
        for (const std::string& entry : harness::list_directory(dir.path())) {
            ::unlink((dir / entry).c_str());
        }
        for (const std::string& entry : harness::list_directory(elsewhere.path())) {
            ::unlink((elsewhere / entry).c_str());
        }
        for (const std::string& entry : harness::list_directory(tmp.path())) {
            ::unlink((tmp / entry).c_str());
        }
        for (int i = 0; i < FILES; ++i) {
            harness::write_file(dir / name(i), old_text);
            ASSERT_EQ(::link((dir / name(i)).c_str(), (elsewhere / name(i)).c_str()), 0);
        }
    };
    // How long a whole run takes here, to spread the kills over it.
    prepare();
    long began = harness::now_ms();
    RunResult whole = harness::run({"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    long duration = harness::now_ms() - began;
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    ASSERT_TRUE(harness::read_file(dir / name(0)) == new_text);

    std::mt19937 random(2024);
    int stopped_with_backup = 0, cut_short = 0;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        prepare();
        harness::Child child({"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()));
        ::usleep(static_cast<useconds_t>(random() % (duration * 1000 + 1)));
        child.send_signal(SIGKILL);
        RunResult r = child.wait();
        if (r.term_signal == SIGKILL) ++cut_short;
        int backups = 0;
        for (int i = 0; i < FILES; ++i) {
            std::string now = harness::read_file(dir / name(i));
            EXPECT_TRUE(harness::read_file(elsewhere / name(i)) == now) << name(i);
            std::string backup = backup_of(dir.path(), name(i));
            if (!harness::exists(backup)) {
                EXPECT_TRUE(now == old_text || now == new_text)
                    << name(i) << " has " << now.size() << " bytes and no backup";
                continue;
            }
            ++backups;
            EXPECT_TRUE(harness::read_file(backup) == old_text) << "the backup is whole";
            RunResult later =
                harness::run({"/D", name(i)}, harness::in_dirs(dir.path(), tmp.path()));
            EXPECT_EQ(harness::hex(later.err),
                      harness::hex(texts::BANNER + texts::about(backup, texts::BACKUP_FOUND)));
            EXPECT_EQ(later.exit_status, 2);
            EXPECT_TRUE(harness::read_file(dir / name(i)) == now) << "not touched";
            EXPECT_TRUE(harness::read_file(backup) == old_text);
        }
        EXPECT_LE(backups, 1);
        if (backups > 0) ++stopped_with_backup;
        for (const std::string& entry : harness::list_directory(dir.path())) {
            bool ours = entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".txt") == 0;
            bool backup =
                entry.rfind(".", 0) == 0 && entry.find(".kotobane-backup") != std::string::npos;
            EXPECT_TRUE(ours || backup) << "left behind: " << entry;
        }
    }
    EXPECT_GT(cut_short, 0) << "no kill came during a run";
    std::printf("%d of 16 rounds killed during a run, %d with a backup\n", cut_short,
                stopped_with_backup);
}

}  // namespace
