// The command's own texts on a terminal are shown in the terminal's encoding; on pipes they stay
// Shift_JIS, and listed file names are always the file system's own bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "harness.h"
#include "texts.h"

extern char** environ;

namespace {

const char BANNER[] = "KOTOBANE Ver1.01\n\n";

// The texts in UTF-8, as a UTF-8 terminal shows them.
const char NO_MATCH_UTF8[] = "該当するファイルが存在しません\n";
const char BAD_PARAMETER_UTF8[] = "パラメータの指定に誤りがあります\n";
const char PROMPT_UTF8[] = "よろしいですか <Y/N>? ";
const char USAGE_UTF8[] =
    "【書式】KOTOBANE /D|/U [/C] [/E] file\n\n"
    "   /D  UNIX(EUC) -> MS-DOS(SJIS)\n"
    "   /U  MS-DOS(SJIS) -> UNIX(EUC)\n"
    "   /C  コード変換のみ(改行はそのまま)\n"
    "   /E  実行確認の問い合わせをする\n\n"
    "   元のファイルは上書きされますのでバックアップを必ずとっておいてください\n";

// The same texts as the command stores them, in Shift_JIS.
const std::string& NO_MATCH_SJIS = texts::NO_MATCH;
const std::string& BAD_PARAMETER_SJIS = texts::BAD_PARAMETER;
const std::string& PROMPT_SJIS = texts::PROMPT;
const std::string& USAGE_SJIS = texts::USAGE;

// A generous bound on each run, so that a hung command fails the test instead of stalling it.
constexpr int RUN_BOUND_MS = 30000;

struct TerminalRun {
    int exit_status = -1;
    std::string screen;  // everything written to the terminal, standard output and error
    bool finished = false;
};

long now_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Runs the command with a fresh pseudo-terminal as its controlling terminal, standard output
// and standard error, in raw mode so that the screen holds exactly the bytes written. `typed`
// is sent as keys before the command starts reading them.
// Runs `argv` as it is (no command prefix) on a fresh terminal, with `extra_env` added to the
// environment, bounded as above.
TerminalRun run_program_on_terminal(const std::vector<std::string>& argv_strings,
                                    const std::string& cwd,
                                    const std::vector<std::string>& extra_env,
                                    const std::string& typed = "") {
    TerminalRun run;
    int master = -1;
    int slave = -1;
    termios mode;
    ::cfmakeraw(&mode);
    if (::openpty(&master, &slave, nullptr, &mode, nullptr) != 0) return run;

    std::vector<std::string> argv_copy = argv_strings;
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (key == "TMPDIR" || key == "LANG" || key == "LANGUAGE" || key.rfind("LC_", 0) == 0) {
            continue;
        }
        env_strings.push_back(entry);
    }
    env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> argv;
    for (auto& a : argv_copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::close(slave);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(slave);
    if (pid < 0) {
        ::close(master);
        return run;
    }
    if (!typed.empty() && ::write(master, typed.data(), typed.size()) < 0) {
        ::kill(pid, SIGKILL);
    }

    // The terminal reports EIO once the command and everything it started have closed it.
    long deadline = now_ms() + RUN_BOUND_MS;
    char buffer[4096];
    for (;;) {
        long left = deadline - now_ms();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fd = {master, POLLIN, 0};
        int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            run.screen.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            run.finished = true;
            break;
        }
    }
    ::close(master);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

// The command on a fresh terminal, in `locale` (found under `locale_path` when not empty).
TerminalRun run_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& tmpdir, const std::string& locale,
                            const std::string& typed = "", const std::string& locale_path = "") {
    std::vector<std::string> argv = harness::command_prefix();
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"TMPDIR=" + tmpdir, "LC_ALL=" + locale};
    if (!locale_path.empty()) env.push_back("LOCPATH=" + locale_path);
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
    EXPECT_EQ(run.screen, std::string(BANNER) + USAGE_UTF8) << harness::hex(run.screen);
    EXPECT_EQ(run.exit_status, 2);
}

