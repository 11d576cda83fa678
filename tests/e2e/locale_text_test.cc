// The command's texts follow the locale as gettext's do: Japanese in a Japanese locale, in its
// character set (UTF-8, EUC-JP or Shift_JIS), whether the system has that locale or only its
// name says so; English in ASCII in C, POSIX, no locale, any other language, and a Japanese
// locale whose character set cannot show Japanese. The same on a pipe, in a file that
// `>>out 2>>log` appends to, and on a terminal. File names are always the file system's bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "harness.h"
#include "iconv_oracle.h"
#include "terminal.h"
#include "texts.h"

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

enum class Texts { ENGLISH, UTF_8, EUC_JP, SHIFT_JIS };

// The Shift_JIS `text` in `texts`' encoding, by the C library's code page 932 tables, as the
// oracle.
std::string in_encoding(Texts texts, const std::string& text) {
    if (texts == Texts::SHIFT_JIS) return text;
    return texts::by_iconv(text, "CP932", texts == Texts::UTF_8 ? "UTF-8" : "EUC-JP");
}

// A text in both languages: the Shift_JIS bytes of texts.h and the English.
struct Both {
    std::string japanese;
    std::string english;
    std::string in(Texts texts) const {
        return texts == Texts::ENGLISH ? english : in_encoding(texts, japanese);
    }
};

// Locales compiled for the tests from the system's locale sources, since a machine seldom has
// them: "ll_TT.charset" from the source ll_TT (ja_JP alone is EUC-JP under a name that names no
// codeset). A child finds them through LOCPATH.
class CompiledLocales {
  public:
    // The directory that holds the locales `names`, each compiled at its first call; empty
    // when one cannot be compiled here.
    static std::string directory_with(const std::vector<std::string>& names) {
        static harness::TempDir dir;
        static std::vector<std::string> made;
        for (const std::string& name : names) {
            if (std::find(made.begin(), made.end(), name) != made.end()) continue;
            std::string::size_type dot = name.find('.');
            std::string source = name.substr(0, dot);
            std::string charmap = dot == std::string::npos ? "EUC-JP" : name.substr(dot + 1);
            if (charmap == "eucJP") charmap = "EUC-JP";
            if (charmap == "SJIS") charmap = "SHIFT_JIS";
            if (!harness::exists("/usr/share/i18n/locales/" + source)) return "";
            harness::TerminalOptions options;
            options.cwd = dir.path();
            options.whole_command = true;
            options.bound_ms = 60000;
            harness::TerminalChild child(
                {"localedef", "-i", source, "-f", charmap, "--no-warnings=ascii", dir / name},
                options);
            harness::TerminalResult result = child.finish();
            if (!result.finished || result.exit_status != 0) return "";
            made.push_back(name);
        }
        return dir.path();
    }
};

struct LocaleCase {
    const char* name;
    Environment env;
    std::vector<std::string> compiled;  // these locales are installed for the run
    Texts texts;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const auto& [key, value] : c.env) {
        *os << " " << key << "=" << (value == harness::UNSET ? "(unset)" : value);
    }
}

// What one run writes on each stream, and how it ends.
struct RunCase {
    const char* what;
    std::vector<std::string> args;
    Both out;
    Both err;
    int status;
    // On a terminal, where both streams meet: the banner, then the usage text, then the line
    // that says what is missing; empty when it is standard error's and then standard output's.
    Both screen = {"", ""};
};

const std::vector<RunCase>& runs() {
    static const std::vector<RunCase> runs = {
        {"usage",
         {},
         {texts::USAGE, texts::english::USAGE},
         {texts::BANNER + texts::shift_jis_of(texts::utf8::HINT_NOTHING),
          texts::BANNER + texts::english::HINT_NOTHING},
         2,
         {texts::BANNER + texts::USAGE + texts::shift_jis_of(texts::utf8::HINT_NOTHING),
          texts::BANNER + texts::english::USAGE + texts::english::HINT_NOTHING}},
        {"not found",
         {"/D", "none*.txt"},
         {"", ""},
         {texts::BANNER + texts::NO_MATCH, texts::BANNER + texts::english::NO_MATCH},
         1},
        {"bad parameter",
         {"/X"},
         {"", ""},
         {texts::BANNER + texts::BAD_PARAMETER + texts::about("/X", texts::unknown_letter('X')),
          texts::BANNER + texts::english::BAD_PARAMETER +
              texts::english::unknown_letter("/X", 'X')},
         2},
        {"help",
         {"--help"},
         {texts::shift_jis_of(texts::utf8::HELP), texts::english::HELP},
         {texts::BANNER, texts::BANNER},
         0},
        {"version",
         {"--version"},
         {texts::VERSION, texts::VERSION},
         {texts::BANNER, texts::BANNER},
         0},
    };
    return runs;
}

