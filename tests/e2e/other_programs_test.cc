// The command beside other programs that use the same files: a writer or an editor at work on
// a file while it is converted, a lock that another program holds, two runs over the same
// files at once, and the backup of a rewrite in place that did not end. Each case ends with
// the files byte for byte and what is left in every directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files_fixture.h"
#include "harness.h"
#include "samples.h"
#include "terminal.h"
#include "texts.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

using samples::EUC;
using samples::SJIS;

// `bytes` or a little more of EUC-JP lines of 11 bytes, each 12 bytes once converted by /D.
std::string large_euc(std::size_t bytes) {
    const std::string line = "\xa4\xa2\xa4\xa4\xa4\xa6 line\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) text += line;
    return text;
}

off_t size_of(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The command's temporary file once it holds converted text: a path to it, or "" when none
// came within the bound.
std::string temporary_file_under_way(pid_t pid, const std::string& tmpdir) {
    long deadline = harness::now_ms() + 20000;
    while (harness::now_ms() < deadline) {
        for (const std::string& path : harness::temp_files_of(pid, tmpdir)) {
            if (size_of(path) > 0) return path;
        }
        ::usleep(200);
    }
    return "";
}

bool append(int fd, const std::string& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool write_whole(const std::string& path, int flags, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | flags, 0644);
    bool written = fd >= 0 && append(fd, bytes);
    return ::close(fd) == 0 && written;
}

class OtherPrograms : public harness::FilesFixture<> {
  protected:
    harness::TempDir elsewhere;
};

// Another program writes the file while a large conversion of it is under way: a log that
// gets a line at a time, a writer that holds the file open and writes on after the run has
// begun, an editor that saves over the file in place, and one that saves a new file under its
// name. Nothing is replaced: the file holds exactly what the other program wrote, a line
// names it, the status is 2, and nothing of the command's is left. The same whether the copy
// back would have put a new file in its place or rewritten it in place (a second name).
TEST_F(OtherPrograms, AFileWrittenDuringItsConversionIsNotReplaced) {
    const std::string big = large_euc(64u << 20);
    const std::string edited = "\xa4\xa6 the editor's text\n";
    const std::string path = dir / "big.txt";
    struct Case {
        const char* writer;
        // Writes once the conversion is under way, sets `began` after its first write, and goes
        // on until `stop`; gives what the file should hold afterwards.
        std::function<std::string(std::atomic<bool>& began, const std::atomic<bool>& stop)> write;
        const std::string& message;
    } cases[] = {
        {"a line appended at a time",
         [&](std::atomic<bool>& began, const std::atomic<bool>& stop) {
             std::string now = big;
             for (int i = 0; i == 0 || !stop; ++i) {
                 std::string line = "appended " + std::to_string(i) + "\n";
                 if (!write_whole(path, O_APPEND, line)) break;
                 now += line;
                 began = true;
                 std::this_thread::sleep_for(std::chrono::milliseconds(2));
             }
             return now;
         },
         texts::FILE_CHANGED},
        {"a writer that holds one descriptor",
         [&](std::atomic<bool>& began, const std::atomic<bool>& stop) {
             std::string now = big;
             int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
             for (int i = 0; fd >= 0 && (i == 0 || !stop); ++i) {
                 std::string line = "held " + std::to_string(i) + "\n";
                 if (!append(fd, line)) break;
                 now += line;
                 began = true;
                 std::this_thread::sleep_for(std::chrono::milliseconds(2));
             }
             ::close(fd);
             return now;
         },
         texts::FILE_CHANGED},
        {"an editor saving in place",
         [&](std::atomic<bool>& began, const std::atomic<bool>&) {
             bool saved = write_whole(path, O_TRUNC, edited);
             began = true;
             return saved ? edited : "the editor failed";
         },
         texts::FILE_CHANGED},
        {"an editor saving a new file under the name",
         [&](std::atomic<bool>& began, const std::atomic<bool>&) {
             bool saved = write_whole(dir / "big.txt~", O_CREAT | O_EXCL, edited) &&
                          ::rename((dir / "big.txt~").c_str(), path.c_str()) == 0;
             began = true;
             return saved ? edited : "the editor failed";
         },
         texts::COPY_FAILED},
    };
    for (const Case& c : cases) {
        for (bool hard_linked : {false, true}) {
            SCOPED_TRACE(std::string(c.writer) + (hard_linked ? ", second name" : ""));
            harness::write_file(path, big);
            if (hard_linked) {
                ASSERT_EQ(::link(path.c_str(), (elsewhere / "second").c_str()), 0);
            }
            harness::Child child({"/D", "big.txt"}, harness::in_dirs(dir.path(), tmp.path()));
            std::string temporary = temporary_file_under_way(child.pid(), tmp.path());
            ASSERT_FALSE(temporary.empty()) << "the conversion never began";
            // The run is held still while the other program makes its first write, so that the
            // write comes with more than half of the text still to convert (each line of 11
            // bytes becomes 12), however busy the machine is.
            child.send_signal(SIGSTOP);
            bool converting = size_of(temporary) >= 0 &&
                              static_cast<std::size_t>(size_of(temporary)) < big.size() / 11 * 6;
            std::atomic<bool> began{false}, stop{false};
            std::string expected;
            std::thread writer([&] { expected = c.write(began, stop); });
            for (long deadline = harness::now_ms() + 20000;
                 !began && harness::now_ms() < deadline;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            child.send_signal(SIGCONT);
            RunResult r = child.wait();
            stop = true;
            writer.join();
            ASSERT_TRUE(converting) << "the conversion ended first; a faster machine needs a "
                                       "larger file";
            EXPECT_EQ(r.out, "big.txt\n");
            std::string line = c.message == texts::COPY_FAILED
                                   ? texts::COPY_FAILED
                                   : texts::about("big.txt", texts::FILE_CHANGED);
            EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + line));
            EXPECT_EQ(r.exit_status, 2);
            std::string now = harness::read_file(path);
            EXPECT_TRUE(now == expected) << now.size() << " bytes, not " << expected.size();
            EXPECT_EQ(harness::list_directory(dir.path()), Names{"big.txt"});
            EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
            ::unlink((elsewhere / "second").c_str());
        }
    }
}

