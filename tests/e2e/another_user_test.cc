// The command as another local user would attack it: things planted under the names of the
// files it makes, and a file's name changed while it is being converted. Each case ends with
// the files byte for byte and what is left in the directories. The runs are root's and the
// attacker is an unprivileged user, so these tests need root.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "iconv_oracle.h"
#include "samples.h"
#include "terminal.h"
#include "texts.h"
#include "traced.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

using samples::EUC;
using samples::SJIS;
using texts::PROMPT;
using traced::Moment;
using traced::run_traced;
using traced::Then;
using traced::TracedResult;
const std::string SECRET = "root's own, mode 0600\n";
constexpr uid_t ATTACKER = 65534;

// Waits for a child of the test, killing it once `bound_ms` have passed: its status, or -1.
int reap_within(pid_t pid, long bound_ms) {
    long deadline = harness::now_ms() + bound_ms;
    int status = 0;
    for (;;) {
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return status;
        if (got < 0 && errno != EINTR) return -1;
        if (harness::now_ms() > deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        ::usleep(200);
    }
}

// Runs `act` in a child process as the attacker, with no privilege left; true when every step
// of it succeeded within a few seconds.
bool as_attacker(const std::function<bool()>& act) {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(ATTACKER) != 0 || ::setuid(ATTACKER) != 0) {
            ::_exit(2);
        }
        ::_exit(act() ? 0 : 1);
    }
    int status = reap_within(pid, 20000);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool is_fifo(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

std::string link_target(const std::string& path) {
    char buffer[4096];
    ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? "" : std::string(buffer, static_cast<std::size_t>(length));
}

// What another user can read of each file in `directory`: the contents of those they may
// open, none of the others.
std::string readable_by_attacker(const std::string& directory) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "";
    as_attacker([&] {
        for (const std::string& name : harness::list_directory(directory)) {
            int fd = ::open((directory + "/" + name).c_str(), O_RDONLY | O_NONBLOCK);
            if (fd < 0) continue;
            char buffer[4096];
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0 && ::write(pipe_ends[1], buffer, static_cast<std::size_t>(got)) != got) {
                return false;
            }
            ::close(fd);
        }
        return true;
    });
    ::close(pipe_ends[1]);
    std::string seen = harness::drain(pipe_ends[0], 5000);
    ::close(pipe_ends[0]);
    return seen;
}

class AnotherUser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
        if (harness::command_prefix().size() > 1) GTEST_SKIP() << "runs under an emulator";
        // A shared temporary directory as /tmp is, and a place of the attacker's own.
        ::chmod(tmp.path().c_str(), 01777);
        ::chmod(theirs.path().c_str(), 0777);
        ASSERT_EQ(::chown(theirs.path().c_str(), ATTACKER, ATTACKER), 0);
        harness::write_file(ours / "secret", SECRET);
        ::chmod((ours / "secret").c_str(), 0600);
    }

    harness::TerminalOptions terminal_options() {
        harness::TerminalOptions options;
        options.cwd = dir.path();
        options.unset = {"TMPDIR"};
        options.env = {{"TMPDIR", tmp.path()}};
        options.bound_ms = 20000;
        return options;
    }

    harness::TempDir dir, tmp, theirs, ours;
};

