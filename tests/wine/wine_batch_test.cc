// The batch of kotobane.exe under wine: Windows patterns and the prefixes that they list, the
// read-only, hidden and system attributes, directories, the stop at the first failure, hard
// links, and the lead bytes of the ANSI code page in a pattern.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "samples.h"
#include "texts.h"
#include "wine_support.h"

namespace {

using harness::RunResult;
using Lines = std::vector<std::string>;

const std::string BANNER = texts::crlf(texts::BANNER);

using samples::EUC;
using samples::EUC_CUT_AT_END;
using samples::SJIS;

class WineBatch : public ::testing::Test {
  protected:
    harness::TempDir dir;
    void put(const std::string& name, const std::string& bytes) {
        harness::write_file(dir / name, bytes);
    }
    std::string file(const std::string& name) { return harness::read_file(dir / name); }
    void TearDown() override {
        EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty())
            << "the temporary file is gone";
    }
};

TEST_F(WineBatch, PatternsListTheirDirectoryPartAsGiven) {
    struct Case {
        std::string pattern;
        std::string file;    // under the test's directory
        std::string listed;  // as the command writes it
    };
    harness::TempDir other;
    const std::string absolute = wine::windows_path(other.path()) + "\\";
    const Case cases[] = {
        {"sub\\*.txt", "sub/a.txt", "sub\\a.txt"},
        {"a/b\\*.txt", "a/b/x.txt", "a/b\\x.txt"},
        {"a\\b/*.txt", "a/b/x.txt", "a\\b/x.txt"},
        {"Z:*.txt", "c.txt", "Z:c.txt"},  // drive-relative: the cwd is on Z:
        {"*.txt", "c.txt", "c.txt"},
        {"c.txt", "c.txt", "c.txt"},
    };
    for (const Case& c : cases) {
        harness::TempDir work;
        ::mkdir((work / "sub").c_str(), 0755);
        ::mkdir((work / "a").c_str(), 0755);
        ::mkdir((work / "a/b").c_str(), 0755);
        harness::write_file(work / c.file, EUC);
        RunResult r = wine::run({"/D", c.pattern}, work.path());
        EXPECT_EQ(r.out, c.listed + "\r\n") << c.pattern;
        EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER)) << c.pattern;
        EXPECT_EQ(r.exit_status, 0) << c.pattern;
        EXPECT_EQ(harness::hex(harness::read_file(work / c.file)), harness::hex(SJIS)) << c.pattern;
    }
    harness::write_file(other / "d.txt", EUC);
    RunResult r = wine::run({"/D", absolute + "*.txt"}, dir.path());
    EXPECT_EQ(r.out, absolute + "d.txt\r\n");
    EXPECT_EQ(harness::read_file(other / "d.txt"), SJIS);
}

