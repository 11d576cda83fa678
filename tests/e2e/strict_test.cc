// --strict and --check as a user meets them: a tree of mixed files, where only the files that
// are well-formed in the source encoding are converted, the others stay byte for byte with one
// line each on standard error, and the exit status says so; --check changes nothing at all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.h"
#include "harness.h"
#include "iconv_oracle.h"
#include "samples.h"
#include "texts.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

using samples::CR_LF;
using samples::EUC;
using samples::JIS_X_0212;
using samples::SJIS;
using samples::SJIS_LF;

class Strict : public harness::FilesFixture<> {
  protected:
    void put_mixed_tree() {
        put("a.txt", EUC);
        put("b.txt", SJIS_LF);
        put("c.txt", JIS_X_0212);
        put("d.txt", CR_LF);
        put("e.txt", EUC);
    }
    std::string mixed_tree_verdicts() {
        // Shift_JIS under /D: the judgement's verdict, in place of EUC-JP's offence at 0x82.
        return texts::verdict_line("b.txt", 1, 1, 0, "82 A0", texts::REASON_LOOKS_LIKE_SJIS) +
               texts::verdict_line("c.txt", 2, 1, 3, "8F", texts::REASON_JIS_X_0212) +
               texts::verdict_line("d.txt", 1, 3, 2, "0D 0A", texts::REASON_CR_LF);
    }
};

// The good files are converted, the others stay as they were, one line each, and status 4;
// the batch goes on past each of them.
TEST_F(Strict, ConvertsOnlyWellFormedFiles) {
    put_mixed_tree();
    RunResult r = run({"/D", "--strict", "*.txt"});
    EXPECT_EQ(r.out, "a.txt\nb.txt\nc.txt\nd.txt\ne.txt\n");
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + mixed_tree_verdicts()));
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(file("e.txt"), SJIS);
    EXPECT_EQ(file("b.txt"), SJIS_LF);
    EXPECT_EQ(file("c.txt"), JIS_X_0212);
    EXPECT_EQ(file("d.txt"), CR_LF);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());

    // Its own output is Shift_JIS now: a second run changes nothing.
    RunResult again = run({"/D", "--strict", "a.txt", "e.txt"});
    EXPECT_EQ(again.exit_status, 4);
    EXPECT_EQ(file("a.txt"), SJIS);
    EXPECT_EQ(file("e.txt"), SJIS);

    // With /C a CR LF is no offence, and options mix in any order before the patterns.
    RunResult code_only = run({"--strict", "/D", "/C", "d.txt"});
    EXPECT_EQ(code_only.err, texts::BANNER);
    EXPECT_EQ(code_only.exit_status, 0);
    EXPECT_EQ(file("d.txt"), "\x82\xa0\r\n");
}

