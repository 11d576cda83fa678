// A disk that fails its flushes, as a faulty machine would: every flush of a batch failed in
// turn by a tracer (an I/O error, no room), and a real device whose backing store runs out of
// room. A flush that fails is that file's failure: never tried again, the file keeps its old
// text, a line names it and says which failure it was, and the run ends with status 2; the
// files before it are converted, the file and those after it keep their old text, and nothing
// of ours stays in any directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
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
    return "f" + std::to_string(10 + i) + ".txt";
}

// The files of a batch, old and converted, written into `dir`; the converted ones made by a run
// over a copy elsewhere.
struct Batch {
    std::vector<std::string> old_text, new_text;
    Names names;

    Batch(int files, int large, const std::string& tmpdir) {
        harness::TempDir reference;
        for (int i = 0; i < files; ++i) {
            old_text.push_back(
                samples::euc_lines(i == large ? (1200u << 10) : 9000 + 131 * i, 40 + i));
            names.push_back(name_of(i));
            harness::write_file(reference / name_of(i), old_text.back());
        }
        RunResult made = harness::run({"/D", "*.txt"}, harness::in_dirs(reference.path(), tmpdir));
        EXPECT_EQ(made.exit_status, 0);
        for (int i = 0; i < files; ++i)
            new_text.push_back(harness::read_file(reference / names[i]));
    }

    void write(const std::string& dir) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            harness::write_file(dir + "/" + names[i], old_text[i]);
        }
    }

    // What a run must have left, by what it said. A file whose flush or exchange failed keeps
    // its old text, with its lines (COPY_FAILED, then why, when the system said); a file whose
    // directory could not be flushed after its exchange holds its new text (or, after a crash,
    // either), its old text (or the other) beside it in the backup that its lines name. Every
    // file before the first that failed is converted, every later one that was not said of is
    // old, and the status is 2 when any failed. A device that fails may keep files of ours that
    // could not be removed: their lines go into `named`. `crashed`: the device was taken as a
    // power cut leaves it. The index of the first file that failed, or the count.
    std::size_t expect_as_said(const std::string& dir, const std::string& out, std::string err,
                               int exit_status, bool crashed,
                               std::vector<std::string>* named = nullptr) const {
        EXPECT_EQ(err.rfind(texts::BANNER, 0), 0u);
        err.erase(0, texts::BANNER.size());
        std::vector<std::string> lines;
        for (std::size_t at = 0, next; at < err.size(); at = next + 1) {
            next = err.find('\n', at);
            if (next == std::string::npos) next = err.size();
            lines.push_back(err.substr(at, next - at + 1));
        }
        auto about_of = [](const std::string& line, const std::string& text) {
            std::string tail = ": " + text + "\n";
            bool is = line.size() > tail.size() &&
                      line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
            return is ? line.substr(0, line.size() - tail.size()) : std::string();
        };
        std::string failed;               // the file that kept its old text
        std::vector<std::size_t> unsure;  // the files whose new name may not be on disk
        std::vector<std::string> kept;    // and where their old text is
        bool copy_failed = false;
        for (const std::string& line : lines) {
            std::string who;
            if (line == texts::COPY_FAILED) {
                copy_failed = true;
            } else if (!(who = about_of(line, texts::LEFT_BEHIND)).empty()) {
                if (named != nullptr) named->push_back(who);
                EXPECT_NE(named, nullptr) << "left behind: " << who;
            } else if (!(who = about_of(line, texts::NEW_NAME_UNSURE)).empty()) {
                auto it = std::find(names.begin(), names.end(), who);
                EXPECT_NE(it, names.end()) << line;
                if (it != names.end())
                    unsure.push_back(static_cast<std::size_t>(it - names.begin()));
            } else if (!(who = about_of(line, texts::BACKUP_KEPT)).empty()) {
                kept.push_back(who);
            } else if (!(who = about_of(line, texts::DISK_FAILED)).empty() ||
                       !(who = about_of(line, texts::DISK_FULL)).empty()) {
                EXPECT_TRUE(copy_failed && failed.empty()) << line;
                failed = who;
            } else {
                ADD_FAILURE() << "a line that says nothing known: " << harness::hex(line);
            }
        }
        EXPECT_EQ(unsure.size(), kept.size());
        // A copy that failed with no more said (a file system gone read-only): the last name
        // listed before the files said of with their backups.
        std::string listed_last;
        for (std::size_t at = 0, next; at < out.size(); at = next + 1) {
            next = out.find('\n', at);
            std::string name = out.substr(at, next - at);
            auto it = std::find(names.begin(), names.end(), name);
            bool later_unsure =
                it != names.end() &&
                std::find(unsure.begin(), unsure.end(),
                          static_cast<std::size_t>(it - names.begin())) != unsure.end();
            if (!later_unsure) listed_last = name;
        }
        if (copy_failed && failed.empty()) failed = listed_last;
        std::size_t first = names.size();
        if (!failed.empty()) {
            first = static_cast<std::size_t>(std::find(names.begin(), names.end(), failed) -
                                             names.begin());
        }
        for (std::size_t k : unsure) first = std::min(first, k);
        std::string listed;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string now = harness::read_file(dir + "/" + names[i]);
            bool is_old = now == old_text[i], is_new = now == new_text[i];
            EXPECT_TRUE(is_old || is_new) << names[i] << " holds something else";
            std::size_t u = static_cast<std::size_t>(std::find(unsure.begin(), unsure.end(), i) -
                                                     unsure.begin());
            if (u < unsure.size()) {
                listed += names[i] + "\n";
                std::string other = harness::read_file(kept[u]);
                if (crashed) {
                    EXPECT_TRUE((is_new && other == old_text[i]) ||
                                (is_old && other == new_text[i]))
                        << names[i] << " and " << kept[u];
                } else {
                    EXPECT_TRUE(is_new && other == old_text[i]) << names[i] << ", " << kept[u];
                }
                if (named != nullptr) named->push_back(kept[u]);
            } else if (i < first) {
                listed += names[i] + "\n";
                EXPECT_TRUE(is_new) << names[i] << " before the failure";
            } else {
                if (i == first) listed += names[i] + "\n";
                EXPECT_TRUE(is_old) << names[i] << " at or after the failure";
            }
        }
        EXPECT_EQ(out, listed);
        EXPECT_EQ(exit_status, first < names.size() ? 2 : 0);
        return first;
    }
};

