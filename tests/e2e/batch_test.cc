// The batch as a user sees it: which files are listed and converted, the temporary file, the
// stop at the first failure, full file systems, and files we may not read or write.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "harness.h"
#include "iconv_oracle.h"
#include "samples.h"
#include "terminal.h"
#include "texts.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

using samples::EUC;
using samples::EUC_CUT_AT_END;
using samples::SJIS;

class Batch : public harness::FilesFixture<> {};

TEST_F(Batch, ListsAndConvertsOnlyPlainFilesInByteOrder) {
    for (const char* name : {"b.txt", "a.txt", ".hidden.txt", "ro.txt", "other.dat"}) {
        put(name, EUC);
    }
    ::chmod((dir / "ro.txt").c_str(), 0444);
    ::mkdir((dir / "sub.txt").c_str(), 0755);
    ::mkfifo((dir / "fifo.txt").c_str(), 0644);
    ASSERT_EQ(::symlink("missing", (dir / "dangling.txt").c_str()), 0);

    RunResult r = run({"/D", "*.txt"});
    EXPECT_EQ(r.out, "a.txt\nb.txt\n");
    EXPECT_EQ(r.err, texts::BANNER);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(file("b.txt"), SJIS);
    for (const char* name : {".hidden.txt", "ro.txt", "other.dat"}) EXPECT_EQ(file(name), EUC);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "the temporary file is gone";
    EXPECT_EQ(harness::list_directory(dir.path()),
              (Names{".hidden.txt", "a.txt", "b.txt", "dangling.txt", "fifo.txt", "other.dat",
                     "ro.txt", "sub.txt"}));
}

