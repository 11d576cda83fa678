// The command's own texts on a terminal are shown in the terminal's encoding; on pipes they stay
// Shift_JIS, and listed file names are always the file system's own bytes.

#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>

#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "terminal.h"
#include "texts.h"

namespace {

// A generous bound on each run, so that a hung command fails the test instead of stalling it.
constexpr int RUN_BOUND_MS = 30000;

// screen: everything written to the terminal, standard output and error.
using TerminalRun = harness::TerminalResult;

// Runs `argv` as it is (no command prefix) with a fresh pseudo-terminal as its controlling
// terminal, standard output and standard error, in raw mode so that the screen holds exactly
// the bytes written. The inherited locale and TMPDIR are left out, `extra_env` is added, and
// `typed` waits on the terminal as keys. Bounded as above.
TerminalRun run_program_on_terminal(
    const std::vector<std::string>& argv, const std::string& cwd,
    const std::vector<std::pair<std::string, std::string>>& extra_env,
    const std::string& typed = "") {
    harness::TerminalOptions options;
    options.cwd = cwd;
    options.unset = harness::LOCALE_VARIABLES;
    options.unset.push_back("TMPDIR");
    options.env = extra_env;
    options.whole_command = true;
    options.raw = true;
    options.out = harness::Stream::terminal;
    options.err = harness::Stream::terminal;
    options.typed_ahead = typed;
    options.bound_ms = RUN_BOUND_MS;
    harness::TerminalChild child(argv, options);
    return child.finish();
}

// The command on a fresh terminal, in `locale` (found under `locale_path` when not empty).
TerminalRun run_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& tmpdir, const std::string& locale,
                            const std::string& typed = "", const std::string& locale_path = "") {
    std::vector<std::string> argv = harness::command_prefix();
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::pair<std::string, std::string>> env = {{"TMPDIR", tmpdir}, {"LC_ALL", locale}};
    if (!locale_path.empty()) env.emplace_back("LOCPATH", locale_path);
    return run_program_on_terminal(argv, cwd, env, typed);
}

bool have_locale(const char* name) {
    locale_t locale = ::newlocale(LC_ALL_MASK, name, nullptr);
    if (locale == nullptr) return false;
    ::freelocale(locale);
    return true;
}

class TerminalText : public ::testing::Test {
  protected:
    void SetUp() override {
        // Under an emulator the Windows console redraws the screen with its own sequences, and
        // shows Unicode whatever the locale: these byte-exact screens are the POSIX backend's.
        if (harness::command_prefix().size() > 1) GTEST_SKIP() << "Windows build: console";
        if (!have_locale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    }
    harness::TempDir work_;
    harness::TempDir tmp_;
};

TEST_F(TerminalText, Utf8TerminalShowsTheBannerAndUsageInUtf8) {
    TerminalRun run = run_on_terminal({}, work_.path(), tmp_.path(), "C.UTF-8");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.screen, texts::BANNER + texts::utf8::USAGE) << harness::hex(run.screen);
    EXPECT_EQ(run.exit_status, 2);
}

TEST_F(TerminalText, Utf8TerminalShowsMessagesInUtf8) {
    TerminalRun no_match =
        run_on_terminal({"/D", "none.txt"}, work_.path(), tmp_.path(), "C.UTF-8");
    ASSERT_TRUE(no_match.finished);
    EXPECT_EQ(no_match.screen, texts::BANNER + texts::utf8::NO_MATCH)
        << harness::hex(no_match.screen);
    EXPECT_EQ(no_match.exit_status, 1);

    TerminalRun bad = run_on_terminal({"/DX", "a.txt"}, work_.path(), tmp_.path(), "C.UTF-8");
    ASSERT_TRUE(bad.finished);
    EXPECT_EQ(bad.screen, texts::BANNER + texts::utf8::BAD_PARAMETER) << harness::hex(bad.screen);
    EXPECT_EQ(bad.exit_status, 2);
}