// --check reads and judges, writes nothing and makes no temporary file; /E asks nothing.
TEST_F(Strict, CheckChangesNothing) {
    put_mixed_tree();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/D", "--check", "*.txt"},
                                                 {"/D", "/E", "--check", "*.txt"},
                                                 {"/D", "--strict", "--check", "*.txt"}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.out, "a.txt\nb.txt\nc.txt\nd.txt\ne.txt\n") << args[1];
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + mixed_tree_verdicts()));
        EXPECT_EQ(r.exit_status, 4);
        EXPECT_EQ(file("a.txt"), EUC);
        EXPECT_EQ(file("b.txt"), SJIS_LF);
        EXPECT_EQ(file("c.txt"), JIS_X_0212);
        EXPECT_EQ(file("d.txt"), CR_LF);
        EXPECT_EQ(file("e.txt"), EUC);
    }
    // All well-formed: status 0, and a temporary directory that does not exist is no matter.
    RunResult r = harness::run({"/D", "--check", "a.txt", "e.txt"},
                               harness::in_dirs(dir.path(), dir / "missing"));
    EXPECT_EQ(r.err, texts::BANNER);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(harness::list_directory(dir.path()),
              (Names{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
}

// /U over files that are EUC-JP already: they read as Shift_JIS too, but look like EUC-JP.
TEST_F(Strict, ShiftJisThatLooksLikeEucJpIsLeft) {
    put("a.txt", "x" + EUC);
    put("b.txt", "\xa5\xa2\n");  // ア in EUC-JP: as Shift_JIS ･｢, but EUC-JP's katakana
    put("s.txt", SJIS);
    RunResult r = run({"/U", "--strict", "*.txt"});
    EXPECT_EQ(
        harness::hex(r.err),
        harness::hex(texts::BANNER +
                     texts::verdict_line("a.txt", 1, 2, 1, "A4 A2", texts::REASON_LOOKS_LIKE_EUC) +
                     texts::verdict_line("b.txt", 1, 1, 0, "A5 A2", texts::REASON_LOOKS_LIKE_EUC)));
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(file("a.txt"), "x" + EUC);
    EXPECT_EQ(file("b.txt"), "\xa5\xa2\n");
    EXPECT_EQ(file("s.txt"), EUC);
}

// Shift_JIS with bytes after the end-of-file mark: /U would drop them.
TEST_F(Strict, DataAfterTheEndMarkIsAnOffenceUnlessCodeOnly) {
    put("a.txt", "\x82\xa0\x1a");
    put("b.txt",
        "\x82\xa0\r\n\x1a"
        "tail");
    RunResult r = run({"/U", "--strict", "*.txt"});
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::BANNER + texts::verdict_line("b.txt", 2, 1, 4, "1A 74",
                                                               texts::REASON_AFTER_END_MARK)));
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(file("a.txt"), "\xa4\xa2");
    EXPECT_EQ(file("b.txt"),
              "\x82\xa0\r\n\x1a"
              "tail");
    EXPECT_EQ(run({"/U", "/C", "--strict", "b.txt"}).exit_status, 0);
}

// A failure still stops the batch with status 2, and no match is still 1.
TEST_F(Strict, FailuresKeepTheirStatus) {
    put("a.txt", SJIS_LF);
    EXPECT_EQ(run({"/D", "--strict", "none*"}).exit_status, 1);
    RunResult r =
        harness::run({"/D", "--strict", "a.txt"}, harness::in_dirs(dir.path(), dir / "missing"));
    EXPECT_EQ(r.err, texts::BANNER + texts::FILE_ACCESS +
                         texts::shift_jis_of(texts::utf8::working_directory(dir / "missing")));
    EXPECT_EQ(r.exit_status, 2);
}

// Real text: Debian's EDICT holds JIS X 0212 characters (0x8F); the first is reported where
// it stands, and the file is left as it is.
TEST_F(Strict, EdictIsReportedAtItsFirstJisX0212Character) {
    const std::string edict = harness::read_file("/usr/share/edict/edict");
    if (edict.empty()) GTEST_SKIP() << "no /usr/share/edict/edict (package edict)";
    // The first 0x8F that begins a character; EDICT is EUC-JP, so the bytes before it pair up.
    std::size_t at = 0;
    while (at < edict.size() && static_cast<unsigned char>(edict[at]) != 0x8F) {
        at += static_cast<unsigned char>(edict[at]) < 0x80 ? 1 : 2;
    }
    ASSERT_LT(at, edict.size()) << "EDICT has no JIS X 0212 character";
    std::size_t line_start = edict.rfind('\n', at);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    int line = 1;
    for (std::size_t i = 0; i < at; ++i) line += edict[i] == '\n' ? 1 : 0;
    put("edict", edict);
    RunResult r = run({"/D", "--strict", "edict"});
    EXPECT_EQ(
        harness::hex(r.err),
        harness::hex(texts::BANNER +
                     texts::verdict_line("edict", line, static_cast<int>(at - line_start) + 1,
                                         static_cast<int>(at), "8F", texts::REASON_JIS_X_0212)));
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_TRUE(file("edict") == edict);
}