// A log writer appends a line at a time through the file's second name while the file is
// rewritten in place: from the moment the rewrite begins, no other program opens the file
// until it ends, so every line lands, after the old text (the file was then left as it was)
// or after the new one. None is lost, none is there twice.
TEST_F(OtherPrograms, ALineAppendedDuringARewriteInPlaceIsKept) {
    const std::string big = large_euc(24u << 20);
    const std::string path = dir / "f.txt", link = elsewhere / "f.link";
    harness::TempDir reference;
    harness::write_file(reference / "f.txt", big);
    RunResult made = harness::run({"/D", "f.txt"}, harness::in_dirs(reference.path(), tmp.path()));
    ASSERT_EQ(made.exit_status, 0);
    const std::string converted = harness::read_file(reference / "f.txt");
    int rewritten = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        harness::write_file(path, big);
        ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
        harness::Child child({"/D", "f.txt"}, harness::in_dirs(dir.path(), tmp.path()));
        // The lines begin once the rewrite is near: its backup is recorded in the file.
        for (long deadline = harness::now_ms() + 20000; harness::now_ms() < deadline;) {
            if (::getxattr(path.c_str(), "user.kotobane.backup", nullptr, 0) > 0) break;
            ::usleep(100);
        }
        std::atomic<bool> stop{false};
        std::string lines;
        std::thread writer([&] {
            for (int i = 0; !stop || i < 3; ++i) {
                std::string line = "LOGLINE " + std::to_string(i) + "\n";
                if (write_whole(link, O_APPEND, line)) lines += line;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        RunResult r = child.wait();
        stop = true;
        writer.join();
        std::string now = harness::read_file(path);
        bool on_new = now == converted + lines;
        EXPECT_TRUE(on_new || now == big + lines)
            << now.size() << " bytes; " << lines.size() << " of lines";
        if (on_new) {
            ++rewritten;
            EXPECT_EQ(r.exit_status, 0) << r.err;
        } else {
            EXPECT_EQ(r.exit_status, 2);
        }
        EXPECT_EQ(harness::list_directory(dir.path()), Names{"f.txt"});
        ::unlink(link.c_str());
    }
    EXPECT_GT(rewritten, 0) << "no rewrite met the writer";
}

// A program that holds the file open for writing (a log writer between two lines) when its
// rewrite in place is due: the file is passed over with a line that says so, the run goes on,
// and ends with status 2.
TEST_F(OtherPrograms, AFileOpenForWritingIsNotRewrittenInPlace) {
    for (const char* name : {"a.txt", "b.txt"}) harness::write_file(dir / name, EUC);
    ASSERT_EQ(::link((dir / "a.txt").c_str(), (elsewhere / "second").c_str()), 0);
    int writer = ::open((elsewhere / "second").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    RunResult r = run({"/D", "a.txt", "b.txt"});
    ::close(writer);
    EXPECT_EQ(r.out, "a.txt\nb.txt\n");
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::BANNER + texts::about("a.txt", texts::FILE_IN_USE)));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(file("a.txt"), EUC);
    EXPECT_EQ(file("b.txt"), SJIS);
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"a.txt", "b.txt"}));
    ::unlink((elsewhere / "second").c_str());
}