class LocaleText : public ::testing::TestWithParam<LocaleCase> {
  protected:
    void SetUp() override {
        if (harness::command_prefix().size() > 1) GTEST_SKIP() << "Windows build: wine tests";
        if (GetParam().compiled.empty()) return;
        locales_ = CompiledLocales::directory_with(GetParam().compiled);
        if (locales_.empty()) GTEST_SKIP() << "localedef or a locale source is missing";
    }
    Environment env() const {
        Environment env = GetParam().env;
        if (!locales_.empty()) env.emplace_back("LOCPATH", locales_);
        return env;
    }
    harness::RunOptions options() const {
        harness::RunOptions options = harness::in_dirs(work_.path(), tmp_.path());
        options.env = env();
        return options;
    }
    // The command on a fresh terminal, in raw mode, so that the screen is the bytes written.
    harness::TerminalResult on_terminal(const std::vector<std::string>& args,
                                        const std::string& typed = "") const {
        harness::TerminalOptions options;
        options.cwd = work_.path();
        options.env = env();
        options.env.emplace_back("TMPDIR", tmp_.path());
        options.raw = true;
        options.out = harness::Stream::terminal;
        options.err = harness::Stream::terminal;
        options.typed_ahead = typed;
        options.bound_ms = 30000;
        harness::TerminalChild child(args, options);
        return child.finish();
    }
    std::string locales_;
    harness::TempDir work_;
    harness::TempDir tmp_;
};

TEST_P(LocaleText, TextsOnAPipe) {
    harness::write_file(work_ / "a.txt", "a\n");
    Texts texts = GetParam().texts;
    for (const RunCase& run : runs()) {
        SCOPED_TRACE(run.what);
        harness::RunResult r = harness::run(run.args, options());
        EXPECT_EQ(harness::hex(r.out), harness::hex(run.out.in(texts)));
        EXPECT_EQ(harness::hex(r.err), harness::hex(run.err.in(texts)));
        EXPECT_EQ(r.exit_status, run.status);
    }
    EXPECT_EQ(harness::read_file(work_ / "a.txt"), "a\n");
}

TEST_P(LocaleText, TextsAppendedToAFile) {
    const std::string earlier = "an earlier line\n";
    Texts texts = GetParam().texts;
    for (const RunCase& run : runs()) {
        SCOPED_TRACE(run.what);
        harness::write_file(work_ / "out", earlier);
        harness::write_file(work_ / "log", earlier);
        harness::RunOptions to_files = options();
        to_files.stdout_file = work_ / "out";
        to_files.stderr_file = work_ / "log";
        harness::RunResult r = harness::run(run.args, to_files);
        EXPECT_EQ(r.out + r.err, "") << "nothing on the pipes";
        EXPECT_EQ(harness::hex(harness::read_file(work_ / "out")),
                  harness::hex(earlier + run.out.in(texts)));
        EXPECT_EQ(harness::hex(harness::read_file(work_ / "log")),
                  harness::hex(earlier + run.err.in(texts)));
        EXPECT_EQ(r.exit_status, run.status);
    }
}

// Where a person reads them, the prompt among them: bad parameter, not found, usage, prompt.
TEST_P(LocaleText, TextsOnATerminal) {
    harness::write_file(work_ / "a.txt", "a\n");
    Texts texts = GetParam().texts;
    for (const RunCase& run : runs()) {
        if (run.status == 0) continue;  // --help and --version: the pipes say enough
        SCOPED_TRACE(run.what);
        harness::TerminalResult r = on_terminal(run.args);
        ASSERT_TRUE(r.finished);
        std::string screen = run.screen.english.empty() ? run.err.in(texts) + run.out.in(texts)
                                                        : run.screen.in(texts);
        EXPECT_EQ(harness::hex(r.screen), harness::hex(screen));
        EXPECT_EQ(r.exit_status, run.status);
    }
    SCOPED_TRACE("prompt");
    harness::TerminalResult asked = on_terminal({"/D", "/E", "a.txt"}, "n");
    ASSERT_TRUE(asked.finished);
    Both prompt{texts::PROMPT, texts::english::PROMPT};
    EXPECT_EQ(harness::hex(asked.screen),
              harness::hex(texts::BANNER + "a.txt\n" + prompt.in(texts) + "N\n"));
    EXPECT_EQ(asked.exit_status, 0);
    EXPECT_EQ(harness::read_file(work_ / "a.txt"), "a\n");
}