TEST_F(TerminalText, Utf8TerminalShowsMessagesInUtf8) {
    TerminalRun no_match =
        run_on_terminal({"/D", "none.txt"}, work_.path(), tmp_.path(), "C.UTF-8");
    ASSERT_TRUE(no_match.finished);
    EXPECT_EQ(no_match.screen, std::string(BANNER) + NO_MATCH_UTF8)
        << harness::hex(no_match.screen);
    EXPECT_EQ(no_match.exit_status, 1);

    TerminalRun bad = run_on_terminal({"/DX", "a.txt"}, work_.path(), tmp_.path(), "C.UTF-8");
    ASSERT_TRUE(bad.finished);
    EXPECT_EQ(bad.screen, std::string(BANNER) + BAD_PARAMETER_UTF8) << harness::hex(bad.screen);
    EXPECT_EQ(bad.exit_status, 2);
}

TEST_F(TerminalText, CLocaleTerminalShowsTheShiftJisBytes) {
    for (const char* locale : {"C", "POSIX"}) {
        SCOPED_TRACE(locale);
        TerminalRun usage = run_on_terminal({}, work_.path(), tmp_.path(), locale);
        ASSERT_TRUE(usage.finished);
        EXPECT_EQ(usage.screen, std::string(BANNER) + USAGE_SJIS) << harness::hex(usage.screen);

        TerminalRun no_match =
            run_on_terminal({"/D", "none.txt"}, work_.path(), tmp_.path(), locale);
        ASSERT_TRUE(no_match.finished);
        EXPECT_EQ(no_match.screen, std::string(BANNER) + NO_MATCH_SJIS)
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
    EXPECT_EQ(run.screen, std::string(BANNER) + sjis_name + "\n" + utf8_name + "\n")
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
    EXPECT_EQ(utf8.screen, std::string(BANNER) + "a.txt\n" + PROMPT_UTF8 + "N\n")
        << harness::hex(utf8.screen);
    EXPECT_EQ(utf8.exit_status, 0);

    TerminalRun plain = run_on_terminal({"/D", "/E", "a.txt"}, work_.path(), tmp_.path(), "C", "n");
    ASSERT_TRUE(plain.finished);
    EXPECT_EQ(plain.screen, std::string(BANNER) + "a.txt\n" + PROMPT_SJIS + "N\n")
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
    EXPECT_EQ(usage.screen, euc_jp_of(std::string(BANNER) + USAGE_UTF8))
        << harness::hex(usage.screen);

    TerminalRun no_match = run({"/D", "none.txt"}, "EUC-JP");
    ASSERT_TRUE(no_match.finished);
    EXPECT_EQ(no_match.screen, euc_jp_of(std::string(BANNER) + NO_MATCH_UTF8))
        << harness::hex(no_match.screen);
    EXPECT_EQ(no_match.exit_status, 1);
}

TEST_F(JapaneseLocaleText, ShiftJisTerminalShowsTheBytesAsTheyAre) {
    TerminalRun usage = run({}, "SHIFT_JIS");
    ASSERT_TRUE(usage.finished);
    EXPECT_EQ(usage.screen, std::string(BANNER) + USAGE_SJIS) << harness::hex(usage.screen);

    TerminalRun bad = run({"/DX"}, "SHIFT_JIS");
    ASSERT_TRUE(bad.finished);
    EXPECT_EQ(bad.screen, std::string(BANNER) + BAD_PARAMETER_SJIS) << harness::hex(bad.screen);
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
        EXPECT_EQ(usage.out, USAGE_SJIS) << harness::hex(usage.out);
        EXPECT_EQ(usage.err, BANNER);

        harness::RunResult no_match = harness::run({"/D", "none.txt"}, options);
        EXPECT_EQ(no_match.err, std::string(BANNER) + NO_MATCH_SJIS) << harness::hex(no_match.err);
        EXPECT_EQ(no_match.exit_status, 1);

        harness::RunResult bad = harness::run({"/X"}, options);
        EXPECT_EQ(bad.err, std::string(BANNER) + BAD_PARAMETER_SJIS) << harness::hex(bad.err);

        harness::write_file(work / "a.txt", "a\n");
        harness::RunResult declined = harness::run({"/D", "/E", "a.txt"}, options);
        EXPECT_EQ(declined.out, "a.txt\n");
        EXPECT_EQ(declined.err, std::string(BANNER) + PROMPT_SJIS + "N\n")
            << harness::hex(declined.err);
    }
}

}  // namespace