// Another program holds the file's lock, exclusive or shared (anyone who may read a file may
// take a shared one): the run passes over that file with a line that names it, converts the
// others, and ends with status 2.
TEST_F(OtherPrograms, AFileLockedByAnotherProgramIsNotTouched) {
    for (int kind : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(kind == LOCK_EX ? "exclusive" : "shared");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) harness::write_file(dir / name, EUC);
        int fd = ::open((dir / "b.txt").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, kind | LOCK_NB), 0);
        RunResult r = run({"/D", "a.txt", "b.txt", "c.txt"});
        ::close(fd);
        EXPECT_EQ(r.out, "a.txt\nb.txt\nc.txt\n");
        EXPECT_EQ(harness::hex(r.err),
                  harness::hex(texts::BANNER + texts::about("b.txt", texts::FILE_LOCKED)));
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(file("a.txt"), SJIS);
        EXPECT_EQ(file("b.txt"), EUC);
        EXPECT_EQ(file("c.txt"), SJIS);
        EXPECT_EQ(harness::list_directory(dir.path()), (Names{"a.txt", "b.txt", "c.txt"}));
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    }
}

// Two runs at once over the same files under two names each (hard links, listed in opposite
// orders, so that the runs meet). The lock keeps them apart: every file ends old, converted
// once or converted twice, never a mix of two conversions; a run that finds a file locked by
// the other passes over it with its line and goes on.
TEST_F(OtherPrograms, TwoRunsAtOnceNeverMixAFile) {
    constexpr int FILES = 200;
    const std::string old_text = large_euc(48 * 1024);
    harness::TempDir reference, tmp2;
    harness::write_file(reference / "r.txt", old_text);
    RunResult once = harness::run({"/D", "r.txt"}, harness::in_dirs(reference.path(), tmp.path()));
    ASSERT_EQ(once.exit_status, 0);
    const std::string once_text = harness::read_file(reference / "r.txt");
    // The second run converts the Shift_JIS text again only with --force, as the runs below do.
    RunResult twice =
        harness::run({"/D", "--force", "r.txt"}, harness::in_dirs(reference.path(), tmp.path()));
    ASSERT_EQ(twice.exit_status, 0);
    const std::string twice_text = harness::read_file(reference / "r.txt");
    ASSERT_NE(once_text, twice_text);

    auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "%03d.txt", i);
        return std::string(text);
    };
    Names in_dir, in_elsewhere;
    for (int i = 0; i < FILES; ++i) {
        harness::write_file(dir / name(i), old_text);
        ASSERT_EQ(::link((dir / name(i)).c_str(), (elsewhere / name(FILES - 1 - i)).c_str()), 0);
        in_dir.push_back(name(i));
        in_elsewhere.push_back(name(i));
    }
    harness::Child first({"/D", "--force", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    harness::Child second({"/D", "--force", "*.txt"},
                          harness::in_dirs(elsewhere.path(), tmp2.path()));
    RunResult results[2] = {first.wait(), second.wait()};
    for (const RunResult& r : results) {
        EXPECT_TRUE(r.exit_status == 0 || r.exit_status == 2) << r.exit_status;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), FILES) << "every file listed";
        std::string locked;
        for (int i = 0; i < FILES; ++i) {
            std::string about = texts::about(name(i), texts::FILE_LOCKED);
            if (r.err.find(about) != std::string::npos) locked += about;
        }
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + locked));
        EXPECT_EQ(r.exit_status, locked.empty() ? 0 : 2);
    }
    int mixed = 0;
    for (int i = 0; i < FILES; ++i) {
        std::string now = file(name(i));
        bool whole = now == old_text || now == once_text || now == twice_text;
        if (!whole) ++mixed;
        EXPECT_TRUE(whole) << name(i) << " has " << now.size() << " bytes";
    }
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(harness::list_directory(dir.path()), in_dir);
    EXPECT_EQ(harness::list_directory(elsewhere.path()), in_elsewhere);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    EXPECT_TRUE(harness::list_directory(tmp2.path()).empty());
}

// A file at a backup's name that no rewrite of ours made (no record of it in the file) is no
// backup: a file that needs no backup converts as usual, and the file at that name stays as
// it was.
TEST_F(OtherPrograms, AFileAtABackupsNameIsNoBackup) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) harness::write_file(dir / name, EUC);
    const std::string backup = dir / ".b.txt.kotobane-backup";
    harness::write_file(backup, "the old text\n");
    ::chmod(backup.c_str(), 0600);
    RunResult r = run({"/D", "*.txt"});
    EXPECT_EQ(r.out, "a.txt\nb.txt\nc.txt\n");
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER));
    EXPECT_EQ(r.exit_status, 0);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(file(name), SJIS) << name;
    EXPECT_EQ(harness::read_file(backup), "the old text\n");
    EXPECT_EQ(harness::list_directory(dir.path()),
              (Names{".b.txt.kotobane-backup", "a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

}  // namespace