// The first eight are the locales people run in; "ja_XX" and "xx_XX" are locales that no system
// has, which only their names can say anything of.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleText,
    ::testing::Values(
        LocaleCase{"C", {{"LANG", "C"}}, {}, Texts::ENGLISH},
        LocaleCase{"Posix", {{"LC_ALL", "POSIX"}}, {}, Texts::ENGLISH},
        LocaleCase{"NoLocale", {{"LANG", harness::UNSET}}, {}, Texts::ENGLISH},
        LocaleCase{"EnUsUtf8", {{"LANG", "en_US.UTF-8"}}, {"en_US.UTF-8"}, Texts::ENGLISH},
        LocaleCase{"CUtf8", {{"LC_ALL", "C.UTF-8"}}, {}, Texts::ENGLISH},
        LocaleCase{"JaJpUtf8", {{"LANG", "ja_JP.UTF-8"}}, {"ja_JP.UTF-8"}, Texts::UTF_8},
        LocaleCase{"JaJpEucJp", {{"LANG", "ja_JP.eucJP"}}, {"ja_JP.eucJP"}, Texts::EUC_JP},
        LocaleCase{"JaJpSjis", {{"LC_ALL", "ja_JP.SJIS"}}, {"ja_JP.SJIS"}, Texts::SHIFT_JIS},
        LocaleCase{"EucJpUnderANameWithoutCodeset", {{"LANG", "ja_JP"}}, {"ja_JP"}, Texts::EUC_JP},
        LocaleCase{"JapaneseInAnotherCharset",
                   {{"LC_ALL", "ja_JP.GB2312"}},
                   {"ja_JP.GB2312"},
                   Texts::ENGLISH},
        LocaleCase{"Utf8NotInstalled", {{"LANG", "ja_XX.UTF-8"}}, {}, Texts::UTF_8},
        LocaleCase{"Utf8InLowerCaseWithAModifierNotInstalled",
                   {{"LANG", "ja_XX.utf8@euro"}},
                   {},
                   Texts::UTF_8},
        LocaleCase{"UjisNotInstalled", {{"LANG", "ja_XX.ujis"}}, {}, Texts::EUC_JP},
        LocaleCase{"EucJpSpelledOutNotInstalled", {{"LANG", "ja.EUC-JP"}}, {}, Texts::EUC_JP},
        LocaleCase{"SjisNotInstalled", {{"LANG", "ja_XX.SJIS"}}, {}, Texts::SHIFT_JIS},
        LocaleCase{"Cp932NotInstalled", {{"LANG", "ja_XX.CP932"}}, {}, Texts::SHIFT_JIS},
        LocaleCase{"NoCodesetNotInstalled", {{"LANG", "ja_XX"}}, {}, Texts::ENGLISH},
        LocaleCase{"OtherCharsetNotInstalled", {{"LANG", "ja_XX.ISO-8859-1"}}, {}, Texts::ENGLISH},
        LocaleCase{"OtherLanguageNotInstalled", {{"LANG", "xx_XX.UTF-8"}}, {}, Texts::ENGLISH},
        LocaleCase{"LcAllOverLang",
                   {{"LC_ALL", "ja_XX.eucJP"}, {"LANG", "xx_XX.UTF-8"}},
                   {},
                   Texts::EUC_JP},
        LocaleCase{"LcAllCOverLang",
                   {{"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}},
                   {"ja_JP.UTF-8"},
                   Texts::ENGLISH},
        LocaleCase{
            "EmptyLcAllIsNotSet", {{"LC_ALL", ""}, {"LANG", "ja_XX.UTF-8"}}, {}, Texts::UTF_8},
        LocaleCase{"JapaneseMessagesInAUtf8Ctype",
                   {{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "C.UTF-8"}},
                   {},
                   Texts::UTF_8},
        LocaleCase{"EnglishMessagesInAJapaneseCtype",
                   {{"LC_CTYPE", "ja_XX.eucJP"}, {"LANG", "en_US.UTF-8"}},
                   {"en_US.UTF-8"},
                   Texts::ENGLISH},
        LocaleCase{"JapaneseMessagesInAnAsciiCtype",
                   {{"LC_CTYPE", "C"}, {"LC_MESSAGES", "ja_XX.UTF-8"}},
                   {},
                   Texts::ENGLISH},
        LocaleCase{"LanguageListChoosesJapanese",
                   {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:ja_JP:en"}},
                   {"en_US.UTF-8"},
                   Texts::UTF_8},
        LocaleCase{"LanguageListChoosesEnglish",
                   {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en_GB:ja"}},
                   {"ja_JP.UTF-8"},
                   Texts::ENGLISH},
        LocaleCase{"LanguageListOfOtherLanguages",
                   {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "fr:de"}},
                   {"ja_JP.UTF-8"},
                   Texts::ENGLISH},
        LocaleCase{"LanguageListCountsForNothingInC",
                   {{"LANG", "C.UTF-8"}, {"LANGUAGE", "ja"}},
                   {},
                   Texts::ENGLISH}),
    harness::CaseName());

// A line of --check joins a file name and the command's words: with a UTF-8 name in a UTF-8
// locale the whole line is UTF-8. Names are never converted, so a Shift_JIS name stays its
// bytes, in English as in Japanese.
TEST(LocaleNames, ALineWithAFileNameKeepsTheNamesBytes) {
    harness::TempDir work, tmp;
    const std::string utf8_name = "表.txt";
    const std::string sjis_name = "\x95\x5c\x82\xa0.txt";  // 表あ.txt
    const std::string jis_x_0212 = "ab\n\x8f\xb0\xa1\n";   // EUC-JP with a JIS X 0212 character
    harness::write_file(work / utf8_name, jis_x_0212);
    harness::write_file(work / sjis_name, jis_x_0212);
    const std::pair<const char*, std::string> cases[] = {
        {"ja_XX.UTF-8",
         ":2:1: オフセット 3 (8F): JIS X 0212 の文字です (Shift_JIS にはありません)\n"},
        {"C.UTF-8", ":2:1: offset 3 (8F): " + texts::english::REASON_JIS_X_0212 + "\n"},
    };
    for (const auto& [locale, rest] : cases) {
        SCOPED_TRACE(locale);
        harness::RunOptions options = harness::in_dirs(work.path(), tmp.path());
        options.env = {{"LANG", locale}};
        for (const std::string& name : {utf8_name, sjis_name}) {
            harness::RunResult r = harness::run({"/D", "--check", name}, options);
            EXPECT_EQ(harness::hex(r.out), harness::hex(name + "\n"));
            EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + name + rest));
            EXPECT_EQ(r.exit_status, 4);
        }
    }
    EXPECT_EQ(harness::read_file(work / utf8_name), jis_x_0212);
    EXPECT_EQ(harness::read_file(work / sjis_name), jis_x_0212);
}

