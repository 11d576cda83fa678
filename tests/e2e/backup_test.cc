// --backup[=SUFFIX]: the old text of each file converted stays beside it as NAME~ (or NAME and
// the suffix), with the file's owner, mode and times, made whole and flushed before the file is
// replaced; a name that is taken is never written over, and its file is left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faults.h"
#include "files_fixture.h"
#include "harness.h"
#include "iconv_oracle.h"
#include "samples.h"
#include "texts.h"

namespace {

using harness::RunResult;
using samples::EUC;
using samples::SJIS;

// The NUL-terminated string at `address` in the traced process.
std::string string_in(pid_t pid, unsigned long long address) {
    char text[4096] = "";
    iovec local{text, sizeof text - 1};
    iovec remote{reinterpret_cast<void*>(address), sizeof text - 1};
    if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) < 0) return "";
    return text;
}

class Backup : public harness::FilesFixture<> {
  protected:
    struct stat info(const std::string& name) {
        struct stat st {};
        EXPECT_EQ(::lstat((dir / name).c_str(), &st), 0) << name;
        return st;
    }
};

TEST_F(Backup, TheOldTextStaysBesideWithItsModeAndTimes) {
    put("a.txt", EUC);
    ASSERT_EQ(::chmod((dir / "a.txt").c_str(), 0640), 0);
    struct timespec times[2] = {{1000000000, 5}, {1100000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.txt").c_str(), times, 0), 0);
    RunResult r = run({"/D", "--backup", "a.txt"});
    EXPECT_EQ(r.out, "a.txt\n");
    EXPECT_EQ(r.err, texts::BANNER);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(file("a.txt~"), EUC);
    struct stat kept = info("a.txt~");
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    EXPECT_EQ(kept.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(kept.st_mtim.tv_nsec, 7);
    EXPECT_EQ(kept.st_uid, info("a.txt").st_uid);
    EXPECT_EQ(kept.st_nlink, 1u);
    EXPECT_NE(kept.st_ino, info("a.txt").st_ino);
    EXPECT_EQ(harness::list_directory(dir.path()), (std::vector<std::string>{"a.txt", "a.txt~"}));
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// Another user's file keeps its owner and group in its backup too, where the run may give them
// (as root).
TEST_F(Backup, AnotherUsersFileKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file another owner";
    put("a.txt", EUC);
    ASSERT_EQ(::chown((dir / "a.txt").c_str(), 4321, 4322), 0);
    RunResult r = run({"/D", "--backup=.orig", "a.txt"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(file("a.txt.orig"), EUC);
    EXPECT_EQ(info("a.txt.orig").st_uid, 4321u);
    EXPECT_EQ(info("a.txt.orig").st_gid, 4322u);
    EXPECT_EQ(file("a.txt"), SJIS);
}

// A taken name is never written over, whatever is there (a file, a link that leads nowhere):
// its file is left as it is, with a line, and the run stops with status 2.
TEST_F(Backup, ATakenNameIsNeverWrittenOver) {
    for (const char* kind : {"file", "dangling link"}) {
        SCOPED_TRACE(kind);
        put("a.txt", EUC);
        harness::delete_file(dir / "a.txt~");
        if (std::string(kind) == "file") {
            put("a.txt~", "mine\n");
        } else {
            ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "a.txt~").c_str()), 0);
        }
        put("b.txt", EUC);
        RunResult r = run({"/D", "--backup", "a.txt", "b.txt"});
        EXPECT_EQ(r.out, "a.txt\n");
        EXPECT_EQ(harness::hex(r.err),
                  harness::hex(texts::BANNER + texts::shift_jis_of(texts::utf8::backup_in_the_way(
                                                   dir / "a.txt~"))));
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(file("a.txt"), EUC);
        EXPECT_EQ(file("b.txt"), EUC) << "the files after it are not touched";
        if (std::string(kind) == "file") {
            EXPECT_EQ(file("a.txt~"), "mine\n");
        } else {
            EXPECT_TRUE(S_ISLNK(info("a.txt~").st_mode));
        }
        EXPECT_FALSE(harness::exists(dir / "nowhere"));
        harness::delete_file(dir / "a.txt~");
    }
    // In English: the line names the backup's path.
    put("c.txt", EUC);
    put("c.txt~", "mine\n");
    harness::RunOptions options = harness::in_dirs(dir.path(), tmp.path());
    options.env = {{"LANG", "C"}};
    RunResult r = harness::run({"-q", "/D", "--backup", "c.txt"}, options);
    EXPECT_EQ(r.err, texts::english::backup_in_the_way(dir / "c.txt~"));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// Only a file that is replaced is kept: one left for what it holds, or one in the target
// already, makes no backup; every file of a batch converted ahead gets its own.
TEST_F(Backup, OnlyTheFilesReplacedAreKept) {
    put("ascii.text", "plain\n");
    put("left.txt", "\xa4\xa2\xff\n");
    for (int i = 0; i < 20; ++i) put("f" + std::to_string(i) + ".txt", EUC);
    RunResult r = run({"-q", "/D", "--strict", "--backup", "*.txt"});
    EXPECT_EQ(r.exit_status, 4) << r.err;
    for (int i = 0; i < 20; ++i) {
        std::string name = "f" + std::to_string(i) + ".txt";
        EXPECT_EQ(file(name), SJIS) << name;
        EXPECT_EQ(file(name + "~"), EUC) << name;
    }
    EXPECT_FALSE(harness::exists(dir / "left.txt~"));
    EXPECT_EQ(file("left.txt"), "\xa4\xa2\xff\n");
    RunResult recognised = run({"-q", "--to=utf-8", "--backup", "ascii.text"});
    EXPECT_EQ(recognised.exit_status, 0);
    EXPECT_FALSE(harness::exists(dir / "ascii.text~")) << "nothing replaced it";
}

// The backup is whole and flushed, with its name and its directory, before the file is
// exchanged with its new text: the run's main thread makes these calls in this order.
TEST_F(Backup, MadeAndFlushedBeforeTheSwap) {
    put("a.txt", EUC);
    std::vector<std::string> calls;
    harness::FaultedRun r = harness::run_faulted(
        {"/D", "--backup", "a.txt"}, harness::in_dirs(dir.path(), tmp.path()),
        {SYS_fsync, SYS_fdatasync, SYS_linkat, SYS_renameat2},
        [&](const __ptrace_syscall_info& call, pid_t pid) {
            long number = static_cast<long>(call.entry.nr);
            if (number == SYS_linkat || number == SYS_renameat2) {
                // Where a name goes: linkat's fourth argument, renameat2's too.
                std::string last = string_in(pid, call.entry.args[3]);
                last = last.substr(last.rfind('/') + 1);
                calls.push_back((number == SYS_linkat ? "name " : "rename ") + last);
                if (number == SYS_renameat2 && harness::exists(dir / "a.txt~")) {
                    EXPECT_EQ(file("a.txt~"), EUC) << "whole before the swap";
                }
            } else {
                char link[64];
                std::snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(pid),
                              static_cast<unsigned long long>(call.entry.args[0]));
                char target[4096] = "";
                ssize_t n = ::readlink(link, target, sizeof target - 1);
                std::string path = n > 0 ? std::string(target, n) : "";
                calls.push_back(path == dir.path() ? "flush directory" : "flush " + path);
            }
            return 0;
        });
    if (!r.traced) GTEST_SKIP() << "the tracer cannot run here";
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(file("a.txt~"), EUC);
    EXPECT_EQ(file("a.txt"), SJIS);
    // The backup's own flush, its naming, then its directory's flush, all before any rename.
    auto at = [&](const std::string& what) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].find(what) != std::string::npos) return static_cast<long>(i);
        }
        return -1L;
    };
    // Named by linkat, or renamed into its name where the file system makes no nameless files.
    long named = at("name a.txt~");
    if (named < 0) named = at("rename a.txt~");
    ASSERT_GE(named, 0) << ::testing::PrintToString(calls);
    long flushed_before = -1, directory_after = -1, swapped = -1;
    for (long i = 0; i < named; ++i) {
        const std::string& c = calls[i];
        bool beside = c.rfind("flush " + dir.path() + "/", 0) == 0;
        if (beside &&
            (c.find("(deleted)") != std::string::npos || c.find("/.ktb") != std::string::npos)) {
            flushed_before = i;
        }
    }
    for (long i = named + 1; i < static_cast<long>(calls.size()); ++i) {
        if (directory_after < 0 && calls[i] == "flush directory") directory_after = i;
        if (swapped < 0 && calls[i].rfind("rename ", 0) == 0) swapped = i;
    }
    EXPECT_GE(flushed_before, 0) << ::testing::PrintToString(calls);
    EXPECT_GT(directory_after, named) << ::testing::PrintToString(calls);
    if (swapped >= 0) {
        EXPECT_LT(directory_after, swapped) << ::testing::PrintToString(calls);
    }
}

}  // namespace