// The temporary files have no name in the shared temporary directory, so there is none to
// plant anything at. The attacker plants things under names like ours there before the run
// (which looks for files that a killed run of root's left); none of them is opened (the system
// sees no open of them) or changed, and both files of an /E run are converted.
TEST_F(AnotherUser, NothingPlantedAtTheTemporaryFilesNameIsOpened) {
    harness::write_file(theirs / "bait", "the attacker's\n");
    ASSERT_EQ(::chown((theirs / "bait").c_str(), ATTACKER, ATTACKER), 0);
    struct Case {
        const char* kind;
        std::function<bool(const std::string&)> plant;
        std::function<void(const std::string&)> check;
    } cases[] = {
        {"FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0666) == 0; },
         [](const std::string& at) { EXPECT_TRUE(is_fifo(at)); }},
        {"symbolic link to root's file",
         [&](const std::string& at) {
             return ::symlink((ours / "secret").c_str(), at.c_str()) == 0;
         },
         [&](const std::string& at) { EXPECT_EQ(link_target(at), ours / "secret"); }},
        {"hard link to the attacker's file",
         [&](const std::string& at) { return ::link((theirs / "bait").c_str(), at.c_str()) == 0; },
         [&](const std::string& at) { EXPECT_EQ(harness::read_file(at), "the attacker's\n"); }},
        {"file of the attacker's",
         [](const std::string& at) {
             int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
             return fd >= 0 && ::write(fd, "planted\n", 8) == 8 && ::close(fd) == 0;
         },
         [](const std::string& at) { EXPECT_EQ(harness::read_file(at), "planted\n"); }},
        {"directory", [](const std::string& at) { return ::mkdir(at.c_str(), 0777) == 0; },
         [](const std::string& at) { EXPECT_TRUE(harness::list_directory(at).empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        harness::write_file(dir / "f1.txt", EUC);
        harness::write_file(dir / "f2.txt", EUC);
        const std::string name = tmp / "ktbAbC123";
        ASSERT_TRUE(as_attacker([&] { return c.plant(name); }));
        int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(notify, 0);
        EXPECT_GE(::inotify_add_watch(notify, name.c_str(), IN_OPEN | IN_DONT_FOLLOW), 0);
        harness::TerminalChild child({"/D", "/E", "f1.txt", "f2.txt"}, terminal_options());
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_for_err(PROMPT));
        EXPECT_EQ(harness::list_directory(tmp.path()), Names{"ktbAbC123"}) << "no name of ours";
        EXPECT_EQ(harness::temp_files_of(child.pid(), tmp.path()).size(), 1u);
        ASSERT_TRUE(child.type("y"));
        ASSERT_TRUE(child.wait_for_err(PROMPT, 2));
        ASSERT_TRUE(child.type("y"));
        harness::TerminalResult r = child.finish();
        ASSERT_TRUE(r.finished);
        char events[4096];
        EXPECT_LE(::read(notify, events, sizeof events), 0) << "what was planted was opened";
        ::close(notify);
        EXPECT_EQ(r.out, "f1.txt\nf2.txt\n");
        EXPECT_EQ(harness::hex(r.err),
                  harness::hex(texts::BANNER + PROMPT + "Y\n" + PROMPT + "Y\n"));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(harness::read_file(dir / "f1.txt"), SJIS);
        EXPECT_EQ(harness::read_file(dir / "f2.txt"), SJIS);
        EXPECT_EQ(harness::read_file(ours / "secret"), SECRET);
        EXPECT_EQ(harness::read_file(theirs / "bait"), "the attacker's\n");
        c.check(name);
        EXPECT_EQ(harness::list_directory(tmp.path()), Names{"ktbAbC123"})
            << "only what was planted";
        ::rmdir(name.c_str());
        ::unlink(name.c_str());
    }
}

// While the prompt waits, the attacker (who may write the directory) moves the listed file
// away and puts a link to root's file under its name. The conversion does not read the file
// that the name leads to now, and nothing is written anywhere.
TEST_F(AnotherUser, ANameChangedAtThePromptIsNotConverted) {
    ::chmod(dir.path().c_str(), 0777);
    harness::write_file(dir / "a.txt", EUC);
    harness::TerminalChild child({"/D", "/E", "a.txt"}, terminal_options());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_err(PROMPT));
    ASSERT_TRUE(as_attacker([&] {
        return ::rename((dir / "a.txt").c_str(), (dir / "a.moved").c_str()) == 0 &&
               ::symlink((ours / "secret").c_str(), (dir / "a.txt").c_str()) == 0;
    }));
    ASSERT_TRUE(child.type("y"));
    harness::TerminalResult r = child.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::BANNER + PROMPT + "Y\n" + texts::FILE_ACCESS));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(harness::read_file(ours / "secret"), SECRET);
    EXPECT_EQ(harness::read_file(dir / "a.moved"), EUC);
    EXPECT_EQ(link_target(dir / "a.txt"), ours / "secret");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"a.moved", "a.txt"}));
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// While a large file converts, the attacker swaps its name for a link to root's file. The copy
// back replaces only the file that was read: by the new file beside it, and in place when the
// file has a second name. It finds another file at the name and stops; nothing changes.
TEST_F(AnotherUser, ANameChangedDuringTheConversionIsNotReplaced) {
    ::chmod(dir.path().c_str(), 0777);
    std::string text;
    for (int i = 0; i < 1 << 20; ++i) text += "\xa4\xa2\xa4\xa4\xa4\xa6 line\n";  // 11 MB
    std::string big;
    while (big.size() < (96u << 20)) big += text;
    for (bool hard_linked : {false, true}) {
        SCOPED_TRACE(hard_linked ? "rewritten in place" : "replaced by a new file");
        harness::write_file(dir / "big.txt", big);
        if (hard_linked) {
            ASSERT_EQ(::link((dir / "big.txt").c_str(), (ours / "second").c_str()), 0);
        }
        harness::Child child({"/D", "big.txt"}, harness::in_dirs(dir.path(), tmp.path()));
        // The conversion is under way once the temporary file has its first bytes.
        long deadline = harness::now_ms() + 20000;
        std::string name;
        for (;;) {
            std::vector<std::string> made = harness::temp_files_of(child.pid(), tmp.path());
            if (made.size() == 1) {
                struct stat info;
                if (::stat(made[0].c_str(), &info) == 0 && info.st_size > 0) {
                    name = made[0];
                    break;
                }
            }
            ASSERT_LT(harness::now_ms(), deadline) << "the conversion never began";
            ::usleep(200);
        }
        ASSERT_TRUE(as_attacker([&] {
            return ::rename((dir / "big.txt").c_str(), (dir / "big.moved").c_str()) == 0 &&
                   ::symlink((ours / "secret").c_str(), (dir / "big.txt").c_str()) == 0;
        }));
        // Each line of 11 bytes comes out as 12, with CR LF.
        struct stat info;
        bool converting = ::stat(name.c_str(), &info) == 0 &&
                          static_cast<std::size_t>(info.st_size) < big.size() / 11 * 12;
        RunResult r = child.wait();
        ASSERT_TRUE(converting) << "the swap came after the conversion; a faster machine needs "
                                   "a larger file";
        EXPECT_EQ(r.out, "big.txt\n");
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + texts::COPY_FAILED));
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(harness::read_file(ours / "secret"), SECRET);
        EXPECT_TRUE(harness::read_file(dir / "big.moved") == big);
        EXPECT_EQ(link_target(dir / "big.txt"), ours / "secret");
        EXPECT_EQ(harness::list_directory(dir.path()), (Names{"big.moved", "big.txt"}));
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
        for (const char* name : {"big.moved", "big.txt"}) ::unlink((dir / name).c_str());
        ::unlink((ours / "second").c_str());
    }
}