TEST_F(WineBatch, AttributesAndDirectoriesArePassedOver) {
    for (const char* name : {"plain.txt", "archive.txt", "readonly.txt", "mode.txt", "hidden.txt",
                             "system.txt", ".dot.txt"}) {
        put(name, EUC);
    }
    ::mkdir((dir / "folder.txt").c_str(), 0755);
    const std::string win = wine::windows_path(dir.path()) + "\\";
    ASSERT_EQ(wine::run_tool({"attrib", "+r", win + "readonly.txt"}), 0);
    ASSERT_EQ(wine::run_tool({"attrib", "+h", win + "hidden.txt"}), 0);
    ASSERT_EQ(wine::run_tool({"attrib", "+s", win + "system.txt"}), 0);
    ASSERT_EQ(wine::run_tool({"attrib", "+a", win + "archive.txt"}), 0);
    ::chmod((dir / "mode.txt").c_str(), 0444);  // no write bit: wine's read-only

    RunResult r = wine::run({"/D", "*.txt"}, dir.path());
    EXPECT_EQ(harness::sorted_lines(r.out), (Lines{"archive.txt\r", "plain.txt\r"}));
    EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("plain.txt"), SJIS);
    EXPECT_EQ(file("archive.txt"), SJIS);
    for (const char* name : {"readonly.txt", "mode.txt", "hidden.txt", "system.txt", ".dot.txt"}) {
        EXPECT_EQ(file(name), EUC) << name;
    }

    // Patterns that match only such files and directories find no file at all; each name
    // written out says why (wine shows a name that begins with '.' as hidden).
    r = wine::run({"/D", "readonly.txt", "hidden.txt", "system.txt", "folder.txt", "mode.txt",
                   ".dot.txt", "none*.txt"},
                  dir.path());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        harness::hex(r.err),
        harness::hex(BANNER +
                     texts::crlf(texts::about("readonly.txt", texts::NAMED_READ_ONLY) +
                                 texts::about("hidden.txt", texts::NAMED_HIDDEN) +
                                 texts::about("system.txt", texts::NAMED_SYSTEM) +
                                 texts::about("folder.txt", texts::NAMED_DIRECTORY) +
                                 texts::about("mode.txt", texts::NAMED_READ_ONLY) +
                                 texts::about(".dot.txt", texts::NAMED_HIDDEN) + texts::NO_MATCH)));
    EXPECT_EQ(r.exit_status, 1);
}

TEST_F(WineBatch, FirstFailureStopsTheBatch) {
    put("a.txt", EUC);
    put("b.txt", EUC_CUT_AT_END);
    put("c.txt", EUC);
    RunResult r = wine::run({"/D", "none.txt", "a.txt", "b.txt", "c.txt"}, dir.path());
    EXPECT_EQ(r.out, "a.txt\r\nb.txt\r\n");
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(
                  BANNER +
                  texts::crlf(texts::about("none.txt", texts::NAMED_MISSING) + texts::FILE_ACCESS +
                              texts::verdict_line("b.txt", 1, 3, 2, "A4", texts::REASON_CUT_OFF))));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(file("b.txt"), EUC_CUT_AT_END);
    EXPECT_EQ(file("c.txt"), EUC);
}

// One file under two names (given twice, and a second hard link that the pattern matches) is
// listed and converted once: a second conversion would read 8E B1 as the Shift_JIS pair 8E B1.
TEST_F(WineBatch, AFileUnderTwoNamesIsConvertedOnce) {
    put("a.txt", "\xb1\n");  // half-width katakana ア in Shift_JIS
    ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
    RunResult r = wine::run({"/U", "a.txt", "*.txt"}, dir.path());
    EXPECT_EQ(r.out, "a.txt\r\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(harness::hex(file("a.txt")), harness::hex("\x8e\xb1\n"));
    EXPECT_EQ(harness::hex(file("b.txt")), harness::hex("\x8e\xb1\n"));
}

// The runtime expands no wildcard: were "*.txt" replaced by the names it matches, "-u.txt"
// would come first and be read as a group of option letters.
TEST_F(WineBatch, WildcardsReachTheCommandAsTyped) {
    put("-u.txt", EUC);
    put("a.txt", EUC);
    RunResult r = wine::run({"/D", "*.txt"}, dir.path());
    EXPECT_EQ(harness::sorted_lines(r.out), (Lines{"-u.txt\r", "a.txt\r"}));
    EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("-u.txt"), SJIS);
}

// After "--", and after the first pattern, arguments that begin with "-" are patterns.
TEST_F(WineBatch, DoubleDashEndsTheOptions) {
    const struct {
        std::vector<std::string> args;
        std::string listed;
    } cases[] = {
        {{"/D", "--", "-x.txt", "--help"}, "-x.txt\r\n--help\r\n"},
        {{"/D", "a.txt", "--version"}, "a.txt\r\n--version\r\n"},
    };
    for (const auto& c : cases) {
        harness::TempDir work;
        for (const char* name : {"-x.txt", "--help", "--version", "a.txt"}) {
            harness::write_file(work / name, EUC);
        }
        RunResult r = wine::run(c.args, work.path());
        EXPECT_EQ(r.out, c.listed) << c.args[1];
        EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER)) << c.args[1];
        EXPECT_EQ(r.exit_status, 0) << c.args[1];
        for (const char* name : {"-x.txt", "--help", "--version", "a.txt"}) {
            bool listed = c.listed.find(std::string(name) + "\r\n") != std::string::npos;
            EXPECT_EQ(harness::read_file(work / name), listed ? SJIS : EUC) << name;
        }
    }
}