TEST_F(Batch, PatternsWithADirectoryPartListThatPartInFront) {
    ::mkdir((dir / "sub").c_str(), 0755);
    ::mkdir((dir / "x:y").c_str(), 0755);
    ::mkdir((dir / "\xe3\x81\x82").c_str(), 0755);  // あ in UTF-8
    put("sub/a.txt", "a\n");
    put("x:y/b.txt", EUC);
    put("\xe3\x81\x82/c.txt", EUC);
    put("a\\d.txt", EUC);  // '\' is a byte of the name, not a separator
    put("\x95\x5c"
        "e.txt",
        EUC);  // 表 in Shift_JIS, trail byte 0x5C

    RunResult r = run({"/D", "sub/*.txt", "x:y/*.txt", "\xe3\x81\x82/*.txt", "a\\*.txt",
                       "\x95\x5c*.txt", dir / "sub/a.txt"});
    // The last pattern names sub/a.txt again: the same file, neither listed nor converted twice.
    EXPECT_EQ(r.out,
              "sub/a.txt\nx:y/b.txt\n\xe3\x81\x82/c.txt\na\\d.txt\n\x95\x5c"
              "e.txt\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("x:y/b.txt"), SJIS);
    EXPECT_EQ(file("a\\d.txt"), SJIS);
    EXPECT_EQ(file("sub/a.txt"), "a\r\n");
}

// One file under several names is listed and converted once: a second conversion would garble
// it. A symbolic link and a hard link that one pattern matches, the file named again, and the
// run's own temporary file where the pattern reaches the temporary directory.
TEST_F(Batch, EachFileIsConvertedAtMostOnce) {
    put("a.txt", EUC);
    ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", (dir / "c.txt").c_str()), 0);
    put("d.txt", EUC);
    RunResult r = run({"/D", "*.txt", "a.txt", "c.txt", "d.txt"});
    EXPECT_EQ(r.out, "a.txt\nd.txt\n");
    EXPECT_EQ(r.err, texts::BANNER);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(file("b.txt"), SJIS);
    EXPECT_EQ(file("d.txt"), SJIS);

    // The temporary directory is the directory converted: its temporary file is no match.
    harness::TempDir both;
    harness::write_file(both / "x", EUC);
    r = harness::run({"/D", "*"}, harness::in_dirs(both.path(), both.path()));
    EXPECT_EQ(r.out, "x\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(harness::read_file(both / "x"), SJIS);
    EXPECT_EQ(harness::list_directory(both.path()), Names{"x"});
}

// Paths run deeper than 260 bytes on Linux: a pattern whose directory part is that long matches.
TEST_F(Batch, DeepDirectoriesMatch) {
    std::string deep;
    for (int level = 0; level < 4; ++level) {
        deep += std::string(100, static_cast<char>('a' + level)) + "/";
        ::mkdir((dir / deep).c_str(), 0755);
    }
    put(deep + "f.txt", EUC);
    RunResult r = run({"/D", deep + "*.txt"});
    EXPECT_EQ(r.out, deep + "f.txt\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file(deep + "f.txt"), SJIS);
}

TEST_F(Batch, NoPlainFileGivesTheNoMatchMessageOnce) {
    ::mkdir((dir / "d.txt").c_str(), 0755);
    put("ro.txt", EUC);
    ::chmod((dir / "ro.txt").c_str(), 0444);
    RunResult r = run({"/D", "*.txt", "none*", "missing/x"});
    EXPECT_EQ(r.out, "");
    // Only the name written out has a line of its own.
    EXPECT_EQ(r.err,
              texts::BANNER + texts::about("missing/x", texts::NAMED_MISSING) + texts::NO_MATCH);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

TEST_F(Batch, APatternWithoutMatchesAmongOthersSaysNothing) {
    put("a.txt", EUC);
    RunResult r = run({"/D", "none*", "a.txt", "z*"});
    EXPECT_EQ(r.out, "a.txt\n");
    EXPECT_EQ(r.err, texts::BANNER);
    EXPECT_EQ(r.exit_status, 0);
}

// The second of three files ends inside a character: the first is converted, the second keeps
// its contents and shows the message, the third is never listed.
TEST_F(Batch, TheFirstFailureEndsTheBatch) {
    put("1.txt", EUC);
    put("2.txt", EUC_CUT_AT_END);
    put("3.txt", EUC);
    RunResult r = run({"/D", "*.txt"});
    EXPECT_EQ(r.out, "1.txt\n2.txt\n");
    // The message, then the line that --strict would give for the character cut off.
    EXPECT_EQ(r.err, texts::BANNER + texts::FILE_ACCESS +
                         texts::verdict_line("2.txt", 1, 3, 2, "A4", texts::REASON_CUT_OFF));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(file("1.txt"), SJIS);
    EXPECT_EQ(file("2.txt"), EUC_CUT_AT_END);
    EXPECT_EQ(file("3.txt"), EUC);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "removed at the end";
}

TEST_F(Batch, TemporaryDirectoryProblems) {
    put("a.txt", EUC);
    struct Case {
        std::string tmpdir;
        std::string message;
    } cases[] = {
        {dir / "missing",
         texts::FILE_ACCESS + texts::shift_jis_of(texts::utf8::working_directory(dir / "missing"))},
        // A name longer than the file system takes: no file can be made there.
        {"/" + std::string(300, 'x') + "/",
         texts::FILE_ACCESS +
             texts::shift_jis_of(texts::utf8::working_directory("/" + std::string(300, 'x')))},
    };
    for (const Case& c : cases) {
        RunResult r = harness::run({"/D", "a.txt"}, harness::in_dirs(dir.path(), c.tmpdir));
        EXPECT_EQ(r.out, "") << c.tmpdir.size();
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + c.message)) << c.tmpdir.size();
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(file("a.txt"), EUC);
    }
    // A TMPDIR without its closing '/' is used all the same, and so is one of any length that
    // the system takes: here more than 400 bytes.
    harness::TempDir long_named;
    std::string deep = long_named / std::string(200, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    deep += "/" + std::string(200, 'e');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    for (const std::string& tmpdir : {tmp.path(), deep}) {
        put("a.txt", EUC);
        RunResult r = harness::run({"/D", "a.txt"}, harness::in_dirs(dir.path(), tmpdir));
        EXPECT_EQ(r.exit_status, 0) << tmpdir.size();
        EXPECT_EQ(file("a.txt"), SJIS) << tmpdir.size();
        EXPECT_TRUE(harness::list_directory(tmpdir).empty()) << tmpdir.size();
    }
}

std::string large_euc(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text += "\xa4\xa2\xa4\xa4\xa4\xa6 line\n";
    return text;
}

// The converted text does not fit in the temporary directory: the file keeps its contents.
TEST_F(Batch, AFullTemporaryDirectoryLeavesTheFileAsItWas) {
    harness::SmallFileSystem small(64 * 1024);
    std::string text = large_euc(10000);  // 110 KB
    put("big.txt", text);
    put("later.txt", EUC);
    harness::RunOptions options = harness::in_dirs(dir.path(), small.path());
    if (!small.mounted()) {
        if (::geteuid() == 0) GTEST_SKIP() << "no tmpfs to mount";
        options.tmpdir = tmp.path();
        options.file_size_limit = 64 * 1024;
    }
    RunResult r = harness::run({"/D", "big.txt", "later.txt"}, options);
    EXPECT_EQ(r.out, "big.txt\n");
    EXPECT_EQ(r.err, texts::BANNER + texts::WORKDIR_FULL +
                         texts::shift_jis_of(texts::utf8::working_directory(options.tmpdir)));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_TRUE(file("big.txt") == text);
    EXPECT_EQ(file("later.txt"), EUC);
    EXPECT_TRUE(harness::list_directory(options.tmpdir).empty());
}

// /D makes the file larger; there is room for the temporary file but not for the new contents
// beside the file: the copy back fails and the file is whole.
TEST_F(Batch, AFailedCopyBackLeavesTheFileWhole) {
    harness::SmallFileSystem small(160 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    std::string text = large_euc(9000);  // 99 KB, 108 KB converted
    harness::write_file(small / "big.txt", text);
    RunResult r = harness::run({"/D", "big.txt"}, harness::in_dirs(small.path(), tmp.path()));
    EXPECT_EQ(r.out, "big.txt\n");
    EXPECT_EQ(r.err,
              texts::BANNER + texts::COPY_FAILED + texts::about("big.txt", texts::DISK_FULL));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_TRUE(harness::read_file(small / "big.txt") == text);
    EXPECT_EQ(harness::list_directory(small.path()), Names{"big.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// As an ordinary user: a file we may not read stops the batch; one we may not write is passed
// over; one in a directory we may not write is rewritten in place.
TEST_F(Batch, PermissionsOfAnOrdinaryUser) {
    const int nobody = 65534;
    ::chmod(dir.path().c_str(), 0777);
    ::chmod(tmp.path().c_str(), 0777);
    harness::RunOptions options = harness::in_dirs(dir.path(), tmp.path());
    if (::geteuid() == 0) {
        options.run_as_uid = nobody;
        options.run_as_gid = nobody;
    }
    auto own = [&](const std::string& path) {
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        }
    };

    put("unreadable.txt", EUC);
    own(dir / "unreadable.txt");
    ::chmod((dir / "unreadable.txt").c_str(), 0200);
    RunResult r = harness::run({"/D", "unreadable.txt"}, options);
    EXPECT_EQ(r.err, texts::BANNER + texts::FILE_ACCESS);
    EXPECT_EQ(r.exit_status, 2);
    ::chmod((dir / "unreadable.txt").c_str(), 0600);
    EXPECT_EQ(file("unreadable.txt"), EUC);

    put("readonly.txt", EUC);
    ::chmod((dir / "readonly.txt").c_str(), 0644);  // root's: we may read but not write it
    if (::geteuid() != 0) ::chmod((dir / "readonly.txt").c_str(), 0444);
    r = harness::run({"/D", "readonly.txt"}, options);
    EXPECT_EQ(r.err, texts::BANNER + texts::about("readonly.txt", texts::NAMED_READ_ONLY) +
                         texts::NO_MATCH);
    EXPECT_EQ(r.exit_status, 1);

    ::mkdir((dir / "locked").c_str(), 0755);
    put("locked/a.txt", EUC);
    own(dir / "locked/a.txt");
    struct stat before, after;
    ::stat((dir / "locked/a.txt").c_str(), &before);
    if (::geteuid() != 0) ::chmod((dir / "locked").c_str(), 0555);
    r = harness::run({"/D", "locked/a.txt"}, options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(file("locked/a.txt"), SJIS);
    ::stat((dir / "locked/a.txt").c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino) << "rewritten in place";
    EXPECT_EQ(harness::list_directory(dir / "locked"), Names{"a.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

TEST_F(Batch, ALinkStaysALink) {
    ::mkdir((dir / "real").c_str(), 0755);
    put("real/file.txt", EUC);
    ASSERT_EQ(::symlink("real/file.txt", (dir / "link.txt").c_str()), 0);
    RunResult r = run({"/D", "link.txt"});
    EXPECT_EQ(r.exit_status, 0);
    struct stat info;
    ASSERT_EQ(::lstat((dir / "link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(file("real/file.txt"), SJIS);
}

// An ordinary user's own set-user-ID and set-group-ID files keep those bits whichever way the
// copy back goes: by a new file beside them (the temporary directory on another file system),
// or by the temporary file itself moved into place.
TEST_F(Batch, AnOrdinaryUserKeepsTheSetIdBitsOfTheirFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as an ordinary user";
    harness::SmallFileSystem elsewhere(1 << 20);
    if (!elsewhere.mounted()) GTEST_SKIP() << "needs a small tmpfs";
    const int nobody = 65534;
    ::chmod(dir.path().c_str(), 0755);
    ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(tmp.path().c_str(), nobody, nobody), 0);
    for (const std::string& temporary : {elsewhere.path(), tmp.path()}) {
        SCOPED_TRACE(temporary == tmp.path() ? "moved into place" : "a new file beside it");
        const std::pair<const char*, mode_t> files[] = {{"u.txt", 04755}, {"g.txt", 02775}};
        for (const auto& [name, mode] : files) {
            put(name, EUC);
            ASSERT_EQ(::chown((dir / name).c_str(), nobody, nobody), 0);
            ASSERT_EQ(::chmod((dir / name).c_str(), mode), 0);
        }
        harness::RunOptions options = harness::in_dirs(dir.path(), temporary);
        options.run_as_uid = nobody;
        options.run_as_gid = nobody;
        RunResult r = harness::run({"/D", "u.txt", "g.txt"}, options);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        for (const auto& [name, mode] : files) {
            EXPECT_EQ(file(name), SJIS) << name;
            struct stat info;
            ASSERT_EQ(::stat((dir / name).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, mode) << name;
        }
        EXPECT_EQ(harness::list_directory(dir.path()), (Names{"g.txt", "u.txt"}));
    }
}

// A name that find or xargs hands over is the file of that name, even when it holds a
// wildcard; only a pattern that names nothing is expanded.
TEST_F(Batch, ANameThatIsThereIsNotExpandedAgain) {
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "Windows names hold no wildcard";
    struct Case {
        std::vector<std::string> command;  // run by /bin/sh -c in the directory when one word
        std::string listed;
        Names converted;
    } cases[] = {
        {{"find . -name 'a\\*.txt' -exec \"$KOTOBANE\" /D -- {} +"}, "./a*.txt\n", {"a*.txt"}},
        {{"find . -name 'a\\?.txt' -print0 | xargs -0 \"$KOTOBANE\" /D --"},
         "./a?.txt\n",
         {"a?.txt"}},
        {{"/D", "a*.txt"}, "a*.txt\n", {"a*.txt"}},
        {{"/D", "ab*.txt"}, "abc.txt\n", {"abc.txt"}},  // names nothing: a pattern
    };
    const Names all = {"a*.txt", "a?.txt", "abc.txt", "ax.txt", "axe.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0]);
        for (const std::string& name : all) put(name, EUC);
        RunResult r;
        if (c.command.size() == 1) {
            harness::TerminalOptions options;
            options.whole_command = true;
            options.cwd = dir.path();
            options.env = {{"KOTOBANE", harness::command_prefix()[0]}, {"TMPDIR", tmp.path()}};
            harness::TerminalChild child({"/bin/sh", "-c", c.command[0]}, options);
            ASSERT_TRUE(child.started());
            harness::TerminalResult done = child.finish();
            ASSERT_TRUE(done.finished);
            r = done;
        } else {
            r = run(c.command);
        }
        EXPECT_EQ(r.out, c.listed);
        EXPECT_EQ(r.err, texts::BANNER);
        EXPECT_EQ(r.exit_status, 0);
        for (const std::string& name : all) {
            bool converted =
                std::find(c.converted.begin(), c.converted.end(), name) != c.converted.end();
            EXPECT_EQ(file(name), converted ? SJIS : EUC) << name;
        }
        EXPECT_EQ(harness::list_directory(dir.path()), all);
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    }
}

}  // namespace