// The catalog is built into the command: a copy of it alone, far from its build and with no
// catalog installed anywhere, speaks Japanese as the built one does.
TEST(LocaleNames, ACommandCopiedAloneSpeaksAsBuilt) {
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "Windows build: wine tests";
    harness::TempDir elsewhere;
    harness::write_file(elsewhere / "kotobane", harness::read_file(harness::command_prefix()[0]));
    ASSERT_EQ(::chmod((elsewhere / "kotobane").c_str(), 0755), 0);
    harness::TerminalOptions options;
    options.whole_command = true;
    options.cwd = elsewhere.path();
    options.env = {{"LANG", "ja_XX.UTF-8"}};
    harness::TerminalChild child({elsewhere / "kotobane", "/X"}, options);
    harness::TerminalResult r = child.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.err,
              texts::BANNER + texts::utf8::BAD_PARAMETER + "/X: X というオプションはありません\n");
    EXPECT_EQ(r.exit_status, 2);
}

// The names listed on a terminal are the file system's bytes too.
TEST(LocaleNames, ListedNamesAreTheFileSystemsBytesOnATerminal) {
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "Windows build: wine tests";
    harness::TempDir work, tmp;
    // One name in Shift_JIS (表.txt) and one in UTF-8 (表.txt): converting either as a text of
    // the command would show another name than the file's.
    const std::string sjis_name = "\x95\x5c.txt";
    const std::string utf8_name = "\xe8\xa1\xa8.txt";
    harness::write_file(work / sjis_name, "a\n");
    harness::write_file(work / utf8_name, "b\n");
    for (const char* locale : {"ja_XX.UTF-8", "ja_XX.eucJP", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        harness::TerminalOptions options;
        options.cwd = work.path();
        options.env = {{"LC_ALL", locale}, {"TMPDIR", tmp.path()}};
        options.raw = true;
        options.out = harness::Stream::terminal;
        options.err = harness::Stream::terminal;
        harness::TerminalChild child({"/D", "/C", "*.txt"}, options);
        harness::TerminalResult run = child.finish();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(harness::hex(run.screen),
                  harness::hex(texts::BANNER + sjis_name + "\n" + utf8_name + "\n"));
        EXPECT_EQ(run.exit_status, 0);
    }
    EXPECT_EQ(harness::read_file(work / sjis_name), "a\n");
    EXPECT_EQ(harness::read_file(work / utf8_name), "b\n");
}

}  // namespace