// A file with a second name is rewritten where it is, so that both names see the new text;
// a file with one name is swapped whole, and nothing is left beside it.
TEST_F(WineBatch, HardLinksKeepSharingTheNewContents) {
    put("a.txt", EUC);
    ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "other-name").c_str()), 0);
    put("single.txt", EUC);
    RunResult r = wine::run({"/D", "a.txt", "single.txt"}, dir.path());
    EXPECT_EQ(r.out, "a.txt\r\nsingle.txt\r\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(file("other-name"), SJIS);
    EXPECT_EQ(file("single.txt"), SJIS);
    EXPECT_EQ(harness::list_directory(dir.path()), (Lines{"a.txt", "other-name", "single.txt"}));
}

// The bytes that lead a two-byte character are the ANSI code page's: under code page 1252
// "é\" is a directory and its separator; under code page 932 the 5C of 表 (95 5C) is no
// separator. The names reach the program in the code page, from the UTF-8 of the locale.
TEST_F(WineBatch, LeadBytesAreThoseOfTheAnsiCodePage) {
    ::mkdir((dir / "\xc3\xa9").c_str(), 0755);  // é
    put("\xc3\xa9/a.txt", EUC);
    RunResult r = wine::run({"/D", "\xc3\xa9\\*.txt"}, dir.path(),
                            {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}});
    EXPECT_EQ(harness::hex(r.out), harness::hex("\xe9\\a.txt\r\n"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("\xc3\xa9/a.txt"), SJIS);

    put("\xe8\xa1\xa8"
        "a.txt",
        EUC);  // 表a.txt
    r = wine::run({"/D", "\xe8\xa1\xa8*.txt"}, dir.path(),
                  {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}});
    EXPECT_EQ(harness::hex(r.out), harness::hex("\x95\x5c"
                                                "a.txt\r\n"))
        << "needs the ja_JP.UTF-8 locale";
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("\xe8\xa1\xa8"
                   "a.txt"),
              SJIS);
}

}  // namespace

namespace {

// A directory under `dir` whose Windows path, with its closing backslash, is `length`
// characters long: components of `fill` (one character each, however many bytes its UTF-8
// takes on the Unix side) separated by backslashes, none longer than the file systems' 255.
// Its Unix path, or empty when `dir` is too long already.
std::string deep_directory(const harness::TempDir& dir, std::size_t length,
                           const std::string& fill) {
    std::string windows = wine::windows_path(dir.path()) + "\\";
    if (windows.size() + 2 > length) return "";
    std::string path = dir.path();
    std::size_t left = length - windows.size();  // the components and their backslashes
    while (left > 0) {
        std::size_t characters = std::min<std::size_t>(left - 1, 80);
        if (left - 1 - characters == 1) --characters;  // no last component of none
        std::string component;
        for (std::size_t i = 0; i < characters; ++i) component += fill;
        path += "/" + component;
        ::mkdir(path.c_str(), 0755);
        left -= characters + 1;
    }
    return path;
}

}  // namespace