// Without --strict, /D and /U leave a file that is evidently in another encoding (UTF-8, their
// own target, the other side's text, UTF-16) with its line and status 4, and the batch goes
// on; --force converts it as the arithmetic always did; a damaged file that no other encoding
// explains better, and the file in the source encoding, convert as before.
TEST_F(Strict, DirectionsLeaveAFileInAnotherEncodingUnlessForced) {
    struct Case {
        const char* what;
        const char* direction;
        std::string text;
        std::string line;  // the verdict's line; empty when the file converts
    } cases[] = {
        {"UTF-8 under /D", "/D", "\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\n",
         texts::verdict_line("x.txt", 1, 1, 0, "E6 9D B1", texts::REASON_LOOKS_LIKE_UTF8)},
        {"UTF-8 under /U", "/U", "\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\n",
         texts::verdict_line("x.txt", 1, 1, 0, "E6 9D B1", texts::REASON_LOOKS_LIKE_UTF8)},
        {"/D's own output", "/D", SJIS,
         texts::verdict_line("x.txt", 1, 1, 0, "82 A0", texts::REASON_LOOKS_LIKE_SJIS)},
        {"EUC-JP under /U", "/U", EUC,
         texts::verdict_line("x.txt", 1, 1, 0, "A4 A2", texts::REASON_LOOKS_LIKE_EUC)},
        {"UTF-16 under /D", "/D", std::string("\xff\xfe\x42\x30\n\0", 6),
         texts::verdict_line("x.txt", 1, 1, 0, "FF FE", texts::REASON_LOOKS_LIKE_WIDE)},
        // A stray byte in EUC-JP text: in no encoding, so converted as the arithmetic says.
        {"damaged EUC-JP", "/D", "\xa4\xa2\xa4\xa4\x80\n", ""},
        {"EUC-JP under /D", "/D", EUC, ""},
        {"Shift_JIS under /U", "/U", SJIS_LF, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("x.txt", c.text);
        put("y.txt", c.direction == std::string("/D") ? EUC : SJIS_LF);
        RunResult r = run({c.direction, "x.txt", "y.txt"});
        EXPECT_EQ(r.out, "x.txt\ny.txt\n");
        std::string forcible =
            c.line.empty() ? ""
                           : c.line.substr(0, c.line.size() - 1) + texts::FORCE_CONVERTS + "\n";
        EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + forcible));
        EXPECT_EQ(r.exit_status, c.line.empty() ? 0 : 4);
        EXPECT_EQ(file("y.txt"), c.direction == std::string("/D") ? SJIS : EUC)
            << "the batch goes on";
        // --force gives the bytes that the arithmetic gives (as the refusal never happened).
        std::string converted = file("x.txt");
        if (!c.line.empty()) {
            EXPECT_EQ(converted, c.text);
            RunResult forced = run({c.direction, "--force", "x.txt"});
            EXPECT_EQ(forced.exit_status, 0);
            converted = file("x.txt");
        }
        harness::TempDir plain;
        harness::write_file(plain / "x.txt", c.text);
        RunResult reference = harness::run({c.direction, "--force", "--stdout", "x.txt"},
                                           harness::in_dirs(plain.path(), tmp.path()));
        EXPECT_EQ(harness::hex(converted), harness::hex(reference.out));
    }
    // --force is for the arithmetic alone.
    RunResult bad = run({"/D", "--strict", "--force", "y.txt"});
    EXPECT_EQ(bad.exit_status, 2);
}

// Data after the end mark, through a filter: every pair writes the text before the mark (the
// line rule ends it there) and then gives the line of the offence, the arithmetic pair too.
TEST_F(Strict, AFilterWritesTheTextBeforeTheEndMarkInEveryPair) {
    put("m.txt",
        "a\x1a"
        "tail");
    const std::string line =
        texts::verdict_line("m.txt", 1, 2, 1, "1A 74", texts::REASON_AFTER_END_MARK);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "/U", "--strict", "--stdout", "m.txt"},
          std::vector<std::string>{"-q", "/U", "--from=cp932", "--to=utf-8", "--stdout",
                                   "m.txt"}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.out, "a") << args[2];
        EXPECT_EQ(harness::hex(r.err), harness::hex(line)) << args[2];
        EXPECT_EQ(r.exit_status, 4) << args[2];
    }
}

}  // namespace
