// The command as another local user would attack it: things planted under the names of the
// files it makes, and a file's name changed while it is being converted. Each case ends with
// the files byte for byte and what is left in the directories. The runs are root's and the
// attacker is an unprivileged user, so these tests need root.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "terminal.h"
#include "texts.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

using texts::PROMPT;
const std::string EUC = "\xa4\xa2\xa4\xa4\n";     // あい
const std::string SJIS = "\x82\xa0\x82\xa2\r\n";  // あい, CR LF
const std::string SECRET = "root's own, mode 0600\n";
constexpr uid_t ATTACKER = 65534;

// Runs `act` in a child process as the attacker, with no privilege left; true when every step
// of it succeeded.
bool as_attacker(const std::function<bool()>& act) {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(ATTACKER) != 0 || ::setuid(ATTACKER) != 0) {
            ::_exit(2);
        }
        ::_exit(act() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

class AnotherUser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
        if (harness::command_prefix().size() > 1) GTEST_SKIP() << "runs under an emulator";
        // A shared temporary directory as /tmp is, and a place of the attacker's own.
        ::chmod(tmp.path().c_str(), 01777);
        ::chmod(theirs.path().c_str(), 0777);
        ::chown(theirs.path().c_str(), ATTACKER, ATTACKER);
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

// Between two files of an /E run the temporary file's name is free, and the attacker puts
// something there while the second prompt waits. Nothing there is opened: the run stops with
// the working-directory message, the second file keeps its text, and what was planted stays
// as it was.
TEST_F(AnotherUser, NothingPlantedAtTheTemporaryFilesNameIsOpened) {
    harness::write_file(theirs / "bait", "the attacker's\n");
    ::chown((theirs / "bait").c_str(), ATTACKER, ATTACKER);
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
        harness::TerminalChild child({"/D", "/E", "f1.txt", "f2.txt"}, terminal_options());
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_for_err(PROMPT));
        Names made = harness::list_directory(tmp.path());
        ASSERT_EQ(made.size(), 1u);
        const std::string name = tmp / made[0];
        ASSERT_TRUE(child.type("y"));
        ASSERT_TRUE(child.wait_for_err(PROMPT, 2));
        EXPECT_FALSE(harness::exists(name)) << "removed after the first copy back";
        ASSERT_TRUE(as_attacker([&] { return c.plant(name); }));
        ASSERT_TRUE(child.type("y"));
        harness::TerminalResult r = child.finish();
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.out, "f1.txt\nf2.txt\n");
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + PROMPT + "Y\n" + PROMPT +
                                                    "Y\n" + texts::WORKDIR_BAD));
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(harness::read_file(dir / "f1.txt"), SJIS);
        EXPECT_EQ(harness::read_file(dir / "f2.txt"), EUC);
        EXPECT_EQ(harness::read_file(ours / "secret"), SECRET);
        EXPECT_EQ(harness::read_file(theirs / "bait"), "the attacker's\n");
        c.check(name);
        EXPECT_EQ(harness::list_directory(tmp.path()), Names{made[0]}) << "only what was planted";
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
        if (hard_linked) ::link((dir / "big.txt").c_str(), (ours / "second").c_str());
        harness::Child child({"/D", "big.txt"}, harness::in_dirs(dir.path(), tmp.path()));
        // The conversion is under way once the temporary file has its first bytes.
        long deadline = harness::now_ms() + 20000;
        std::string name;
        for (;;) {
            Names made = harness::list_directory(tmp.path());
            if (made.size() == 1) {
                struct stat info;
                if (::stat((tmp / made[0]).c_str(), &info) == 0 && info.st_size > 0) {
                    name = tmp / made[0];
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

}  // namespace