// The system takes paths of up to 259 characters, a Japanese character of code page 932 one of
// them, and a copy back needs 12 more beside the file for its own files: a file whose path, or
// whose directory's with those 12, is longer is said to be too long, by its name, and the batch
// goes on with the next. --check, which makes nothing beside the file, needs no room for them.
TEST_F(WineBatch, PathsAroundTheSystemsLimits) {
    const std::string HYOU = "\xe8\xa1\xa8";  // 表
    struct Case {
        const char* what;
        std::size_t directory;  // the Windows path's length, with its closing backslash
        std::string fill;
        std::size_t name;  // the file name's length, as "n...n.txt"
        bool converted;
    } cases[] = {
        {"the most room that a copy back needs", 247, "d", 5, true},
        {"one character less than it needs", 248, "d", 5, false},
        {"a full path of 259 characters", 200, "d", 59, true},
        {"a full path of 260 characters", 200, "d", 60, false},
        {"Japanese characters count once", 247, HYOU, 5, true},
        {"and one more is too many", 248, HYOU, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::TempDir work;
        std::string deep = deep_directory(work, c.directory, c.fill);
        ASSERT_FALSE(deep.empty());
        std::string name = std::string(c.name - 4, 'n') + ".txt";
        harness::write_file(deep + "/" + name, EUC);
        harness::write_file(work / "next.txt", EUC);
        // Named, from the directory itself; then matched by a wildcard, with a second pattern.
        RunResult r = wine::run({"/D", name, wine::windows_path(work / "next.txt")}, deep);
        std::string next = wine::windows_path(work / "next.txt");
        if (c.converted) {
            EXPECT_EQ(r.out, name + "\r\n" + next + "\r\n");
            EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER));
            EXPECT_EQ(r.exit_status, 0);
        } else {
            EXPECT_EQ(r.out, next + "\r\n") << "the batch goes on";
            EXPECT_EQ(
                harness::hex(r.err),
                harness::hex(BANNER + texts::crlf(texts::about(name, texts::NAMED_TOO_LONG))));
            EXPECT_EQ(r.exit_status, 1);
        }
        EXPECT_EQ(harness::read_file(deep + "/" + name), c.converted ? SJIS : EUC);
        EXPECT_EQ(harness::read_file(work / "next.txt"), SJIS);
        EXPECT_EQ(harness::list_directory(deep), (Lines{name})) << "nothing left beside it";
        harness::write_file(deep + "/" + name, EUC);
        r = wine::run({"/D", "n*.txt"}, deep);
        if (c.converted) {
            EXPECT_EQ(r.out, name + "\r\n");
            EXPECT_EQ(r.exit_status, 0);
        } else {
            EXPECT_EQ(harness::hex(r.err),
                      harness::hex(BANNER + texts::crlf(texts::about(name, texts::NAMED_TOO_LONG) +
                                                        texts::NO_MATCH)))
                << "a wildcard match is said of too";
            EXPECT_EQ(r.exit_status, 1);
        }
    }
}

// A path longer than the system takes, written out in full, is too long rather than missing,
// and --check, which needs no room beside the file, reads a file that /D could not convert.
TEST_F(WineBatch, ALongPathIsTooLongAndCheckNeedsNoRoom) {
    harness::TempDir work;
    std::string deep = deep_directory(work, 250, "d");
    ASSERT_FALSE(deep.empty());
    harness::write_file(deep + "/a.txt", SJIS);
    std::string full = wine::windows_path(deep) + "\\a.txt";
    RunResult r = wine::run({"--check", full}, dir.path());
    EXPECT_EQ(r.out, full + ": Shift_JIS" + texts::from_characters(2, 0, 0) + "\r\n");
    EXPECT_EQ(r.exit_status, 0);

    std::string longer = deep_directory(work, 262, "e");
    ASSERT_FALSE(longer.empty());
    harness::write_file(longer + "/a.txt", EUC);
    std::string too_long = wine::windows_path(longer) + "\\a.txt";
    r = wine::run({"/D", too_long}, dir.path());
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(BANNER + texts::crlf(texts::about(too_long, texts::NAMED_TOO_LONG) +
                                                texts::NO_MATCH)));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(harness::read_file(longer + "/a.txt"), EUC);
}

