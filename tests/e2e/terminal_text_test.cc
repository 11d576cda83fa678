// The command's own texts on a terminal are shown in the terminal's encoding, and listed file
// names are always the file system's own bytes. (Pipes and files: locale_text_test.cc.)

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

// `text` from the charset `from` into `to`, by the C library's own tables, as the oracle; empty
// when it cannot be converted.
std::string by_iconv(const std::string& text, const char* from, const char* to) {
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(text.size() * 3, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* put = out.data();
    std::size_t out_left = out.size();
    std::size_t done = ::iconv(converter, &in, &in_left, &put, &out_left);
    ::iconv_close(converter);
    if (done == static_cast<std::size_t>(-1)) return "";
    out.resize(out.size() - out_left);
    return out;
}

// The UTF-8 text in EUC-JP.
std::string euc_jp_of(const std::string& utf8) {
    return by_iconv(utf8, "UTF-8", "EUC-JP");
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
        run_on_terminal({"/D", "none*.txt"}, work_.path(), tmp_.path(), "C.UTF-8");
    ASSERT_TRUE(no_match.finished);
    EXPECT_EQ(no_match.screen, texts::BANNER + texts::utf8::NO_MATCH)
        << harness::hex(no_match.screen);
    EXPECT_EQ(no_match.exit_status, 1);

    TerminalRun bad = run_on_terminal({"/DX", "a.txt"}, work_.path(), tmp_.path(), "C.UTF-8");
    ASSERT_TRUE(bad.finished);
    EXPECT_EQ(bad.screen,
              texts::BANNER + texts::utf8::BAD_PARAMETER + "/DX: X というオプションはありません\n")
        << harness::hex(bad.screen);
    EXPECT_EQ(bad.exit_status, 2);
}

TEST_F(TerminalText, CLocaleTerminalShowsTheShiftJisBytes) {
    for (const char* locale : {"C", "POSIX"}) {
        SCOPED_TRACE(locale);
        TerminalRun usage = run_on_terminal({}, work_.path(), tmp_.path(), locale);
        ASSERT_TRUE(usage.finished);
        EXPECT_EQ(usage.screen, texts::BANNER + texts::USAGE) << harness::hex(usage.screen);

        TerminalRun no_match =
            run_on_terminal({"/D", "none*.txt"}, work_.path(), tmp_.path(), locale);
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

// A locale that the system does not have is read by its name, "language_TERRITORY.codeset".
TEST_F(TerminalText, ALocaleThatIsNotInstalledIsReadByItsName) {
    const std::pair<const char*, std::string> cases[] = {
        {"xx_XX.UTF-8", texts::BANNER + texts::utf8::USAGE},
        {"xx_XX.utf8@euro", texts::BANNER + texts::utf8::USAGE},
        {"xx_XX.eucJP", euc_jp_of(texts::BANNER + texts::utf8::USAGE)},
        {"xx_XX.SJIS", texts::BANNER + texts::USAGE},
        {"xx_XX", texts::BANNER + texts::USAGE},
    };
    for (const auto& [locale, screen] : cases) {
        SCOPED_TRACE(locale);
        TerminalRun run = run_on_terminal({}, work_.path(), tmp_.path(), locale);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(harness::hex(run.screen), harness::hex(screen));
        EXPECT_EQ(run.exit_status, 2);
    }
}

// Japanese locales of both encodings, and one in a Chinese charset, compiled for the test from
// the system's locale sources, since a machine seldom has them installed.
class JapaneseLocaleText : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        locales_ = new harness::TempDir;
        if (!harness::exists("/usr/share/i18n/locales/ja_JP")) return;
        for (const char* charmap : {"EUC-JP", "SHIFT_JIS", "GB2312"}) {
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

TEST_F(JapaneseLocaleText, EucJpTerminalShowsTheTextsInEucJp) {
    TerminalRun usage = run({}, "EUC-JP");
    ASSERT_TRUE(usage.finished);
    EXPECT_EQ(usage.screen, euc_jp_of(texts::BANNER + texts::utf8::USAGE))
        << harness::hex(usage.screen);

    TerminalRun no_match = run({"/D", "none*.txt"}, "EUC-JP");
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
    EXPECT_EQ(bad.screen, texts::BANNER + texts::BAD_PARAMETER +
                              texts::about("/DX", texts::unknown_letter('X')))
        << harness::hex(bad.screen);
}

// A terminal in another charset gets each text that the charset can hold converted by the C
// library (the prompt: GB2312 has kana), and any other text as its bytes, whole.
TEST_F(JapaneseLocaleText, AnotherCharsetsTerminalGetsWhatItCanHold) {
    harness::write_file(work_ / "a.txt", "a\n");
    TerminalRun asked = run_on_terminal({"/D", "/E", "a.txt"}, work_.path(), tmp_.path(),
                                        "ja_JP.GB2312", "n", locales_->path());
    ASSERT_TRUE(asked.finished);
    std::string prompt = by_iconv(texts::PROMPT, "CP932", "GB2312");
    ASSERT_NE(prompt, "");
    EXPECT_NE(prompt, texts::PROMPT);
    EXPECT_EQ(harness::hex(asked.screen), harness::hex(texts::BANNER + "a.txt\n" + prompt + "N\n"));

    TerminalRun bad = run({"/X"}, "GB2312");
    ASSERT_TRUE(bad.finished);
    EXPECT_EQ(by_iconv(texts::BAD_PARAMETER, "CP932", "GB2312"), "") << "no GB2312 form";
    // The line that names the argument has a GB2312 form: kana and ASCII.
    std::string named = by_iconv(": " + texts::unknown_letter('X') + "\n", "CP932", "GB2312");
    ASSERT_NE(named, "");
    EXPECT_EQ(harness::hex(bad.screen),
              harness::hex(texts::BANNER + texts::BAD_PARAMETER + "/X" + named));
}

}  // namespace
