// kotobane.exe's texts on a console read right whatever the code page, since they go out as
// wide characters: its own texts, and the names of files, which come in the ANSI code page;
// redirected, both stay bytes. (Code page 932 gives the Japanese texts; the language of each
// code page: wine_locale_test.cc.)

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "harness.h"
#include "iconv_oracle.h"
#include "samples.h"
#include "terminal.h"
#include "texts.h"
#include "wine_support.h"

namespace {

// The message without its line end, which the console may write otherwise.
std::string without_line_end(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

const std::string NO_MATCH_UTF8 = without_line_end(texts::utf8::NO_MATCH);
const std::string NO_MATCH_SJIS = without_line_end(texts::NO_MATCH);

// Generous, so that a hung run fails the test instead of stalling it; wine's first start in a
// prefix takes seconds.
constexpr long RUN_BOUND_MS = 120000;

using TerminalRun = harness::TerminalResult;

// Code page 932 bytes as the UTF-8 that a terminal in ja_JP.UTF-8 shows; empty when iconv
// cannot convert them.
std::string utf8_of(const std::string& sjis) {
    return oracle::iconv(sjis, "CP932", "UTF-8").value_or("");
}

// What the console shows, without the control sequences that it puts between any two
// characters (ESC [ ... and a final letter); a move to the right stands for the blanks it
// skips, and CR for nothing.
std::string visible(const std::string& screen) {
    std::string text;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == '\r') continue;
        if (screen[i] != '\x1b' || i + 1 >= screen.size() || screen[i + 1] != '[') {
            text += screen[i];
            continue;
        }
        std::size_t end = i + 2;
        while (end < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[end]))) {
            ++end;
        }
        if (end < screen.size() && screen[end] == 'C') {
            int count = std::atoi(screen.substr(i + 2, end - i - 2).c_str());
            text.append(count > 0 ? count : 1, ' ');
        }
        i = end;
    }
    return text;
}

// The command under wine with a fresh pseudo-terminal as its controlling terminal, standard
// input, output and error, in `cwd` and `locale`; `typed` waits there from the start (wine's
// console reads it once it has started). The run is over when the command has ended and
// nothing of it writes to the terminal any more.
TerminalRun run_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& locale, const std::string& typed = "") {
    harness::TerminalOptions options;
    options.cwd = cwd;
    options.unset = harness::LOCALE_VARIABLES;
    options.env = {{"LC_ALL", locale}, {"LANG", locale}};
    options.in = harness::Stream::terminal;
    options.out = harness::Stream::terminal;
    options.err = harness::Stream::terminal;
    options.typed_ahead = typed;
    options.bound_ms = RUN_BOUND_MS;
    harness::TerminalChild child(args, options);
    return child.finish();
}

class WineConsoleText : public ::testing::Test {
  protected:
    harness::TempDir dir;
    const std::string HYOU = "\xe8\xa1\xa8";  // 表 in UTF-8, as the Unix name holds it
    const std::string LOCALE = "ja_JP.UTF-8";
    void put(const std::string& name, const std::string& bytes) {
        harness::write_file(dir / name, bytes);
    }
    std::string file(const std::string& name) { return harness::read_file(dir / name); }
    std::string shown(const std::string& sjis) { return utf8_of(sjis); }
    void TearDown() override {
        EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty())
            << "the temporary file is gone";
    }
};

TEST_F(WineConsoleText, ConsoleShowsTheMessagesAsUnicode) {
    TerminalRun run = run_on_terminal({"/D", "none*.txt"}, dir.path(), "ja_JP.UTF-8");
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.screen.find(NO_MATCH_UTF8), std::string::npos) << harness::hex(run.screen);
    EXPECT_EQ(run.screen.find(NO_MATCH_SJIS), std::string::npos) << harness::hex(run.screen);
    EXPECT_EQ(run.exit_status, 1);
}