// A string in the traced command's memory.
std::string string_at(pid_t pid, unsigned long long address) {
    char buffer[4096] = {};
    iovec local = {buffer, sizeof buffer - 1};
    iovec remote = {reinterpret_cast<void*>(address), sizeof buffer - 1};
    if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) < 0) return "";
    return buffer;
}

// The path that a descriptor of the traced command leads to, while the command is stopped.
std::string path_of(pid_t pid, unsigned long long fd) {
    char target[4096];
    std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

// Whether a traced call is a flush: fsync, fdatasync, syncfs, or sync_file_range that waits
// for the write-back (one that only starts it is not).
bool is_flush(const __ptrace_syscall_info& info) {
    long call = static_cast<long>(info.seccomp.nr);
    if (call == SYS_sync_file_range)
        return (info.seccomp.args[3] & SYNC_FILE_RANGE_WAIT_AFTER) != 0;
    return call == SYS_fsync || call == SYS_fdatasync || call == SYS_syncfs;
}

// Every flush of a batch of small files (flushed together in groups: one flush of their file
// system, then each file's own write-back) and one large one (flushed alone), each file's and
// each directory's, fails in turn with an I/O error and with no room left: the run stops at the
// file whose flush failed (a directory's: every file of its group is said of, its old text kept
// beside it) with its lines, and no flush is ever made again on what failed. A failed flush of
// the whole file system names no file: each file is then flushed by itself, and the run goes on.
TEST(FailedFlushes, AtEveryPositionOfABatch) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the tracer sets x86-64 registers";
#endif
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "runs under an emulator";
    harness::TempDir tmp;
    const Batch batch(10, 5, tmp.path());
    const std::vector<int> FLUSHES = {SYS_fsync, SYS_fdatasync, SYS_syncfs, SYS_sync_file_range};
    // How many flushes a run makes when none fails.
    int flushes = 0;
    {
        harness::TempDir dir;
        batch.write(dir.path());
        harness::FaultedRun clean =
            harness::run_faulted({"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()), FLUSHES,
                                 [&](const __ptrace_syscall_info& info, pid_t) {
                                     flushes += is_flush(info) ? 1 : 0;
                                     return 0;
                                 });
        ASSERT_TRUE(clean.traced);
        ASSERT_EQ(clean.exit_status, 0) << clean.err;
        ASSERT_GE(flushes, 12) << "a flush for each file, and for each group's directory";
    }
    int stops[2] = {0, 0};
    int whole_file_systems = 0;
    for (int error : {EIO, ENOSPC}) {
        for (int nth = 1; nth <= flushes; ++nth) {
            SCOPED_TRACE((error == EIO ? "EIO at flush " : "ENOSPC at flush ") +
                         std::to_string(nth));
            harness::TempDir dir;
            batch.write(dir.path());
            int seen = 0;
            std::string failed_on;
            bool file_system = false;
            int again = 0;
            harness::FaultedRun r = harness::run_faulted(
                {"/D", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()), FLUSHES,
                [&](const __ptrace_syscall_info& info, pid_t pid) {
                    if (!is_flush(info)) return 0;
                    std::string path = path_of(pid, info.seccomp.args[0]);
                    if (++seen == nth) {
                        failed_on = path;
                        file_system = static_cast<long>(info.seccomp.nr) == SYS_syncfs;
                        return error;
                    }
                    if (!failed_on.empty() && path == failed_on && !file_system) ++again;
                    return 0;
                });
            ASSERT_TRUE(r.traced);
            ASSERT_EQ(r.injected, 1);
            EXPECT_EQ(again, 0) << "flushed again: " << failed_on;
            std::size_t at = batch.expect_as_said(dir.path(), r.out, r.err, r.exit_status, false);
            if (file_system) {
                EXPECT_EQ(at, batch.names.size()) << "each file flushed by itself is whole";
                ++whole_file_systems;
            } else {
                const std::string& why = error == EIO ? texts::DISK_FAILED : texts::DISK_FULL;
                bool said_why = r.err.find(why) != std::string::npos ||
                                r.err.find(texts::NEW_NAME_UNSURE) != std::string::npos;
                EXPECT_TRUE(said_why) << "which failure it was";
                EXPECT_LT(at, batch.names.size()) << "a failed flush went by unseen";
                ++stops[error == EIO ? 0 : 1];
            }
            Names there = batch.names;
            for (const std::string& entry : harness::list_directory(dir.path())) {
                if (std::find(there.begin(), there.end(), entry) == there.end()) {
                    EXPECT_NE(r.err.find(dir / entry + ": " + texts::BACKUP_KEPT),
                              std::string::npos)
                        << "left and not named: " << entry;
                }
            }
            EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
        }
    }
    EXPECT_EQ(stops[0] + stops[1] + whole_file_systems, 2 * flushes);
    EXPECT_GE(whole_file_systems, 2) << "the groups' flushes of the whole file system";
}

// The steps of every replacement by a new file, in a batch of small files (put in place in
// groups) and a large one (alone), as the system sees them from every thread: the new file gets
// its mode, owner, attributes and times, then is flushed (under the name beside the target
// that it is exchanged from), then exchanged; its directory is flushed after the exchange and
// before the old file's name goes.
TEST(FailedFlushes, TheStepsOfEveryReplacementComeInTheirOrder) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the tracer sets x86-64 registers";
#endif
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "runs under an emulator";
    harness::TempDir tmp, dir;
    const Batch batch(10, 5, tmp.path());
    batch.write(dir.path());
    struct Step {
        long call;
        std::string path;   // the descriptor's path, or the directory and the name
        std::string other;  // an exchange's other name
        ino_t file = 0;     // the file that the descriptor or the name leads to
    };
    auto file_of = [](const std::string& path) {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    std::vector<Step> steps;
    harness::FaultedRun r = harness::run_faulted(
        {"/D", "--keep-date", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()),
        {SYS_fsync, SYS_fdatasync, SYS_syncfs, SYS_sync_file_range, SYS_renameat2, SYS_unlinkat,
         SYS_fchmod, SYS_fchown, SYS_fsetxattr, SYS_utimensat},
        [&](const __ptrace_syscall_info& info, pid_t pid) {
            const auto* args = info.seccomp.args;
            Step step{static_cast<long>(info.seccomp.nr), "", "", 0};
            if (step.call == SYS_renameat2) {
                step.path = path_of(pid, args[0]) + "/" + string_at(pid, args[1]);
                step.other = path_of(pid, args[2]) + "/" + string_at(pid, args[3]);
                if ((args[4] & RENAME_EXCHANGE) == 0) return 0;
                step.file = file_of(step.path);
            } else if (step.call == SYS_unlinkat) {
                step.path = path_of(pid, args[0]) + "/" + string_at(pid, args[1]);
            } else if (step.call == SYS_sync_file_range &&
                       (args[3] & SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
                return 0;  // only begins the write-back
            } else {
                step.path = path_of(pid, args[0]);
                step.file =
                    file_of("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(args[0]));
            }
            steps.push_back(step);
            return 0;
        });
    ASSERT_TRUE(r.traced);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (std::size_t i = 0; i < batch.names.size(); ++i) {
        EXPECT_TRUE(harness::read_file(dir / batch.names[i]) == batch.new_text[i]);
    }
    int exchanges = 0;
    for (std::size_t e = 0; e < steps.size(); ++e) {
        if (steps[e].call != SYS_renameat2) continue;
        ++exchanges;
        const std::string& beside = steps[e].path;  // the new file's name beside the target
        SCOPED_TRACE(beside + " for " + steps[e].other);
        // Its flush before the exchange (its own, or its file system's with its own write-back
        // asked after), and nothing given to it after that.
        std::size_t flush = steps.size();
        for (std::size_t f = 0; f < e; ++f) {
            if (steps[f].call == SYS_fsync && steps[f].file == steps[e].file) flush = f;
            if (steps[f].call == SYS_sync_file_range && steps[f].file == steps[e].file) {
                for (std::size_t g = f; g-- > 0;) {
                    if (steps[g].call == SYS_syncfs) {
                        flush = g;
                        break;
                    }
                }
            }
        }
        ASSERT_LT(flush, e) << "exchanged before its flush";
        for (std::size_t g = flush + 1; g < e; ++g) {
            bool given = steps[g].call != SYS_fsync && steps[g].call != SYS_unlinkat &&
                         steps[g].call != SYS_renameat2 && steps[g].call != SYS_syncfs &&
                         steps[g].call != SYS_sync_file_range && steps[g].file == steps[e].file;
            EXPECT_FALSE(given) << "given something after its flush: call " << steps[g].call;
        }
        int given_before = 0;
        for (std::size_t g = 0; g < flush; ++g) {
            if (steps[g].call == SYS_fchmod && steps[g].file == steps[e].file) ++given_before;
        }
        EXPECT_GE(given_before, 1) << "its mode was never given before its flush";
        // The directory flushed after the exchange, before the old file's name goes.
        std::string directory = beside.substr(0, beside.rfind('/'));
        std::size_t removal = steps.size(), dir_flush = steps.size();
        for (std::size_t u = e + 1; u < steps.size(); ++u) {
            if (steps[u].call == SYS_fsync && steps[u].path == directory && dir_flush > u) {
                dir_flush = u;
            }
            if (steps[u].call == SYS_unlinkat && steps[u].path == beside) {
                removal = u;
                break;
            }
        }
        ASSERT_LT(removal, steps.size()) << "the old file's name never went";
        EXPECT_LT(dir_flush, removal) << "the old file went before its directory was flushed";
    }
    EXPECT_EQ(exchanges, static_cast<int>(batch.names.size()));
}

// A real device that fails: an ext4 file system on a loop device whose image lies on a small
// tmpfs, which runs out of room while the batch writes the new files. Whatever the run says
// of each file is what the device holds once it has room again, the file system repaired and
// mounted afresh: a run that ends with status 0 converted every file; one that names a file
// converted every file before it and left it and every file after it whole and old. The files
// of ours that the failing device kept the run from removing are named.
TEST(FailingDisk, ABackingStoreThatRunsOutOfRoom) {
    std::string missing = harness::loop_devices_missing();
    if (!missing.empty()) GTEST_SKIP() << "NO LOOP DEVICES HERE (" << missing << "): not tested";
    harness::TempDir tmp;
    const Batch batch(20, -1, tmp.path());
    int failed = 0, whole = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        harness::SmallFileSystem backing(48 << 20);
        ASSERT_TRUE(backing.mounted());
        std::string image = backing / "disk.img";
        std::size_t at = 0;
        {
            harness::LoopFileSystem disk(
                image, 32 << 20, {"mkfs.ext4", "-q", "-F", "-E", "nodiscard"}, "errors=continue");
            ASSERT_TRUE(disk.mounted()) << disk.why_not();
            ::mkdir((disk / "tmp").c_str(), 0700);
            batch.write(disk.path());
            ::sync();
            // The image's own blocks, and a few more: the batch's new files do not fit.
            struct stat info;
            ASSERT_EQ(::stat(image.c_str(), &info), 0);
            long long room =
                static_cast<long long>(info.st_blocks) * 512 + (48 + 40 * round) * 1024;
            RunResult grown = harness::run_program(
                {"mount", "-o", "remount,size=" + std::to_string(room), backing.path()});
            ASSERT_EQ(grown.exit_status, 0) << grown.err;
            RunResult r =
                harness::run({"/D", "*.txt"}, harness::in_dirs(disk.path(), disk / "tmp"));
            disk.unmount();
            harness::run_program(
                {"mount", "-o", "remount,size=" + std::to_string(48 << 20), backing.path()});
            harness::run_program({"e2fsck", "-fy", image});
            harness::MountedImage after(image, "rw");
            ASSERT_TRUE(after.mounted());
            // Once the device has failed a write, the file system may go read-only: the next
            // file's exchange fails with no more to say than that the copy failed. What the run
            // names in the mounted file system is looked at where the image is mounted now.
            std::string err = r.err;
            for (std::size_t at_name; (at_name = err.find(disk.path())) != std::string::npos;) {
                err.replace(at_name, disk.path().size(), after.path());
            }
            std::vector<std::string> named;
            at = batch.expect_as_said(after.path(), r.out, err, r.exit_status, true, &named);
            // A name of ours that the device kept although the run removed it (as a power cut
            // may keep one) is named by the next run, with every other file of ours left there,
            // as that run converts the first file again.
            std::string left;
            bool unnamed = false;
            for (const std::string& name : harness::list_directory(after.path())) {
                bool known =
                    name == "lost+found" || name == "tmp" ||
                    std::find(batch.names.begin(), batch.names.end(), name) != batch.names.end();
                bool said = std::find(named.begin(), named.end(), after / name) != named.end();
                if (known) continue;
                EXPECT_EQ(name.rfind(".ktb", 0), 0u) << "left behind: " << name;
                left += texts::about(after / name, texts::LEFT_BY_EARLIER_RUN);
                unnamed = unnamed || !said;
            }
            if (unnamed) {
                RunResult next = harness::run({"/D", "--quiet", batch.names[0]},
                                              harness::in_dirs(after.path(), after / "tmp"));
                EXPECT_EQ(harness::sorted_lines(next.err), harness::sorted_lines(left));
            }
        }
        (at < batch.names.size() ? failed : whole) += 1;
    }
    EXPECT_GT(failed, 0) << "the device never ran out of room";
}

}  // namespace