// ReplaceFileA under wine is two renames: the file to ".ktbXXXX.old", then ".ktbXXXX" to the
// file. A run killed between them leaves the file's name empty, its old text in the one and its
// new text in the other (as here, made as that kill leaves them). The next run that is given
// the name says it is missing and names both; which file they were is not known, so nothing is
// moved. Even where dot files are shown, they are never taken for files to convert.
TEST_F(WineBatch, AKillBetweenTheTwoRenamesIsNamedByTheNextRun) {
    put(".ktb1a2b.old", EUC);  // the old text
    put(".ktb1a2b", SJIS);     // the new text
    put("b.txt", EUC);
    const std::string win = wine::windows_path(dir.path()) + "\\";
    RunResult r = wine::run({"/D", "a.txt"}, dir.path());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        harness::hex(r.err),
        harness::hex(BANNER + texts::crlf(texts::about("a.txt", texts::NAMED_MISSING) +
                                          texts::about(win + ".ktb1a2b.old", texts::LEFT_OLD_TEXT) +
                                          texts::about(win + ".ktb1a2b", texts::LEFT_NEW_TEXT) +
                                          texts::NO_MATCH)));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(file(".ktb1a2b.old"), EUC);
    EXPECT_EQ(file(".ktb1a2b"), SJIS);
    // A run that converts another file there names them as what a killed run left.
    r = wine::run({"/D", "b.txt"}, dir.path());
    EXPECT_EQ(r.out, "b.txt\r\n");
    EXPECT_EQ(
        harness::sorted_lines(r.err),
        harness::sorted_lines(
            BANNER + texts::crlf(texts::about(win + ".ktb1a2b.old", texts::LEFT_BY_EARLIER_RUN) +
                                 texts::about(win + ".ktb1a2b", texts::LEFT_BY_EARLIER_RUN))));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("b.txt"), SJIS);

    // With wine's dot files shown as plain files, a wildcard still passes ours over.
    ASSERT_EQ(wine::run_tool(
                  {"reg", "add", "HKCU\\Software\\Wine", "/v", "ShowDotFiles", "/d", "Y", "/f"}),
              0);
    put("b.txt", EUC);
    r = wine::run({"/D", "*"}, dir.path());
    ASSERT_EQ(wine::run_tool(
                  {"reg", "add", "HKCU\\Software\\Wine", "/v", "ShowDotFiles", "/d", "N", "/f"}),
              0);
    EXPECT_EQ(r.out, "b.txt\r\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file(".ktb1a2b.old"), EUC);
    EXPECT_EQ(file(".ktb1a2b"), SJIS);
}

// What a killed run left beside a file (here, the new file of a swap whose run ended between
// letting it stay and the swap; an earlier version's longer name) and in the temporary
// directory is held by no process: the next run that converts a file there names each, and
// leaves them; a file of ours that a run holds is not named.
TEST_F(WineBatch, WhatAKilledRunLeftIsNamedByTheNextRun) {
    put(".ktb0c0d", SJIS);
    put(".ktbcf359e4d4c4cfa9c", SJIS);
    put("b.txt", EUC);
    harness::write_file(wine::temp_dir() + "/ktb1f.tmp", "");
    const std::string win = wine::windows_path(dir.path()) + "\\";
    const std::string temp = wine::windows_path(wine::temp_dir()) + "\\";
    RunResult r = wine::run({"/D", "b.txt"}, dir.path());
    harness::delete_file(wine::temp_dir() + "/ktb1f.tmp");
    EXPECT_EQ(r.out, "b.txt\r\n");
    EXPECT_EQ(
        harness::sorted_lines(r.err),
        harness::sorted_lines(
            BANNER +
            texts::crlf(texts::about(temp + "ktb1f.tmp", texts::LEFT_BY_EARLIER_RUN) +
                        texts::about(win + ".ktb0c0d", texts::LEFT_BY_EARLIER_RUN) +
                        texts::about(win + ".ktbcf359e4d4c4cfa9c", texts::LEFT_BY_EARLIER_RUN))));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("b.txt"), SJIS);
    EXPECT_EQ(file(".ktb0c0d"), SJIS) << "named, not removed";
}