TEST_F(WineConsoleText, RedirectedMessagesStayShiftJis) {
    harness::RunResult r = wine::run({"/D", "none*.txt"}, dir.path(), {{"LC_ALL", "ja_JP.UTF-8"}});
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::crlf(texts::BANNER + texts::NO_MATCH)));
    EXPECT_EQ(r.exit_status, 1);
}

// A name with a character of code page 932 whose second byte is 0x5C (表 is 95 5C) reads on
// the console as it does in the system's own listing, in every line that names a file: the
// list, --check, --strict, a name that is missing and the name before each question of /E.
// Written as bytes, such a name is refused by the console's text mode, the list ends there
// with a failed write, and /E asks its second question with no name before it.
TEST_F(WineConsoleText, EveryLineShowsTheName) {
    ASSERT_FALSE(utf8_of(texts::NAMED_MISSING).empty()) << "iconv has no CP932";
    const std::string hyou_txt = HYOU + ".txt";
    const std::string hyou_sjis = "\x95\x5c.txt";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string contents;  // of 表.txt
        std::string line;      // in code page 932, as the texts are written
        int status;
        std::string after;  // 表.txt after the run
    } cases[] = {
        {"the list",
         {"/D", hyou_txt, "a.txt"},
         samples::EUC,
         hyou_sjis + "\na.txt\n",
         0,
         samples::SJIS},
        {"--check",
         {"--check", hyou_txt},
         samples::SJIS_LF,
         hyou_sjis + ": Shift_JIS" + texts::from_characters(2, 0, 0) + "\n",
         0,
         samples::SJIS_LF},
        {"--strict",
         {"/D", "--strict", hyou_txt},
         "\xa4\xa2\xff\n",
         hyou_sjis + "\n" +
             texts::verdict_line(hyou_sjis, 1, 3, 2, "FF", texts::reason_first_byte("EUC-JP")),
         4,
         "\xa4\xa2\xff\n"},
        {"a missing name",
         {"/D", "\xe7\x84\xa1\xe3\x81\x84" + hyou_txt},  // 無い表.txt
         samples::EUC,
         texts::about("\x96\xb3\x82\xa2" + hyou_sjis, texts::NAMED_MISSING) + texts::NO_MATCH,
         1,
         samples::EUC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(hyou_txt, c.contents);
        put("a.txt", samples::EUC);
        TerminalRun r = run_on_terminal(c.args, dir.path(), LOCALE);
        ASSERT_TRUE(r.finished);
        std::string screen = visible(r.screen);
        EXPECT_NE(screen.find(shown(c.line)), std::string::npos) << screen;
        EXPECT_EQ(screen.find(utf8_of(texts::OUTPUT_FAILED)), std::string::npos) << screen;
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(harness::hex(file(hyou_txt)), harness::hex(c.after));
    }
}

// /E: each question comes after the name that it is about, the second one included.
TEST_F(WineConsoleText, EachQuestionFollowsItsName) {
    const std::string first = HYOU + ".txt";
    const std::string second = HYOU + "2.txt";
    put(first, samples::EUC);
    put(second, samples::EUC);
    TerminalRun r = run_on_terminal({"/E", "/D", first, second}, dir.path(), LOCALE, "yn");
    ASSERT_TRUE(r.finished);
    std::string screen = visible(r.screen);
    std::string prompt = utf8_of(texts::PROMPT);
    ASSERT_FALSE(prompt.empty()) << "iconv has no CP932";
    // The console may show the prompt's closing blank as a move or not at all.
    prompt.pop_back();
    std::string expected = first + "\n" + prompt;
    std::size_t at = screen.find(expected);
    EXPECT_NE(at, std::string::npos) << screen;
    EXPECT_NE(screen.find(second + "\n" + prompt, at), std::string::npos) << screen;
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file(first), samples::SJIS);
    EXPECT_EQ(file(second), samples::EUC);
}

}  // namespace
