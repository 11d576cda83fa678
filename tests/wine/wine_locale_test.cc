// The language of kotobane.exe's texts follows the code page: on code page 932 the Japanese
// texts, as the Shift_JIS bytes when redirected; on any other the English ones, in ASCII. Wine
// takes the code page from the locale's name: ja_JP.UTF-8 gives 932, C and C.UTF-8 give 1252
// (and 437 for the console).

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "harness.h"
#include "iconv_oracle.h"
#include "terminal.h"
#include "texts.h"
#include "wine_support.h"

namespace {

constexpr long BOUND_MS = 60000;

struct CodePageCase {
    const char* name;
    const char* locale;
    bool japanese;
};

void PrintTo(const CodePageCase& c, std::ostream* os) {
    *os << c.name << ": LC_ALL=" << c.locale;
}

// The text of `japanese` (Shift_JIS) or `english` as the case writes it, in CR LF.
std::string written(const CodePageCase& c, const std::string& japanese,
                    const std::string& english) {
    return texts::crlf(c.japanese ? japanese : english);
}

// What the console shows without its control sequences.
std::string visible(const std::string& screen) {
    std::string text;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
            i += 2;
            while (i < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[i]))) ++i;
            continue;
        }
        if (screen[i] != '\r') text += screen[i];
    }
    return text;
}

class WineLocale : public ::testing::TestWithParam<CodePageCase> {
  protected:
    void TearDown() override { EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty()); }
    harness::TerminalOptions on_console() const {
        harness::TerminalOptions options;
        options.cwd = dir_.path();
        options.unset = harness::LOCALE_VARIABLES;
        options.env = {{"LC_ALL", GetParam().locale}};
        options.in = harness::Stream::terminal;
        options.bound_ms = BOUND_MS;
        return options;
    }
    harness::TempDir dir_;
};

// Bad parameter, not found and usage, redirected: the bytes of the code page's language.
TEST_P(WineLocale, RedirectedTexts) {
    const CodePageCase& c = GetParam();
    struct Run {
        std::vector<std::string> args;
        std::string out, err;
        int status;
    } runs[] = {
        {{"/X"},
         "",
         written(
             c,
             texts::BANNER + texts::BAD_PARAMETER + texts::about("/X", texts::unknown_letter('X')),
             texts::BANNER + texts::english::BAD_PARAMETER +
                 texts::english::unknown_letter("/X", 'X')),
         2},
        {{"/D", "none*.txt"},
         "",
         written(c, texts::BANNER + texts::NO_MATCH, texts::BANNER + texts::english::NO_MATCH),
         1},
        {{},
         written(c, texts::USAGE, texts::english::USAGE),
         written(c, texts::BANNER + texts::shift_jis_of(texts::utf8::HINT_NOTHING),
                 texts::BANNER + texts::english::HINT_NOTHING),
         2},
    };
    for (const Run& run : runs) {
        harness::RunResult r = wine::run(run.args, dir_.path(), {{"LC_ALL", c.locale}});
        EXPECT_EQ(harness::hex(r.out), harness::hex(run.out));
        EXPECT_EQ(harness::hex(r.err), harness::hex(run.err));
        EXPECT_EQ(r.exit_status, run.status);
    }
}

// /E with no console to ask at: its line, and nothing is converted.
TEST_P(WineLocale, NoConsoleToAskAt) {
    const CodePageCase& c = GetParam();
    harness::write_file(dir_ / "a.txt", "\xa4\xa2\n");
    harness::RunResult r = wine::run({"/D", "/E", "a.txt"}, dir_.path(), {{"LC_ALL", c.locale}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(written(c, texts::BANNER + texts::shift_jis_of(texts::utf8::CANNOT_ASK),
                                   texts::BANNER + texts::english::CANNOT_ASK)));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(harness::read_file(dir_ / "a.txt"), "\xa4\xa2\n");
}

// The prompt, asked at the console and written on standard error.
TEST_P(WineLocale, ThePromptAtTheConsole) {
    const CodePageCase& c = GetParam();
    harness::write_file(dir_ / "a.txt", "a\n");
    harness::TerminalOptions options = on_console();
    options.typed_ahead = "n";
    harness::TerminalChild child({"/D", "/E", "a.txt"}, options);
    harness::TerminalResult r = child.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.out, "a.txt\r\n");
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::crlf(texts::BANNER) +
                           (c.japanese ? texts::PROMPT : texts::english::PROMPT) + "N\r\n"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(harness::read_file(dir_ / "a.txt"), "a\n");
}

// On the console itself the texts read right: the Japanese as Unicode, which the terminal shows
// in the locale's UTF-8.
TEST_P(WineLocale, TextsOnTheConsole) {
    const CodePageCase& c = GetParam();
    harness::TerminalOptions options = on_console();
    options.out = harness::Stream::terminal;
    options.err = harness::Stream::terminal;
    harness::TerminalChild child({"/D", "none*.txt"}, options);
    harness::TerminalResult r = child.finish();
    ASSERT_TRUE(r.finished);
    std::string no_match = c.japanese ? texts::utf8::NO_MATCH : texts::english::NO_MATCH;
    no_match.pop_back();  // the console may end the line its own way
    EXPECT_NE(visible(r.screen).find(no_match), std::string::npos) << harness::hex(r.screen);
    EXPECT_EQ(r.exit_status, 1);
}

INSTANTIATE_TEST_SUITE_P(CodePages, WineLocale,
                         ::testing::Values(CodePageCase{"CodePage932", "ja_JP.UTF-8", true},
                                           CodePageCase{"CodePage1252", "C.UTF-8", false},
                                           CodePageCase{"CLocale", "C", false}),
                         harness::CaseName());

}  // namespace
