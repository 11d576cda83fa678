// kotobane.exe in scripts: the lines of names written out that are not converted, -q,
// --keep-date, and the filters (the pattern "-", --stdout) through the standard handles.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"
#include "samples.h"
#include "texts.h"
#include "wine_support.h"

namespace {

using harness::RunResult;
using samples::EUC;
using samples::JIS_X_0212;
using samples::SJIS;

class WineScript : public ::testing::Test {
  protected:
    harness::TempDir dir;
    void put(const std::string& name, const std::string& bytes) {
        harness::write_file(dir / name, bytes);
    }
    std::string file(const std::string& name) { return harness::read_file(dir / name); }
    RunResult run(const std::vector<std::string>& args, const std::string& stdin_path = "") {
        harness::RunOptions options;
        options.cwd = dir.path();
        options.stdin_path = stdin_path;
        return harness::run(args, options);
    }
    void TearDown() override {
        EXPECT_TRUE(harness::list_directory(wine::temp_dir()).empty())
            << "no temporary file is left";
    }
};

// A name written out that is not converted has its line (in CR LF, as every text), and the
// status says so; the other files are converted, wildcard matches are passed over quietly.
TEST_F(WineScript, ANameWrittenOutThatIsNotConvertedHasItsLine) {
    for (const char* name : {"a.txt", "ro.txt", "hidden.txt", "system.txt"}) put(name, EUC);
    ::mkdir((dir / "sub").c_str(), 0755);
    std::string win = wine::windows_path(dir.path()) + "\\";
    ASSERT_EQ(wine::run_tool({"attrib", "+r", win + "ro.txt"}), 0);
    ASSERT_EQ(wine::run_tool({"attrib", "+h", win + "hidden.txt"}), 0);
    ASSERT_EQ(wine::run_tool({"attrib", "+s", win + "system.txt"}), 0);
    RunResult r = run(
        {"-q", "/D", "missing.txt", "sub", "ro.txt", "hidden.txt", "system.txt", "a.txt", "*.txt"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::hex(r.err),
              harness::hex(texts::crlf(texts::about("missing.txt", texts::NAMED_MISSING) +
                                       texts::about("sub", texts::NAMED_DIRECTORY) +
                                       texts::about("ro.txt", texts::NAMED_READ_ONLY) +
                                       texts::about("hidden.txt", texts::NAMED_HIDDEN) +
                                       texts::about("system.txt", texts::NAMED_SYSTEM))));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(file("a.txt"), SJIS);
    for (const char* name : {"ro.txt", "hidden.txt", "system.txt"}) EXPECT_EQ(file(name), EUC);
}

// --keep-date: the modification time that the file had, to the system's 100 ns, set through
// the new file's handle.
TEST_F(WineScript, KeepDateKeepsBothTimes) {
    put("a.txt", EUC);
    put("b.txt", EUC);
    struct timespec times[2] = {{946684800, 123456700}, {981158400, 987654300}};
    for (const char* name : {"a.txt", "b.txt"}) {
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
    }
    RunResult r = run({"-q", "/D", "--keep-date", "a.txt"});
    EXPECT_EQ(harness::hex(r.err), "");
    EXPECT_EQ(r.exit_status, 0);
    struct stat info = {};
    ASSERT_EQ(::stat((dir / "a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 981158400);
    EXPECT_EQ(info.st_mtim.tv_nsec, 987654300);
    // Wine sets a file's access time when it opens it, before the command reads its times:
    // the access time kept is that one, no older.
    EXPECT_GT(info.st_atim.tv_sec, 946684800);
    EXPECT_EQ(file("a.txt"), SJIS);

    r = run({"-q", "/D", "b.txt"});
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_EQ(::stat((dir / "b.txt").c_str(), &info), 0);
    EXPECT_GT(info.st_mtim.tv_sec, 981158400) << "a new time without it";
}

// The filters write the converted bytes through the standard output handle as they are: the
// text's own CR LF, never a second CR from the runtime's text mode.
TEST_F(WineScript, FiltersWriteTheTextThroughTheStandardHandles) {
    put("in.euc", EUC + EUC);
    RunResult r = run({"-q", "/D", "-"}, dir / "in.euc");
    EXPECT_EQ(harness::hex(r.out), harness::hex(SJIS + SJIS));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);

    put("a.sjis", SJIS);
    r = run({"-q", "/U", "--stdout", "a.sjis", "a.sjis"});
    EXPECT_EQ(harness::hex(r.out), harness::hex(EUC + EUC));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(file("a.sjis"), SJIS) << "the file stays as it is";

    put("bad.euc", JIS_X_0212);
    r = run({"-q", "/D", "--strict", "--stdout", "bad.euc", "in.euc"});
    EXPECT_EQ(harness::hex(r.err), harness::hex(texts::crlf(texts::verdict_line(
                                       "bad.euc", 2, 1, 3, "8F", texts::REASON_JIS_X_0212))));
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(std::string("ab\r\n").compare(0, r.out.size(), r.out), 0)
        << "no more than the text before the offence; in.euc not read";
}

}  // namespace