TEST_F(TerminalText, CLocaleTerminalShowsTheShiftJisBytes) {
    for (const char* locale : {"C", "POSIX"}) {
        SCOPED_TRACE(locale);
        TerminalRun usage = run_on_terminal({}, work_.path(), tmp_.path(), locale);
        ASSERT_TRUE(usage.finished);
        EXPECT_EQ(usage.screen, texts::BANNER + texts::USAGE) << harness::hex(usage.screen);

        TerminalRun no_match =
            run_on_terminal({"/D", "none.txt"}, work_.path(), tmp_.path(), locale);
        ASSERT_TRUE(no_match.finished);
        EXPECT_EQ(no_match.screen, texts::BANNER + texts::NO_MATCH)
            << harness::hex(no_match.screen);
        EXPECT_EQ(no_match.exit_status, 1);
    }
}

TEST_F(TerminalText, ListedNamesAreTheFileSystemsBytesOnAUtf8Terminal) {
    // One name in Shift_JIS (表.txt) and one in UTF-8 (表.txt): converting either as a text of
    // the command would show another name than the file's.
    const std::string sjis_name = "\x95\x5c.txt";
    const std::string utf8_name = "\xe8\xa1\xa8.txt";
    harness::write_file(work_ / sjis_name, "a\n");
    harness::write_file(work_ / utf8_name, "b\n");
    TerminalRun run = run_on_terminal({"/D", "*.txt"}, work_.path(), tmp_.path(), "C.UTF-8");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.screen, texts::BANNER + sjis_name + "\n" + utf8_name + "\n")
        << harness::hex(run.screen);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(harness::read_file(work_ / sjis_name), "a\r\n");
    EXPECT_EQ(harness::read_file(work_ / utf8_name), "b\r\n");
}

TEST_F(TerminalText, ThePromptFollowsTheTerminalsEncoding) {
    harness::write_file(work_ / "a.txt", "a\n");
    TerminalRun utf8 =
        run_on_terminal({"/D", "/E", "a.txt"}, work_.path(), tmp_.path(), "C.UTF-8", "n");
    ASSERT_TRUE(utf8.finished);
    EXPECT_EQ(utf8.screen, texts::BANNER + "a.txt\n" + texts::utf8::PROMPT + "N\n")
        << harness::hex(utf8.screen);
    EXPECT_EQ(utf8.exit_status, 0);

    TerminalRun plain = run_on_terminal({"/D", "/E", "a.txt"}, work_.path(), tmp_.path(), "C", "n");
    ASSERT_TRUE(plain.finished);
    EXPECT_EQ(plain.screen, texts::BANNER + "a.txt\n" + texts::PROMPT + "N\n")
        << harness::hex(plain.screen);
    EXPECT_EQ(harness::read_file(work_ / "a.txt"), "a\n");
}

// Japanese locales of both encodings, compiled for the test from the system's locale sources,
// since a machine seldom has them installed.
class JapaneseLocaleText : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        locales_ = new harness::TempDir;
        if (!harness::exists("/usr/share/i18n/locales/ja_JP")) return;
        for (const char* charmap : {"EUC-JP", "SHIFT_JIS"}) {
            TerminalRun made = run_program_on_terminal(
                {"localedef", "-i", "ja_JP", "-f", charmap, "--no-warnings=ascii",
                 locales_->path() + "/ja_JP." + charmap},
                locales_->path(), {});
            if (!made.finished || made.exit_status != 0) return;
        }
        ready_ = true;
    }
    static void TearDownTestSuite() {
        delete locales_;
        locales_ = nullptr;
    }
    void SetUp() override {
        if (harness::command_prefix().size() > 1) GTEST_SKIP() << "Windows build: console";
        if (!ready_) GTEST_SKIP() << "localedef or the ja_JP locale source is missing";
    }
    TerminalRun run(const std::vector<std::string>& args, const char* charmap) {
        return run_on_terminal(args, work_.path(), tmp_.path(), std::string("ja_JP.") + charmap, "",
                               locales_->path());
    }

    static harness::TempDir* locales_;
    static bool ready_;
    harness::TempDir work_;
    harness::TempDir tmp_;
};