// The target's directory is private to root and the file in it readable by all, as in a home
// directory. Whatever the copy back swaps, the old text never appears under a name in the
// shared temporary directory, where another user could open it.
TEST_F(AnotherUser, TheOldTextIsNeverOpenInTheSharedTemporaryDirectory) {
    harness::TempDir home;  // 0700
    harness::write_file(home / "a.txt", EUC);
    ::chmod((home / "a.txt").c_str(), 0644);
    std::string seen;
    TracedResult r = run_traced({"/D", home / "a.txt"}, dir.path(), tmp.path(),
                                [&](Moment moment, pid_t, const std::string&) {
                                    if (moment != Moment::OPEN)
                                        seen += readable_by_attacker(tmp.path());
                                    return Then::GO_ON;
                                });
    ASSERT_TRUE(r.traced);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(harness::hex(seen), "") << "another user read it in the temporary directory";
    EXPECT_EQ(harness::read_file(home / "a.txt"), SJIS);
    EXPECT_EQ(harness::list_directory(home.path()), Names{"a.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// The run is ended (SIGTERM) the moment the new text has taken the file's name, and its main
// thread gets no further than its next change of a mode: the file has its mode all the same.
TEST_F(AnotherUser, TheFileHasItsModeWhenTheRunEndsRightAfterTheSwap) {
    harness::write_file(dir / "a.txt", EUC);
    ::chmod((dir / "a.txt").c_str(), 0644);
    bool swapped = false;
    TracedResult r = run_traced(
        {"/D", "a.txt"}, dir.path(), tmp.path(), [&](Moment moment, pid_t pid, const std::string&) {
            if (moment == Moment::AFTER_EXCHANGE && !swapped) {
                swapped = true;
                ::kill(pid, SIGTERM);
            }
            return moment == Moment::MODE_CHANGE && swapped ? Then::HOLD : Then::GO_ON;
        });
    ASSERT_TRUE(r.traced);
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(r.exit_status == 3 || r.exit_status == 0) << r.exit_status;
    EXPECT_EQ(harness::read_file(dir / "a.txt"), SJIS);
    struct stat info;
    ASSERT_EQ(::stat((dir / "a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(harness::list_directory(dir.path()), Names{"a.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// A temporary directory that others may change (shared, not sticky): the temporary file has no
// name there at any moment, before the exchange or after it, for the attacker to move away or
// to take; the file gets its converted text and the attacker finds nothing of it.
TEST_F(AnotherUser, ATemporaryDirectoryOthersMayChangeNeverLendsTheTargetAFile) {
    ::chmod(tmp.path().c_str(), 0777);
    harness::TempDir home;  // 0700
    harness::write_file(home / "a.txt", EUC);
    ::chmod((home / "a.txt").c_str(), 0644);
    int exchanges = 0;
    std::string named;
    TracedResult r =
        run_traced({"/D", home / "a.txt"}, dir.path(), tmp.path(),
                   [&](Moment moment, pid_t, const std::string&) {
                       if (moment == Moment::BEFORE_EXCHANGE || moment == Moment::AFTER_EXCHANGE) {
                           if (moment == Moment::BEFORE_EXCHANGE) ++exchanges;
                           for (const std::string& entry : harness::list_directory(tmp.path())) {
                               named += entry + "\n";
                           }
                       }
                       return Then::GO_ON;
                   });
    ASSERT_TRUE(r.traced);
    ASSERT_GE(exchanges, 1);
    EXPECT_EQ(named, "") << "named in the temporary directory";
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(harness::read_file(home / "a.txt"), SJIS);
    EXPECT_EQ(harness::list_directory(home.path()), Names{"a.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// The copy back's new file beside the target, in a directory that the attacker may write: just
// before the swap the attacker moves it away and puts a file of theirs at its name. The swap
// takes the attacker's file for the new one and is undone: the file keeps its old text, the
// run stops with its message, and the planted file stays as it is.
TEST_F(AnotherUser, ANewFileSwappedForAnotherIsNotLeftInPlace) {
    harness::SmallFileSystem elsewhere(1 << 20);  // another file system: no rename from there
    if (!elsewhere.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    ::chmod(elsewhere.path().c_str(), 01777);
    ::chmod(dir.path().c_str(), 0777);
    harness::write_file(dir / "a.txt", EUC);
    ::chmod((dir / "a.txt").c_str(), 0644);
    std::string planted;
    TracedResult r = run_traced(
        {"/D", "a.txt"}, dir.path(), elsewhere.path(),
        [&](Moment moment, pid_t, const std::string&) {
            if (moment != Moment::BEFORE_EXCHANGE || !planted.empty()) return Then::GO_ON;
            for (const std::string& entry : harness::list_directory(dir.path())) {
                if (entry.rfind(".ktb", 0) == 0) planted = dir / entry;
            }
            EXPECT_TRUE(as_attacker([&] {
                if (planted.empty() || ::rename(planted.c_str(), (dir / "moved").c_str()) != 0) {
                    return false;
                }
                int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                return fd >= 0 && ::write(fd, "planted\n", 8) == 8 && ::close(fd) == 0;
            }));
            return Then::GO_ON;
        });
    ASSERT_TRUE(r.traced);
    ASSERT_FALSE(planted.empty());
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + texts::COPY_FAILED));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(harness::read_file(dir / "a.txt"), EUC);
    EXPECT_EQ(harness::read_file(planted), "planted\n");
    EXPECT_TRUE(harness::list_directory(elsewhere.path()).empty());
}

// A temporary directory that others may change (shared, not sticky): the command never opens
// anything there by a name, to write the converted text or to read it for the copy back, which
// another user could have swapped for a file of theirs. It only makes its unnamed files in the
// directory itself.
TEST_F(AnotherUser, AFileSwappedInAsTheTemporaryFileIsOpenedIsNeverOpened) {
    ::chmod(tmp.path().c_str(), 0777);
    harness::write_file(dir / "a.txt", EUC);
    std::string opened;
    int makes = 0;
    TracedResult r = run_traced({"/D", "a.txt"}, dir.path(), tmp.path(),
                                [&](Moment moment, pid_t, const std::string& path) {
                                    if (moment != Moment::OPEN) return Then::GO_ON;
                                    if (path == tmp.path() || path == tmp.path() + "/") {
                                        ++makes;
                                    } else if (path.rfind(tmp.path(), 0) == 0) {
                                        opened += path + "\n";
                                    }
                                    return Then::GO_ON;
                                });
    ASSERT_TRUE(r.traced);
    EXPECT_GE(makes, 1) << "the temporary file is made in the directory";
    EXPECT_EQ(opened, "") << "opened by a name in the temporary directory";
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(harness::read_file(dir / "a.txt"), SJIS);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// In a shared directory (1777, as /tmp is) the attacker plants ".r.txt.kotobane-backup": a
// link to root's private file, or a file of theirs holding their text. It is no backup of ours
// (no rewrite recorded it in r.txt): r.txt, which needs no backup, converts as usual; s.txt,
// which has a second name and so is rewritten in place with a backup under its planted name,
// is passed over with a line that says the name is taken, and the run goes on and ends with
// status 2. What was planted stays as it was, and root's file is nowhere else.
TEST_F(AnotherUser, APlantedBackupIsNoBackup) {
    ::chmod(dir.path().c_str(), 01777);
    struct Case {
        const char* planted;
        std::function<bool(const std::string&)> plant;
    } cases[] = {
        {"a link to root's private file",
         [&](const std::string& at) {
             return ::symlink((ours / "secret").c_str(), at.c_str()) == 0;
         }},
        {"a file of the attacker's",
         [](const std::string& at) {
             int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             return fd >= 0 && ::write(fd, "EVIL\n", 5) == 5 && ::close(fd) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        for (const char* name : {"r.txt", "s.txt", "t.txt"}) harness::write_file(dir / name, EUC);
        ASSERT_EQ(::link((dir / "s.txt").c_str(), (ours / "s-second").c_str()), 0);
        for (const char* name : {".r.txt.kotobane-backup", ".s.txt.kotobane-backup"}) {
            ASSERT_TRUE(as_attacker([&] { return c.plant(dir / name); }));
        }
        RunResult r = harness::run({"/D", "r.txt", "s.txt", "t.txt"},
                                   harness::in_dirs(dir.path(), tmp.path()));
        EXPECT_EQ(r.out, "r.txt\ns.txt\nt.txt\n");
        EXPECT_EQ(harness::hex(r.err),
                  harness::hex(texts::BANNER + texts::about(dir / ".s.txt.kotobane-backup",
                                                            texts::BACKUP_NAME_TAKEN)));
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(harness::read_file(dir / "r.txt"), SJIS);
        EXPECT_EQ(harness::read_file(dir / "s.txt"), EUC);
        EXPECT_EQ(harness::read_file(dir / "t.txt"), SJIS);
        EXPECT_EQ(harness::read_file(ours / "secret"), SECRET);
        for (const char* name : {".r.txt.kotobane-backup", ".s.txt.kotobane-backup"}) {
            struct stat info;
            ASSERT_EQ(::lstat((dir / name).c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_uid, ATTACKER) << name << ": still the attacker's";
            if (S_ISLNK(info.st_mode)) {
                EXPECT_EQ(link_target(dir / name), ours / "secret");
            } else {
                EXPECT_EQ(harness::read_file(dir / name), "EVIL\n");
            }
        }
        EXPECT_EQ(
            harness::list_directory(dir.path()),
            (Names{".r.txt.kotobane-backup", ".s.txt.kotobane-backup", "r.txt", "s.txt", "t.txt"}));
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
        for (const std::string& name : harness::list_directory(dir.path())) {
            ::unlink((dir / name).c_str());
        }
        ::unlink((ours / "s-second").c_str());
    }
}

// The attacker's own directory holds their own file, their own link to it, root's link to a
// file of root's, and the attacker's links to root's files (one through root's link) and to
// root's private directory. Root runs the manual's recipe over it: a link is followed only
// when its owner is root or owns what it leads to, so that root's files change only by root's
// own link; the planted ones are passed over, as things that are not plain files are.
TEST_F(AnotherUser, ALinkPlantedByAnotherUserDoesNotSteerRoot) {
    ::chmod(ours.path().c_str(), 0700);
    harness::write_file(ours / "victim.txt", EUC);
    harness::write_file(ours / "mine.txt", EUC);
    ::chmod((ours / "victim.txt").c_str(), 0600);
    ASSERT_EQ(::symlink((ours / "mine.txt").c_str(), (theirs / "mine.txt").c_str()), 0);
    ASSERT_TRUE(as_attacker([&] {
        int fd = ::open((theirs / "a.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        bool made = fd >= 0 && ::write(fd, EUC.data(), EUC.size()) == 4 + 1 && ::close(fd) == 0;
        fd = ::open((theirs / "b.dat").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        made = made && fd >= 0 && ::write(fd, EUC.data(), EUC.size()) == 5 && ::close(fd) == 0;
        return made && ::symlink("b.dat", (theirs / "own.txt").c_str()) == 0 &&
               ::symlink((ours / "victim.txt").c_str(), (theirs / "zz.txt").c_str()) == 0 &&
               ::symlink("mine.txt", (theirs / "chain.txt").c_str()) == 0 &&
               ::symlink(ours.path().c_str(), (theirs / "docs").c_str()) == 0;
    }));
    const Names in_theirs = {"a.txt",    "b.dat",   "chain.txt", "docs",
                             "mine.txt", "own.txt", "zz.txt"};
    struct Case {
        const char* what;
        std::string script;
        int status;
        std::string listed;              // sorted lines
        bool converted;                  // the attacker's files and root's own link's file
        std::vector<std::string> named;  // written out, through a link that is not followed
    } cases[] = {
        {"find",
         "find \"$DIR\" -name '*.txt' -exec \"$KOTOBANE\" /D --strict -- {} +",
         1,
         "$DIR/a.txt\n$DIR/mine.txt\n$DIR/own.txt\n",
         true,
         {"$DIR/chain.txt", "$DIR/zz.txt"}},
        {"a directory link",
         "\"$KOTOBANE\" /D \"$DIR\"/docs/'*.txt' \"$DIR\"/docs/victim.txt",
         1,
         "",
         false,
         {"$DIR/docs/victim.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& path : {theirs / "a.txt", theirs / "b.dat", ours / "mine.txt"}) {
            harness::write_file(path, EUC);  // the attacker's files stay theirs
        }
        harness::TerminalOptions options = terminal_options();
        options.whole_command = true;
        options.env = {{"KOTOBANE", harness::command_prefix()[0]},
                       {"DIR", theirs.path()},
                       {"TMPDIR", tmp.path()}};
        harness::TerminalChild child({"/bin/sh", "-c", c.script}, options);
        ASSERT_TRUE(child.started());
        harness::TerminalResult r = child.finish();
        ASSERT_TRUE(r.finished);
        std::vector<std::string> lines;
        std::string listed;
        for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos;
             at = end + 1) {
            lines.push_back(r.out.substr(at, end + 1 - at));
        }
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines) listed += line;
        std::string expected = c.listed;
        for (std::size_t at; (at = expected.find("$DIR")) != std::string::npos;) {
            expected.replace(at, 4, theirs.path());
        }
        EXPECT_EQ(listed, expected);
        // Each name written out that is not followed has its line, in the order find gives.
        std::string lines_expected;
        for (std::string name : c.named) {
            name.replace(0, 4, theirs.path());
            lines_expected += texts::about(name, texts::NAMED_FOREIGN_LINK);
        }
        std::vector<std::string> got = harness::sorted_lines(r.err);
        std::vector<std::string> want = harness::sorted_lines(texts::BANNER + lines_expected +
                                                              (c.converted ? "" : texts::NO_MATCH));
        EXPECT_EQ(got, want);
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(harness::read_file(ours / "victim.txt"), EUC) << "root's file was steered to";
        EXPECT_EQ(harness::read_file(ours / "secret"), SECRET);
        EXPECT_EQ(harness::read_file(theirs / "a.txt"), c.converted ? SJIS : EUC);
        EXPECT_EQ(harness::read_file(theirs / "b.dat"), c.converted ? SJIS : EUC);
        EXPECT_EQ(harness::read_file(ours / "mine.txt"), c.converted ? SJIS : EUC);
        EXPECT_EQ(harness::list_directory(theirs.path()), in_theirs);
        EXPECT_EQ(harness::list_directory(ours.path()),
                  (Names{"mine.txt", "secret", "victim.txt"}));
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
        EXPECT_EQ(link_target(theirs / "zz.txt"), ours / "victim.txt");
    }
}

}  // namespace
