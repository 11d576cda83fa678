// --strict and --check as a user meets them: a tree of mixed files, where only the files that
// are well-formed in the source encoding are converted, the others stay byte for byte with one
// line each on standard error, and the exit status says so; --check changes nothing at all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

class Strict : public ::testing::Test {
  protected:
    harness::TempDir dir, tmp;
    RunResult run(const std::vector<std::string>& args) {
        return harness::run(args, harness::in_dirs(dir.path(), tmp.path()));
    }
    std::string file(const std::string& name) { return harness::read_file(dir / name); }
    void put(const std::string& name, const std::string& bytes) {
        harness::write_file(dir / name, bytes);
    }
    void put_mixed_tree() {
        put("a.txt", EUC);
        put("b.txt", SJIS_LF);
        put("c.txt", JIS_X_0212);
        put("d.txt", CR_LF);
        put("e.txt", EUC);
    }
    std::string mixed_tree_verdicts() {
        return texts::verdict_line("b.txt", 1, 1, 0, "82", texts::REASON_EUC_FIRST_BYTE) +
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

}  // namespace
