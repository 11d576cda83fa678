// The built command between EUC-JP, Shift_JIS, CP932 and UTF-8: each conversion of the shared
// table on a real file, the names that are bad parameters, and recognition over a mixed tree.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "case_name.h"
#include "encoding_cases.h"
#include "files_fixture.h"
#include "harness.h"
#include "terminal.h"
#include "texts.h"

namespace {

using encoding_cases::BadCase;
using encoding_cases::Case;
using encoding_cases::MIXED_TREE;
using encoding_cases::TreeFile;
using harness::RunResult;
using Lines = std::vector<std::string>;

class Encodings : public harness::FilesFixture<::testing::TestWithParam<Case>> {};

TEST_P(Encodings, ConvertsOrLeavesTheFile) {
    const Case& c = GetParam();
    put("a.txt", c.before);
    std::vector<std::string> args = c.options;
    args.push_back("a.txt");
    RunResult r = run(args);
    EXPECT_EQ(r.out, "a.txt\n");
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + c.err));
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(harness::hex(file("a.txt")), harness::hex(c.after));
    EXPECT_EQ(harness::list_directory(dir.path()), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "the temporary file is gone";

    // --check says the same of the file and changes nothing.
    std::vector<std::string> check = c.options;
    check.push_back("--check");
    check.push_back("a.txt");
    put("a.txt", c.before);
    RunResult judged = harness::run(check, harness::in_dirs(dir.path(), dir / "missing"));
    EXPECT_EQ(judged.out, "a.txt\n");
    EXPECT_EQ(harness::hex(judged.err), harness::hex(texts::BANNER + c.err));
    EXPECT_EQ(judged.exit_status, c.status);
    EXPECT_EQ(harness::hex(file("a.txt")), harness::hex(c.before));
}

INSTANTIATE_TEST_SUITE_P(Cases, Encodings, ::testing::ValuesIn(encoding_cases::CONVERSIONS),
                         harness::CaseName());

// A conversion there and back gives the file again, byte for byte.
TEST(EncodingsRoundTrip, ExcelCsvThereAndBack) {
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.csv", encoding_cases::CSV_CP932);
    RunResult there = harness::run({"/U", "--to=utf-8", "--bom", "a.csv"},
                                   harness::in_dirs(dir.path(), tmp.path()));
    ASSERT_EQ(there.exit_status, 0) << harness::hex(there.err);
    RunResult back =
        harness::run({"/D", "--from=utf-8", "a.csv"}, harness::in_dirs(dir.path(), tmp.path()));
    ASSERT_EQ(back.exit_status, 0) << harness::hex(back.err);
    EXPECT_EQ(harness::hex(harness::read_file(dir / "a.csv")),
              harness::hex(encoding_cases::CSV_CP932));
}

