// kotobane.exe's own texts on a console read right, since they go out as wide characters;
// redirected, they stay the Shift_JIS bytes. (Code page 932 gives the Japanese texts; the
// language of each code page: wine_locale_test.cc.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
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

// The command under wine with a fresh pseudo-terminal as its controlling terminal, standard
// output and standard error, in `cwd` and `locale`. The run is over when the command has ended
// and nothing of it writes to the terminal any more.
TerminalRun run_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& locale) {
    harness::TerminalOptions options;
    options.cwd = cwd;
    options.unset = harness::LOCALE_VARIABLES;
    options.env = {{"LC_ALL", locale}};
    options.out = harness::Stream::terminal;
    options.err = harness::Stream::terminal;
    options.bound_ms = RUN_BOUND_MS;
    harness::TerminalChild child(args, options);
    return child.finish();
}

TEST(WineConsoleText, ConsoleShowsTheMessagesAsUnicode) {
    harness::TempDir dir;
    TerminalRun run = run_on_terminal({"/D", "none*.txt"}, dir.path(), "ja_JP.UTF-8");
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.screen.find(NO_MATCH_UTF8), std::string::npos) << harness::hex(run.screen);
    EXPECT_EQ(run.screen.find(NO_MATCH_SJIS), std::string::npos) << harness::hex(run.screen);
    EXPECT_EQ(run.exit_status, 1);
}

TEST(WineConsoleText, RedirectedMessagesStayShiftJis) {
    harness::TempDir dir;
    harness::RunResult r = wine::run({"/D", "none*.txt"}, dir.path(), {{"LC_ALL", "ja_JP.UTF-8"}});
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::crlf(texts::BANNER + texts::NO_MATCH)));
    EXPECT_EQ(r.exit_status, 1);
}

}  // namespace
