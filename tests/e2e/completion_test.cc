// The bash completion that the package installs: options, the encodings of --from and --to as
// the command lists them, and file names, in a real bash with the completion file sourced.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "terminal.h"

namespace {

const std::string COMPLETION =
    std::string(KOTOBANE_SOURCE_DIR) + "/packaging/bash-completion/kotobane";

using Words = std::vector<std::string>;

// What the completion offers for the command line `words`, the last of which is being typed,
// as bash splits it (at "=" too), sorted.
std::vector<std::string> offered(const std::string& cwd, const Words& words) {
    std::string script = "source \"$COMPLETION\" && COMP_WORDS=(\"$KOTOBANE\"";
    for (const std::string& word : words) script += " '" + word + "'";
    script += ") && COMP_CWORD=" + std::to_string(words.size()) +
              "; _kotobane; printf '%s\\n' \"${COMPREPLY[@]}\"";
    harness::TerminalOptions options;
    options.whole_command = true;
    options.cwd = cwd;
    options.env = {
        {"COMPLETION", COMPLETION}, {"KOTOBANE", harness::command_prefix()[0]}, {"LC_ALL", "C"}};
    harness::TerminalChild child({"bash", "--norc", "--noprofile", "-c", script}, options);
    harness::TerminalResult r = child.finish();
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> lines = harness::sorted_lines(r.out);
    lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
    return lines;
}

TEST(Completion, OptionsEncodingsAndFiles) {
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "bash completes the Linux command";
    harness::TempDir dir;
    harness::write_file(dir / "notes.txt", "a\n");
    harness::write_file(dir / "nothing.csv", "a\n");
    const std::vector<std::string> sjis_names = {"sjis", "sjis-2004"};
    struct Case {
        Words words;
        std::vector<std::string> offered;
    } cases[] = {
        {{"--st"}, {"--stdout", "--strict"}},
        {{"--p"}, {"--porcelain"}},
        {{"--to", "sj"}, sjis_names},
        {{"--from", "=", "sj"}, sjis_names},
        {{"/D", "--to=sj"}, sjis_names},
        {{"--to", "=", ""}, {}},  // every name: looked at below
        {{"/D", "no"}, {"notes.txt", "nothing.csv"}},
        {{"/D", "--to", "utf-8", "not"}, {"notes.txt", "nothing.csv"}},
        {{"/D", "notes.txt", "--s"}, {}},  // after the first file, files alone
        {{"--", "--s"}, {}},
        {{"/"}, {"/?", "/C", "/D", "/E", "/Q", "/U"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        std::vector<std::string> got = offered(dir.path(), c.words);
        if (c.words.back().empty()) {
            for (const char* name : {"euc-jp", "shift_jis", "cp932", "utf-8", "utf8", "ms932"}) {
                EXPECT_NE(std::find(got.begin(), got.end(), name), got.end()) << name;
            }
            continue;
        }
        if (c.words.back() == "/") {
            for (const std::string& option : c.offered) {
                EXPECT_NE(std::find(got.begin(), got.end(), option), got.end()) << option;
            }
            continue;
        }
        EXPECT_EQ(got, c.offered);
    }
}

}  // namespace