// Recognition with --bom gives UTF-8 without a mark, ASCII among it, its mark; a file that has
// one stays as it is, so that the run may be made again. Into UTF-16 ASCII is converted too.
TEST(EncodingsRecognised, AMarkAskedForIsAddedOnce) {
    harness::TempDir dir, tmp;
    harness::write_file(dir / "a.txt", encoding_cases::TOKYO_UTF8);
    harness::write_file(dir / "b.txt", "abc\n");
    harness::write_file(dir / "c.txt", encoding_cases::BOM + encoding_cases::TOKYO_UTF8);
    for (int run = 0; run < 2; ++run) {
        RunResult r = harness::run({"-q", "--to=utf-8", "--bom", "a.txt", "b.txt", "c.txt"},
                                   harness::in_dirs(dir.path(), tmp.path()));
        EXPECT_EQ(r.exit_status, 0) << harness::hex(r.err);
        EXPECT_EQ(harness::read_file(dir / "a.txt"),
                  encoding_cases::BOM + encoding_cases::TOKYO_UTF8);
        EXPECT_EQ(harness::read_file(dir / "b.txt"), encoding_cases::BOM + "abc\n");
        EXPECT_EQ(harness::read_file(dir / "c.txt"),
                  encoding_cases::BOM + encoding_cases::TOKYO_UTF8);
    }
    harness::write_file(dir / "d.txt", "ab\n");
    RunResult r =
        harness::run({"-q", "--to=utf-16be", "d.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    EXPECT_EQ(r.exit_status, 0) << harness::hex(r.err);
    EXPECT_EQ(harness::hex(harness::read_file(dir / "d.txt")),
              harness::hex(std::string("\0a\0b\0\n", 6)));
}

class BadNames : public harness::FilesFixture<::testing::TestWithParam<BadCase>> {};

TEST_P(BadNames, AreABadParameterThatNamesTheArgument) {
    const BadCase& c = GetParam();
    put("a.txt", encoding_cases::TOKYO_UTF8);
    RunResult r = run(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + texts::BAD_PARAMETER + c.line));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(file("a.txt"), encoding_cases::TOKYO_UTF8);
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << "no temporary file";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadNames, ::testing::ValuesIn(encoding_cases::BAD_NAMES),
                         harness::CaseName());

// A mixed tree, half of it in a directory below, as find hands it over.
class Recognition : public ::testing::Test {
  protected:
    harness::TempDir dir, tmp;
    // The files of the tree: the first half at the top, the rest in sub/.
    std::string path_of(std::size_t i) const {
        return (i < MIXED_TREE.size() / 2 ? dir.path() + "/" : dir.path() + "/sub/") +
               MIXED_TREE[i].name;
    }
    void SetUp() override {
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        for (std::size_t i = 0; i < MIXED_TREE.size(); ++i) {
            harness::write_file(path_of(i), MIXED_TREE[i].before);
        }
    }
    // The whole command line of a script, run by /bin/sh with the built command as $KOTOBANE.
    harness::TerminalResult script(const std::string& line) {
        harness::TerminalOptions options;
        options.whole_command = true;
        options.cwd = "/";
        options.env = {{"KOTOBANE", harness::command_prefix()[0]},
                       {"DIR", dir.path()},
                       {"TMPDIR", tmp.path()}};
        harness::TerminalChild child({"/bin/sh", "-c", line}, options);
        EXPECT_TRUE(child.started()) << line;
        return child.finish();
    }
    void expect_files(bool converted, const std::string& what) {
        for (std::size_t i = 0; i < MIXED_TREE.size(); ++i) {
            const TreeFile& file = MIXED_TREE[i];
            EXPECT_EQ(harness::hex(harness::read_file(path_of(i))),
                      harness::hex(converted ? file.after : file.before))
                << what << ": " << file.name;
        }
        EXPECT_TRUE(harness::list_directory(tmp.path()).empty()) << what;
    }
    // The files as the patterns "*.txt" "sub/*.txt" list them: those at the top first, each
    // pattern's in the order of their names; the name as listed, and the file.
    std::vector<std::pair<std::string, const TreeFile*>> listing() const {
        std::vector<std::pair<std::string, const TreeFile*>> files;
        for (bool below : {false, true}) {
            std::size_t first = files.size();
            for (std::size_t i = 0; i < MIXED_TREE.size(); ++i) {
                if ((i >= MIXED_TREE.size() / 2) != below) continue;
                files.emplace_back((below ? "sub/" : "") + std::string(MIXED_TREE[i].name),
                                   &MIXED_TREE[i]);
            }
            std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end());
        }
        return files;
    }
    // What --check writes of them: "name: what it is" for each.
    std::string report(bool converted) const {
        std::string text;
        for (const auto& [name, file] : listing()) {
            text += name + ": " + (converted ? file->is : file->was) + "\n";
        }
        return text;
    }
};

// The tree moves to UTF-8; run again, nothing changes. Each file is listed, the files in no
// one encoding are left with their lines, and the status says so.
TEST_F(Recognition, MovesAMixedTreeToUtf8OnceAndForAll) {
    if (harness::command_prefix().size() > 1) GTEST_SKIP() << "Windows build: tests/wine";
    Lines listed, errors = harness::sorted_lines(texts::BANNER);
    for (std::size_t i = 0; i < MIXED_TREE.size(); ++i) {
        listed.push_back(path_of(i));
        if (MIXED_TREE[i].left_with_a_line) {
            errors.push_back(path_of(i) + ": " + MIXED_TREE[i].was);
        }
    }
    std::sort(listed.begin(), listed.end());
    std::sort(errors.begin(), errors.end());
    for (int run = 1; run <= 2; ++run) {
        harness::TerminalResult r =
            script("find \"$DIR\" -name '*.txt' -exec \"$KOTOBANE\" --to=utf-8 -- {} +");
        std::string what = "run " + std::to_string(run);
        ASSERT_TRUE(r.finished) << what;
        EXPECT_EQ(harness::sorted_lines(r.out), listed) << what;
        EXPECT_EQ(harness::sorted_lines(r.err), errors) << what;
        EXPECT_EQ(r.exit_status, 1) << what << ": find's, for the command's status 4";
        expect_files(true, what);
    }
}

