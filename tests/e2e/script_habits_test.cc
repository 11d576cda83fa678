// The command in scripts and pipelines: -q, a line for every name written out that is not
// converted, --keep-date, and the filters (the pattern "-", --stdout) with git's textconv.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "files_fixture.h"
#include "harness.h"
#include "samples.h"
#include "terminal.h"
#include "texts.h"

namespace {

using harness::RunResult;
using samples::EUC;
using samples::JIS_X_0212;
using samples::SJIS;

const std::string UTF8 = "\xe3\x81\x82\xe3\x81\x84\n";  // あい in UTF-8

class ScriptHabits : public harness::FilesFixture<> {
  protected:
    RunResult run(const std::vector<std::string>& args, const std::string& stdin_path = "",
                  const std::string& stdout_file = "") {
        harness::RunOptions options = harness::in_dirs(dir.path(), tmp.path());
        options.stdin_path = stdin_path;
        options.stdout_file = stdout_file;
        return harness::run(args, options);
    }
    // A shell pipeline with the built command as $KOTOBANE, run in the files' directory.
    harness::TerminalResult pipeline(const std::string& script,
                                     std::vector<std::pair<std::string, std::string>> env = {}) {
        harness::TerminalOptions options;
        options.whole_command = true;
        options.cwd = dir.path();
        env.emplace_back("KOTOBANE", harness::command_prefix()[0]);
        env.emplace_back("TMPDIR", tmp.path());
        options.env = env;
        harness::TerminalChild child({"/bin/sh", "-c", script}, options);
        EXPECT_TRUE(child.started()) << script;
        return child.finish();
    }
    bool windows_build() const { return harness::command_prefix().size() > 1; }
};

// -q leaves out the banner and the list; every message stays, and so does a report.
TEST_F(ScriptHabits, QuietKeepsTheMessagesOnly) {
    put("a.txt", EUC);
    put("b.txt", EUC);
    RunResult r = run({"-q", "/D", "a.txt", "b.txt"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(file("b.txt"), SJIS);

    put("bad.txt", JIS_X_0212);
    r = run({"/D", "--quiet", "--strict", "bad.txt", "none*"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, texts::verdict_line("bad.txt", 2, 1, 3, "8F", texts::REASON_JIS_X_0212));
    EXPECT_EQ(r.exit_status, 4);

    r = run({"/Q", "/D", "none*"});
    EXPECT_EQ(r.err, texts::NO_MATCH);
    EXPECT_EQ(r.exit_status, 1);

    r = run({"-q", "--check", "a.txt"});
    EXPECT_EQ(r.out, "a.txt: Shift_JIS" + texts::from_characters(2, 0, 0) + "\n")
        << "a report is the result, not a list";
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// A name written out in full is never passed over in silence: its line says why, the other
// files are converted, and the status is 1 at least. Wildcard matches are passed over quietly.
TEST_F(ScriptHabits, ANameWrittenOutThatIsNotConvertedHasItsLine) {
    put("a.txt", EUC);
    put(".hidden.txt", EUC);
    put("ro.txt", EUC);
    ::chmod((dir / "ro.txt").c_str(), 0444);
    ::mkdir((dir / "sub").c_str(), 0755);
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling.txt").c_str()), 0);
    RunResult r = run({"/D", "missing.txt", "sub", "sub/", ".hidden.txt", "ro.txt", "fifo.txt",
                       "dangling.txt", "a.txt", "*.none", "*.txt", "su?"});
    EXPECT_EQ(r.out, "a.txt\n");
    EXPECT_EQ(r.err, texts::BANNER + texts::about("missing.txt", texts::NAMED_MISSING) +
                         texts::about("sub", texts::NAMED_DIRECTORY) +
                         texts::about("sub/", texts::NAMED_DIRECTORY) +
                         texts::about(".hidden.txt", texts::NAMED_HIDDEN) +
                         texts::about("ro.txt", texts::NAMED_READ_ONLY) +
                         texts::about("fifo.txt", texts::NAMED_NOT_PLAIN) +
                         texts::about("dangling.txt", texts::NAMED_NOT_PLAIN));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(file(".hidden.txt"), EUC);
    EXPECT_EQ(file("ro.txt"), EUC);

    // A worse outcome keeps its status; nothing converted at all still says so.
    put("bad.txt", JIS_X_0212);
    r = run({"/D", "--strict", "bad.txt", "missing.txt"});
    EXPECT_EQ(r.exit_status, 4);
    r = run({"/D", "missing.txt"});
    EXPECT_EQ(r.err,
              texts::BANNER + texts::about("missing.txt", texts::NAMED_MISSING) + texts::NO_MATCH);
    EXPECT_EQ(r.exit_status, 1);
}

struct stat status_of(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Times far in the past, with nanoseconds, that a conversion would otherwise replace.
void set_old_times(const std::string& path) {
    struct timespec times[2] = {{946684800, 123456789}, {981158400, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void expect_old_times(const std::string& path, const std::string& what) {
    struct stat info = status_of(path);
    EXPECT_EQ(info.st_atim.tv_sec, 946684800) << what;
    EXPECT_EQ(info.st_atim.tv_nsec, 123456789) << what;
    EXPECT_EQ(info.st_mtim.tv_sec, 981158400) << what;
    EXPECT_EQ(info.st_mtim.tv_nsec, 987654321) << what;
}

// --keep-date: the converted file keeps its times of access and modification, whichever way
// the copy back takes (the temporary file moved into place, a new file beside it on another
// file system, a rewrite in place for a file with two names); without it they are new.
TEST_F(ScriptHabits, KeepDateKeepsBothTimesOnEveryWay) {
    put("moved.txt", EUC);
    put("linked.txt", EUC);
    ASSERT_EQ(::link((dir / "linked.txt").c_str(), (dir / "second.txt").c_str()), 0);
    put("plain.txt", EUC);
    for (const char* name : {"moved.txt", "linked.txt", "plain.txt"}) set_old_times(dir / name);
    RunResult r = run({"-q", "/D", "--keep-date", "moved.txt", "linked.txt"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    // Looked at before the test reads them, which would change their access times.
    expect_old_times(dir / "moved.txt", "moved into place");
    expect_old_times(dir / "linked.txt", "rewritten in place");
    EXPECT_EQ(file("moved.txt"), SJIS);
    EXPECT_EQ(file("second.txt"), SJIS) << "rewritten in place";

    r = run({"-q", "/D", "plain.txt"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_GT(status_of(dir / "plain.txt").st_mtim.tv_sec, 981158400) << "a new time without it";

    harness::SmallFileSystem elsewhere(1 << 20);
    if (!elsewhere.mounted()) return;
    put("beside.txt", EUC);
    set_old_times(dir / "beside.txt");
    harness::RunOptions options = harness::in_dirs(dir.path(), elsewhere.path());
    r = harness::run({"-q", "/D", "--keep-date", "beside.txt"}, options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    expect_old_times(dir / "beside.txt", "a new file beside it");
    EXPECT_EQ(file("beside.txt"), SJIS);
    EXPECT_TRUE(harness::list_directory(elsewhere.path()).empty());
}

// Another user's file that we may write is rewritten in place, and its times are not ours to
// set: with --keep-date it is not converted at all, and the copy error stops the run before a
// byte of it is written.
TEST_F(ScriptHabits, KeepDateLeavesAFileWhoseTimesCannotBeSet) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    const int nobody = 65534;
    ::chmod(dir.path().c_str(), 0777);
    ::chmod(tmp.path().c_str(), 0777);
    put("theirs.txt", EUC);
    ::chmod((dir / "theirs.txt").c_str(), 0666);  // root's, and nobody may write it
    set_old_times(dir / "theirs.txt");
    harness::RunOptions options = harness::in_dirs(dir.path(), tmp.path());
    options.run_as_uid = nobody;
    options.run_as_gid = nobody;
    RunResult r = harness::run({"-q", "/D", "--keep-date", "theirs.txt"}, options);
    EXPECT_EQ(r.err, texts::COPY_FAILED);
    EXPECT_EQ(r.exit_status, 2);
    // Read, as any reader reads it (its access time may move), and never written.
    EXPECT_EQ(status_of(dir / "theirs.txt").st_mtim.tv_sec, 981158400);
    EXPECT_EQ(file("theirs.txt"), EUC);
    EXPECT_EQ(harness::list_directory(dir.path()), (std::vector<std::string>{"theirs.txt"}))
        << "no backup is left";

    r = harness::run({"-q", "/D", "theirs.txt"}, options);
    EXPECT_EQ(r.exit_status, 0) << "without --keep-date it is converted in place";
    EXPECT_EQ(file("theirs.txt"), SJIS);
}

// The pattern "-": standard input converted onto standard output, with no temporary file, no
// list and no question; a lone "-" among the options is still passed over.
TEST_F(ScriptHabits, DashFiltersStandardInput) {
    put("in.euc", EUC + EUC);
    RunResult r = run({"-q", "/D", "/E", "-"}, dir / "in.euc");
    EXPECT_EQ(harness::hex(r.out), harness::hex(SJIS + SJIS));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("in.euc"), EUC + EUC);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "no temporary file";

    put("a.txt", EUC);
    r = run({"/D", "-", "a.txt"}, dir / "in.euc");
    EXPECT_EQ(r.out, "a.txt\n") << "a lone '-' before a pattern is passed over";
    EXPECT_EQ(file("a.txt"), SJIS);

    r = run({"/U", "--", "-"}, dir / "a.txt");
    EXPECT_EQ(harness::hex(r.out), harness::hex(EUC));
    EXPECT_EQ(r.err, texts::BANNER) << "the banner stays without -q";
}

// Through real pipes, with CR LF pairs that the pipe's pieces cut apart: every line end is
// translated as a file's would be, and nothing is read twice.
TEST_F(ScriptHabits, DashReadsAPipeAsAFile) {
    if (windows_build()) GTEST_SKIP() << "a POSIX shell pipeline";
    std::string sjis, euc;
    for (int i = 0; i < 300000; ++i) {
        sjis += "a\x82\xa0\r\n";  // five bytes: the pipe's pieces end anywhere in them
        euc += "a\xa4\xa2\n";
    }
    sjis += "\x82\xa0\r";  // a CR that ends the text
    euc += "\xa4\xa2\r";
    put("in.sjis", sjis);
    harness::TerminalResult r = pipeline("cat in.sjis | \"$KOTOBANE\" -q /U - | cat > out");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string out = file("out");
    EXPECT_EQ(out.size(), euc.size());
    EXPECT_TRUE(out == euc) << "the text differs";
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// An interrupt ends a filter that waits for its input, with status 3, at once: the read of
// standard input is not waited for.
TEST_F(ScriptHabits, AnInterruptEndsAFilterThatWaitsForInput) {
    if (windows_build()) GTEST_SKIP() << "a POSIX pipe and signal";
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    harness::TerminalOptions options;
    options.cwd = dir.path();
    options.env = {{"TMPDIR", tmp.path()}};
    options.stdin_fd = feed[0];
    harness::TerminalChild child({"-q", "/D", "-"}, options);
    ::close(feed[0]);
    ASSERT_TRUE(child.started());
    std::string wchan = "/proc/" + std::to_string(child.pid()) + "/wchan";
    ASSERT_TRUE(child.wait_until([&] {
        return harness::read_file(wchan).find("pipe_read") != std::string::npos;
    })) << "it waits in its read of the pipe";
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    EXPECT_TRUE(child.wait_until([&] { return child.ended(); }));
    harness::TerminalResult r = child.finish();
    ::close(feed[1]);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// --stdout: each named file's converted text, one after the other; the files stay as they are,
// times included. Read-only files are read, and hidden ones when they are named.
TEST_F(ScriptHabits, StdoutConvertsNamedFilesAndLeavesThem) {
    put("a.euc", EUC);
    put("ro.euc", EUC + EUC);
    ::chmod((dir / "ro.euc").c_str(), 0444);
    put(".h.euc", EUC);
    set_old_times(dir / "a.euc");
    RunResult r = run({"-q", "/D", "--stdout", "a.euc", "ro.euc", ".h.euc", "*.euc"});
    EXPECT_EQ(harness::hex(r.out), harness::hex(SJIS + SJIS + SJIS + SJIS + SJIS + SJIS + SJIS))
        << "the three named, then a.euc and ro.euc again by the wildcard";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    // Reading it may change its access time, as any reader's does; never its contents.
    EXPECT_EQ(status_of(dir / "a.euc").st_mtim.tv_sec, 981158400);
    EXPECT_EQ(file("a.euc"), EUC);
    EXPECT_EQ(file("ro.euc"), EUC + EUC);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// A filter never reads the file that its standard output is appended to, which would grow
// as fast as it is read: that input has its line, and the others are written.
TEST_F(ScriptHabits, AFilterRefusesTheFileThatIsItsOutput) {
    put("a.euc", EUC);
    put("out.txt", EUC);
    RunResult r = run({"-q", "/D", "--stdout", "out.txt", "a.euc"}, "", dir / "out.txt");
    EXPECT_EQ(r.err, texts::about("out.txt", texts::NAMED_IS_OUTPUT));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(harness::hex(file("out.txt")), harness::hex(EUC + SJIS)) << "a.euc only";

    put("out.txt", EUC);
    r = run({"-q", "/D", "-"}, dir / "out.txt", dir / "out.txt");
    EXPECT_EQ(r.err, texts::about("-", texts::NAMED_IS_OUTPUT) + texts::NO_MATCH);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(file("out.txt"), EUC);

    r = run({"-q", "/D", "-"}, "/dev/null", "/dev/null");
    EXPECT_EQ(r.err, "") << "a device is no file that grows";
    EXPECT_EQ(r.exit_status, 0);
}

// --stdout with recognition: each file from what it is; ASCII and UTF-8 as they are.
TEST_F(ScriptHabits, StdoutRecognisesEachFile) {
    put("e.txt", EUC);
    put("s.txt", samples::SJIS_LF);
    put("u.txt", UTF8);
    put("x.txt", "plain\n");
    RunResult r = run({"-q", "--to=utf-8", "--stdout", "e.txt", "s.txt", "u.txt", "x.txt"});
    EXPECT_EQ(harness::hex(r.out), harness::hex(UTF8 + UTF8 + UTF8 + "plain\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("e.txt"), EUC);
}

// Under --strict a filter stops at the first offence with status 4: its line, and standard
// output holds no more than the text converted before the offending character; the files after
// it are not read.
TEST_F(ScriptHabits, StrictFilterStopsAtTheFirstOffence) {
    put("a.euc", EUC);
    put("bad.euc", JIS_X_0212);
    put("c.euc", EUC);
    RunResult r = run({"-q", "/D", "--strict", "--stdout", "a.euc", "bad.euc", "c.euc"});
    EXPECT_EQ(r.err, texts::verdict_line("bad.euc", 2, 1, 3, "8F", texts::REASON_JIS_X_0212));
    EXPECT_EQ(r.exit_status, 4);
    std::string bad_before = "ab\r\n";  // what bad.euc converts to before its offence
    ASSERT_GE(r.out.size(), SJIS.size());
    EXPECT_EQ(r.out.substr(0, SJIS.size()), SJIS);
    EXPECT_EQ(bad_before.compare(0, r.out.size() - SJIS.size(), r.out, SJIS.size()), 0)
        << harness::hex(r.out);

    // A long text: what is written is a beginning of the converted text before the offence.
    std::string euc, sjis;
    for (int i = 0; i < 400000; ++i) {
        euc += EUC;
        sjis += SJIS;
    }
    put("long.euc", euc + JIS_X_0212);
    r = run({"-q", "/D", "--strict", "-"}, dir / "long.euc");
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(r.err, texts::verdict_line("-", 400002, 1, static_cast<long>(euc.size()) + 3, "8F",
                                         texts::REASON_JIS_X_0212));
    std::string whole = sjis + "ab\r\n";
    ASSERT_LE(r.out.size(), whole.size());
    EXPECT_TRUE(whole.compare(0, r.out.size(), r.out) == 0) << "not a beginning of the text";

    // A pair through Unicode is always judged: the same stop without --strict.
    put("bad.utf8", "ok\n\xff\n");
    r = run({"-q", "--from=utf-8", "--to=cp932", "-"}, dir / "bad.utf8");
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(harness::hex(r.out), harness::hex("ok\n")) << "the text before the offence";
}

// A write to standard output that fails is a failure of the run: its message and status 2,
// for a filter's text and for the list of a conversion in place alike.
TEST_F(ScriptHabits, AFailedWriteToStandardOutputIsReported) {
    if (windows_build()) GTEST_SKIP() << "/dev/full";
    put("in.euc", EUC);
    RunResult r = run({"-q", "/D", "-"}, dir / "in.euc", "/dev/full");
    EXPECT_EQ(r.err, texts::OUTPUT_FAILED);
    EXPECT_EQ(r.exit_status, 2);

    put("a.txt", EUC);
    r = run({"-q", "/D", "--stdout", "a.txt"}, "", "/dev/full");
    EXPECT_EQ(r.err, texts::OUTPUT_FAILED);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(file("a.txt"), EUC);

    r = run({"/D", "a.txt"}, "", "/dev/full");
    EXPECT_EQ(r.err, texts::BANNER + texts::OUTPUT_FAILED) << "the list could not be written";
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(file("a.txt"), SJIS) << "the file itself was converted";
}

// git shows Shift_JIS files through the README's textconv lines, and a textconv filter never
// fails: in a real repository with a CP932 file, a UTF-8 file that is EUC-JP as well ("café",
// which recognition cannot decide) and a binary ".txt", two commits, then git diff and
// git log -p. The CP932 text is shown in UTF-8, the others as they are.
TEST_F(ScriptHabits, GitShowsEveryFileThroughTextconv) {
    if (windows_build()) GTEST_SKIP() << "git runs the Linux command";
    if (std::system("git --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
    // 日本語のメモです。 in CP932, CR LF
    const std::string cp932 =
        "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x81\x83\x82\x82\xc5\x82\xb7\x81\x42\r\n";
    const std::string cp932_utf8 = "日本語のメモです。\r\n";
    harness::write_file(dir / "notes.txt", cp932);
    harness::write_file(dir / "cafe.txt", "caf\xc3\xa9\n");
    harness::write_file(dir / "binary.txt", std::string("\x00\xff\xfe\x01\x80\n", 6));
    std::string script =
        "export HOME=\"$PWD\" GIT_CONFIG_NOSYSTEM=1 GIT_PAGER=cat && git init -q repo && "
        "cd repo && git config user.email t@example.org && git config user.name t && "
        "git config diff.japanese.textconv \"$KOTOBANE -q --to=utf-8 --stdout --as-is\" && "
        "echo '*.txt diff=japanese' > .gitattributes && cp ../*.txt . && "
        "git add . && git commit -q -m one && "
        "cat ../notes.txt ../notes.txt > notes.txt && printf 'caf\\303\\251s\\n' > cafe.txt && "
        "printf '\\000\\377\\375\\n' > binary.txt && "
        "git diff --no-color > ../diff && git commit -q -a -m two && "
        "git log -p --no-color > ../log";
    harness::TerminalResult r = pipeline(script);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no line from the filter, none from git";
    for (const char* output : {"diff", "log"}) {
        SCOPED_TRACE(output);
        std::string shown = file(output);
        EXPECT_NE(shown.find(" " + cp932_utf8), std::string::npos) << shown;
        EXPECT_NE(shown.find("+" + cp932_utf8), std::string::npos) << shown;
        EXPECT_NE(shown.find("-caf\xc3\xa9\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("+caf\xc3\xa9s\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("binary.txt"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("fatal"), std::string::npos) << shown;
    }
    EXPECT_NE(file("log").find("+" + cp932_utf8), std::string::npos);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// 日本語の文章です。これは文字コードを調べるためのテストです。 in EUC-JP and in Shift_JIS.
const std::string SENTENCE_EUC =
    "\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xca\xb8\xbe\xcf\xa4\xc7\xa4\xb9\xa1\xa3\xa4\xb3\xa4\xec"
    "\xa4\xcf\xca\xb8\xbb\xfa\xa5\xb3\xa1\xbc\xa5\xc9\xa4\xf2\xc4\xb4\xa4\xd9\xa4\xeb\xa4\xbf"
    "\xa4\xe1\xa4\xce\xa5\xc6\xa5\xb9\xa5\xc8\xa4\xc7\xa4\xb9\xa1\xa3\n";
const std::string SENTENCE_SJIS =
    "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd\x82\xc5\x82\xb7\x81\x42\x82\xb1\x82\xea"
    "\x82\xcd\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xf0\x92\xb2\x82\xd7\x82\xe9\x82\xbd"
    "\x82\xdf\x82\xcc\x83\x65\x83\x58\x83\x67\x82\xc5\x82\xb7\x81\x42\n";

// --check --porcelain: one line per file, TOKEN<TAB>NAME, the same bytes whatever the locale,
// whatever the name holds; -z ends each with NUL. The tokens are the names that --from takes.
TEST_F(ScriptHabits, PorcelainLinesForScripts) {
    put("ascii.txt", "plain\n");
    put("bom.txt", "\xef\xbb\xbf" + UTF8);
    put("cafe.txt", "caf\xc3\xa9\n");
    put("euc.txt", SENTENCE_EUC + SENTENCE_EUC);
    put("none.txt", "\x82\xa0\xff\n");
    put("sjis.txt", SENTENCE_SJIS + SENTENCE_SJIS);
    put("utf8.txt", UTF8);
    put("y.txt: EUC-JP", "ascii\n");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ascii", "ascii.txt"}, {"utf-8-bom", "bom.txt"},   {"utf-8", "cafe.txt"},
        {"euc-jp", "euc.txt"},  {"none", "none.txt"},       {"shift_jis", "sjis.txt"},
        {"utf-8", "utf8.txt"},  {"ascii", "y.txt: EUC-JP"},
    };
    std::string lines, nul_ended;
    for (const auto& [token, name] : expected) {
        lines += token + "\t" + name + "\n";
        nul_ended += token + "\t" + name + std::string(1, '\0');
    }
    for (const char* locale : {"C", "ja_XX.UTF-8", "ja_XX.eucJP"}) {
        SCOPED_TRACE(locale);
        harness::RunOptions options = harness::in_dirs(dir.path(), tmp.path());
        options.env = {{"LANG", locale}};
        RunResult r = harness::run({"-q", "--check", "--porcelain", "*"}, options);
        EXPECT_EQ(harness::hex(r.out), harness::hex(lines));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_status, 4) << "a file is in no one encoding";
        RunResult z = harness::run({"-q", "--check", "-z", "*"}, options);
        EXPECT_EQ(harness::hex(z.out), harness::hex(nul_ended));
        EXPECT_EQ(z.exit_status, 4);
    }
    // A check of one given conversion: the source's name, or none with the offence's line.
    RunResult given = run({"-q", "/U", "--check", "--porcelain", "sjis.txt", "none.txt"});
    EXPECT_EQ(given.out, "shift_jis\tsjis.txt\nnone\tnone.txt\n");
    EXPECT_NE(given.err.find("none.txt:1:3:"), std::string::npos) << given.err;
    EXPECT_EQ(given.exit_status, 4);
    EXPECT_EQ(file("euc.txt"), SENTENCE_EUC + SENTENCE_EUC) << "nothing is converted";
}

// --as-is: a file that the filter would leave goes out as it is, with its line (but under -q)
// and status 0, on a named file and on standard input; a file it converts is converted.
TEST_F(ScriptHabits, AsIsWritesWhatItWouldLeaveUnchanged) {
    const std::string cafe = "caf\xc3\xa9\n";  // UTF-8, and EUC-JP as well
    const std::string broken = "\x82\xa0\xff\n";
    put("cafe.txt", cafe);
    put("broken.txt", broken);
    put("sjis.txt", SJIS);
    put("in", broken);
    struct Case {
        std::vector<std::string> args;
        std::string stdin_name;
        std::string out;
        bool line;
    } cases[] = {
        {{"-q", "--to=utf-8", "--stdout", "--as-is", "cafe.txt"}, "", cafe, false},
        {{"--to=utf-8", "--stdout", "--as-is", "cafe.txt", "broken.txt"}, "", cafe + broken, true},
        {{"-q", "--from=cp932", "--to=utf-8", "--stdout", "--as-is", "broken.txt"},
         "",
         broken,
         false},
        {{"-q", "--from=cp932", "--to=utf-8", "--as-is", "-"}, "in", broken, false},
        {{"-q", "--to=utf-8", "--as-is", "-"}, "in", broken, false},
        {{"-q", "--from=cp932", "--to=utf-8", "--as-is", "-"},
         "sjis.txt",
         "\xe3\x81\x82\xe3\x81\x84\r\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        RunResult r = run(c.args, c.stdin_name.empty() ? "" : dir / c.stdin_name);
        EXPECT_EQ(harness::hex(r.out), harness::hex(c.out));
        EXPECT_EQ(r.err.find("broken.txt") != std::string::npos, c.line) << r.err;
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
    }
    // Without it, the same file stops the filter with status 4.
    EXPECT_EQ(run({"-q", "--to=utf-8", "--stdout", "broken.txt"}).exit_status, 4);
    EXPECT_EQ(file("broken.txt"), broken);
}

}  // namespace