harness::TempDir* JapaneseLocaleText::locales_ = nullptr;
bool JapaneseLocaleText::ready_ = false;

// The UTF-8 text in EUC-JP, by the C library's own tables, as the oracle.
std::string euc_jp_of(const std::string& utf8) {
    iconv_t to_euc = ::iconv_open("EUC-JP", "UTF-8");
    if (to_euc == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* put = out.data();
    std::size_t out_left = out.size();
    std::size_t done = ::iconv(to_euc, &in, &in_left, &put, &out_left);
    ::iconv_close(to_euc);
    if (done == static_cast<std::size_t>(-1)) return "";
    out.resize(out.size() - out_left);
    return out;
}

TEST_F(JapaneseLocaleText, EucJpTerminalShowsTheTextsInEucJp) {
    TerminalRun usage = run({}, "EUC-JP");
    ASSERT_TRUE(usage.finished);
    EXPECT_EQ(usage.screen, euc_jp_of(texts::BANNER + texts::utf8::USAGE))
        << harness::hex(usage.screen);

    TerminalRun no_match = run({"/D", "none.txt"}, "EUC-JP");
    ASSERT_TRUE(no_match.finished);
    EXPECT_EQ(no_match.screen, euc_jp_of(texts::BANNER + texts::utf8::NO_MATCH))
        << harness::hex(no_match.screen);
    EXPECT_EQ(no_match.exit_status, 1);
}

TEST_F(JapaneseLocaleText, ShiftJisTerminalShowsTheBytesAsTheyAre) {
    TerminalRun usage = run({}, "SHIFT_JIS");
    ASSERT_TRUE(usage.finished);
    EXPECT_EQ(usage.screen, texts::BANNER + texts::USAGE) << harness::hex(usage.screen);

    TerminalRun bad = run({"/DX"}, "SHIFT_JIS");
    ASSERT_TRUE(bad.finished);
    EXPECT_EQ(bad.screen, texts::BANNER + texts::BAD_PARAMETER) << harness::hex(bad.screen);
}

TEST(PipedText, PipesGetTheShiftJisBytesInEveryLocale) {
    harness::TempDir work;
    harness::TempDir tmp;
    std::vector<const char*> locales = {"C", "POSIX"};
    if (have_locale("C.UTF-8")) locales.push_back("C.UTF-8");
    for (const char* locale : locales) {
        SCOPED_TRACE(locale);
        harness::RunOptions options = harness::in_dirs(work.path(), tmp.path());
        options.env = {{"LC_ALL", locale}, {"LANG", locale}};

        harness::RunResult usage = harness::run({}, options);
        EXPECT_EQ(usage.out, texts::USAGE) << harness::hex(usage.out);
        EXPECT_EQ(usage.err, texts::BANNER);

        harness::RunResult no_match = harness::run({"/D", "none.txt"}, options);
        EXPECT_EQ(no_match.err, texts::BANNER + texts::NO_MATCH) << harness::hex(no_match.err);
        EXPECT_EQ(no_match.exit_status, 1);

        harness::RunResult bad = harness::run({"/X"}, options);
        EXPECT_EQ(bad.err, texts::BANNER + texts::BAD_PARAMETER) << harness::hex(bad.err);

        harness::write_file(work / "a.txt", "a\n");
        harness::RunResult declined = harness::run({"/D", "/E", "a.txt"}, options);
        EXPECT_EQ(declined.out, "a.txt\n");
        EXPECT_EQ(declined.err, texts::BANNER + texts::PROMPT + "N\n")
            << harness::hex(declined.err);
    }
}

}  // namespace