// --check, before and after: one line per file on standard output, what it is, and nothing
// changed; with --to as well, the same lines.
TEST_F(Recognition, CheckSaysWhatEachFileIs) {
    for (bool converted : {false, true}) {
        if (converted) {
            RunResult r = harness::run({"--to=utf-8", "*.txt", "sub/*.txt"},
                                       harness::in_dirs(dir.path(), tmp.path()));
            ASSERT_EQ(r.exit_status, 4) << harness::hex(r.err);
        }
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"--check"}, {"--check", "--to=utf-8"}, {"/E", "--check"}}) {
            std::vector<std::string> args = options;
            args.insert(args.end(), {"*.txt", "sub/*.txt"});
            RunResult r = harness::run(args, harness::in_dirs(dir.path(), dir / "missing"));
            std::string what = (converted ? "after: " : "before: ") + options.back();
            EXPECT_EQ(harness::hex(r.out), harness::hex(report(converted))) << what;
            EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER)) << what;
            EXPECT_EQ(r.exit_status, 4) << what;
            expect_files(converted, what);
        }
    }
}

// A recognised file that holds a character the target lacks is left with the line of
// --strict; --check with --to says what each file is and judges it as the conversion would.
TEST(RecognitionAndTarget, AFileWithACharacterTheTargetLacksIsLeft) {
    const std::string emoji = "ab\n\xe6\x9d\xb1\xf0\x9f\x98\x80\n";  // 東😀 on line 2
    const std::string emoji_line = texts::verdict_line(
        "emoji.txt", 2, 4, 6, "F0 9F 98 80", texts::reason_no_form("U+1F600", "Shift_JIS"));
    harness::TempDir dir, tmp;
    harness::write_file(dir / "emoji.txt", emoji);
    harness::write_file(dir / "tokyo.txt", encoding_cases::TOKYO_UTF8);
    RunResult judged = harness::run({"--check", "--to=shift_jis", "*.txt"},
                                    harness::in_dirs(dir.path(), tmp.path()));
    EXPECT_EQ(judged.out, "emoji.txt: UTF-8" + texts::ONLY_READING + "\ntokyo.txt: UTF-8" +
                              texts::from_characters(0, 3, 0) + "\n");
    EXPECT_EQ(harness::hex(judged.err), harness::hex(texts::BANNER + emoji_line));
    EXPECT_EQ(judged.exit_status, 4);
    EXPECT_EQ(harness::read_file(dir / "tokyo.txt"), encoding_cases::TOKYO_UTF8);

    RunResult r =
        harness::run({"--to=shift_jis", "*.txt"}, harness::in_dirs(dir.path(), tmp.path()));
    EXPECT_EQ(r.out, "emoji.txt\ntokyo.txt\n");
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::BANNER + emoji_line));
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(harness::hex(harness::read_file(dir / "emoji.txt")), harness::hex(emoji));
    EXPECT_EQ(harness::hex(harness::read_file(dir / "tokyo.txt")),
              harness::hex(encoding_cases::TOKYO_SJIS));
    EXPECT_TRUE(harness::list_directory(tmp.path()).empty());
}

// With /E the question comes only for a file that is to be converted; answered no each time,
// nothing changes.
TEST_F(Recognition, AsksOnlyForTheFilesToConvert) {
    // Every question is answered no, on the terminal that asks it.
    harness::TerminalOptions options;
    options.cwd = dir.path();
    options.env = {{"TMPDIR", tmp.path()}};
    options.typed_ahead = std::string(listing().size(), 'n');
    harness::TerminalChild child({"/E", "--to=utf-8", "*.txt", "sub/*.txt"}, options);
    harness::TerminalResult r = child.finish();
    ASSERT_TRUE(r.finished);
    std::string listed, errors = texts::BANNER;
    for (const auto& [name, file] : listing()) {
        listed += name + "\n";
        if (file->left_with_a_line) {
            errors += name + ": " + file->was + "\n";
        } else if (file->after != file->before) {
            errors += texts::PROMPT + "N\n";
        }
    }
    EXPECT_EQ(r.out, listed);
    EXPECT_EQ(harness::hex(r.err), harness::hex(errors));
    EXPECT_EQ(r.exit_status, 4);
    expect_files(false, "declined");
}

}  // namespace
