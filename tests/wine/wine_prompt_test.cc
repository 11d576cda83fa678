// The confirmation of /E and the interrupts of kotobane.exe under wine. Wine gives the program
// a real console when its standard input is a terminal, here a pseudo-terminal that the test
// types into; standard output and error go to pipes, so that their bytes can be compared.
// A SIGINT that wine receives reaches the program as the console's Ctrl-C event.

#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <string>
#include <vector>

#include "harness.h"
#include "samples.h"
#include "terminal.h"
#include "texts.h"
#include "wine_support.h"

namespace {

using texts::PROMPT;
const std::string BANNER = texts::crlf(texts::BANNER);
using samples::EUC;
using samples::SJIS;

// Every wait ends by this bound, so that a command that hangs fails the test.
constexpr long BOUND_MS = 60000;

// What the console shows without its control sequences (ESC [ ... and a final letter), which
// it may put between any two characters.
std::string visible(const std::string& screen) {
    std::string text;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
            i += 2;
            while (i < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[i]))) ++i;
            continue;
        }
        text += screen[i];
    }
    return text;
}

using TerminalRun = harness::TerminalResult;

// Runs the command with a new pseudo-terminal as its controlling terminal and standard input,
// with `typed` waiting there from the start; wine's console takes the terminal into raw mode
// when it starts, and then reads what waits. (A terminal already raw confuses it.) With `at_prompt`
// or `interrupt`, standard error goes to the terminal too, and once the console shows `shown` (the
// prompt unless told), `at_prompt` is typed or a SIGINT sent.
TerminalRun run_at_terminal(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& typed, const std::string& at_prompt = "",
                            bool interrupt = false, const std::string& shown = "<Y/N>") {
    bool watch = interrupt || !at_prompt.empty();
    harness::TerminalOptions options;
    options.cwd = cwd;
    options.in = harness::Stream::terminal;
    options.err = watch ? harness::Stream::terminal : harness::Stream::pipe;
    options.typed_ahead = typed;
    options.bound_ms = BOUND_MS;
    harness::TerminalChild child(args, options);
    if (!child.started()) return {};
    auto prompt_shown = [&] { return visible(child.screen()).find(shown) != std::string::npos; };
    if (watch && child.wait_until(prompt_shown, 100)) {
        if (interrupt) ::kill(child.pid(), SIGINT);
        if (!at_prompt.empty() && !child.type(at_prompt)) return {};
    }
    return child.finish();
}

class WinePrompt : public ::testing::Test {
  protected:
    harness::TempDir dir;
    void SetUp() override {
        harness::write_file(dir / "a.txt", EUC);
        harness::write_file(dir / "b.txt", EUC);
    }
    void TearDown() override {
        EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty())
            << "the temporary file is gone";
    }
    std::string file(const std::string& name) { return harness::read_file(dir / name); }
};

// Keys typed before the prompt wait for it; keys that are no answer are passed over.
TEST_F(WinePrompt, OneKeyAnswersEachFile) {
    struct Case {
        std::string typed;
        std::string answers;
        std::string a, b;
    } cases[] = {
        {"yN", "Y\r\nN\r\n", SJIS, EUC},
        {"x 1\r\x1b"
         "nY",
         "N\r\nY\r\n", EUC, SJIS},
        {"\x1b[17;2~n", "Y\r\nN\r\n", SJIS, EUC},          // Shift+F6 answers yes
        {"\x1b[18;3~\x1b[18~Y", "N\r\nY\r\n", EUC, SJIS},  // Alt+F7 no; F7 alone nothing
    };
    for (const Case& c : cases) {
        SetUp();
        TerminalRun r = run_at_terminal({"/E", "/D", "a.txt", "b.txt"}, dir.path(), c.typed);
        std::string what = harness::hex(c.typed);
        ASSERT_TRUE(r.finished) << what;
        EXPECT_EQ(r.out, "a.txt\r\nb.txt\r\n") << what;
        EXPECT_EQ(harness::hex(r.err), harness::hex(BANNER + PROMPT + c.answers.substr(0, 3) +
                                                    PROMPT + c.answers.substr(3)))
            << what;
        EXPECT_EQ(r.exit_status, 0) << what;
        EXPECT_EQ(file("a.txt"), c.a) << what;
        EXPECT_EQ(file("b.txt"), c.b) << what;
    }
}

// Ctrl-C at the prompt is a key with the code 3 in the console's mode 0, and a SIGINT to wine
// while the command waits for a key comes as the console's Ctrl-C event, on a thread of its
// own: either way the clean-up runs and the command ends with status 3, nothing converted.
// (Typed before wine's console has started, the byte is lost to it.)
TEST_F(WinePrompt, CtrlCAtThePromptInterrupts) {
    struct Case {
        const char* how;
        std::string key;
        bool signal;
    } cases[] = {{"the key", "\x03", false}, {"SIGINT", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SetUp();
        TerminalRun r =
            run_at_terminal({"/E", "/D", "a.txt", "b.txt"}, dir.path(), "", c.key, c.signal);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(r.out, "a.txt\r\n");
        EXPECT_EQ(file("a.txt"), EUC);
        EXPECT_EQ(file("b.txt"), EUC);
    }
}

// A Ctrl-C event in the middle of a conversion ends the process at once: the file keeps its
// contents, and what the standard output holds in its buffer (the name listed, since it is a
// pipe) is never written.
TEST_F(WinePrompt, CtrlCDuringAConversionDropsWhatIsBuffered) {
    std::string big;
    std::string line = "\xa4\xa2\xa4\xa4\xa4\xa6\xa4\xa8\xa4\xaa abc\n";
    while (big.size() < (96u << 20)) big += line;
    harness::write_file(dir / "big.txt", big);
    TerminalRun r = run_at_terminal({"/D", "big.txt"}, dir.path(), "", "", true, "KOTOBANE");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(file("big.txt") == big) << "the file keeps its contents";
}

}  // namespace
