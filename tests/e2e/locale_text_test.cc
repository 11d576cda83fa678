// The command's own texts on a pipe, and in files that `>>out 2>>log` append to, follow the
// locale's character set when it is UTF-8 or EUC-JP, whether the system has that locale or only
// its name says so; in C, POSIX, no locale or a Shift_JIS locale they stay Shift_JIS. File
// names are always the file system's own bytes.

#include <gtest/gtest.h>
#include <iconv.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "harness.h"
#include "terminal.h"
#include "texts.h"

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

enum class Charset { SHIFT_JIS, UTF_8, EUC_JP };

// The Shift_JIS `text` in `charset`, by the C library's code page 932 tables, as the oracle.
std::string in_charset(Charset charset, const std::string& text) {
    if (charset == Charset::SHIFT_JIS) return text;
    iconv_t converter = ::iconv_open(charset == Charset::UTF_8 ? "UTF-8" : "EUC-JP", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    std::string out(text.size() * 3, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* put = out.data();
    std::size_t out_left = out.size();
    std::size_t done = ::iconv(converter, &in, &in_left, &put, &out_left);
    ::iconv_close(converter);
    if (done == static_cast<std::size_t>(-1)) return "<not converted>";
    out.resize(out.size() - out_left);
    return out;
}

// Japanese locales compiled for the tests from the system's locale sources, since a machine
// seldom has them: ja_JP.UTF-8, ja_JP.EUC-JP, ja_JP.SHIFT_JIS, ja_JP.GB2312, and ja_JP, which is
// EUC-JP under a name that names no codeset. A child finds them through LOCPATH.
class CompiledLocales {
  public:
    // The directory that holds the locale `name`, compiled at the first call for it; empty when
    // it cannot be compiled here.
    static std::string directory_with(const std::string& name) {
        static harness::TempDir dir;
        static std::vector<std::string> made;
        for (const std::string& done : made) {
            if (done == name) return dir.path();
        }
        if (!harness::exists("/usr/share/i18n/locales/ja_JP")) return "";
        std::string::size_type dot = name.find('.');
        std::string charmap = dot == std::string::npos ? "EUC-JP" : name.substr(dot + 1);
        harness::TerminalOptions options;
        options.cwd = dir.path();
        options.whole_command = true;
        options.bound_ms = 60000;
        harness::TerminalChild child(
            {"localedef", "-i", "ja_JP", "-f", charmap, "--no-warnings=ascii", dir / name},
            options);
        harness::TerminalResult result = child.finish();
        if (!result.finished || result.exit_status != 0) return "";
        made.push_back(name);
        return dir.path();
    }
};

struct LocaleCase {
    const char* name;
    Environment env;
    const char* compiled;  // not null: this locale of CompiledLocales is installed for the run
    Charset texts;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const auto& [key, value] : c.env) *os << " " << key << "=" << value;
}

// What one run writes on each stream, as Shift_JIS texts, and how it ends.
struct RunCase {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

const RunCase RUNS[] = {
    {{}, texts::USAGE, texts::BANNER, 2},
    {{"/D", "none*.txt"}, "", texts::BANNER + texts::NO_MATCH, 1},
    {{"/X"},
     "",
     texts::BANNER + texts::BAD_PARAMETER + texts::about("/X", texts::unknown_letter('X')),
     2},
    // No terminal: the prompt is answered N at once.
    {{"/D", "/E", "a.txt"}, "a.txt\n", texts::BANNER + texts::PROMPT + "N\n", 0},
    {{"--help"}, texts::USAGE + texts::HELP_LINES, texts::BANNER, 0},
    {{"--version"}, texts::VERSION, texts::BANNER, 0},
};

class LocaleText : public ::testing::TestWithParam<LocaleCase> {
  protected:
    void SetUp() override {
        if (GetParam().compiled == nullptr) return;
        locales_ = CompiledLocales::directory_with(GetParam().compiled);
        if (locales_.empty()) GTEST_SKIP() << "localedef or the ja_JP locale source is missing";
    }
    harness::RunOptions options() const {
        harness::RunOptions options = harness::in_dirs(work_.path(), tmp_.path());
        options.env = GetParam().env;
        if (!locales_.empty()) options.env.emplace_back("LOCPATH", locales_);
        return options;
    }
    std::string locales_;
    harness::TempDir work_;
    harness::TempDir tmp_;
};

TEST_P(LocaleText, TextsOnAPipe) {
    harness::write_file(work_ / "a.txt", "a\n");
    for (const RunCase& run : RUNS) {
        SCOPED_TRACE(::testing::PrintToString(run.args));
        harness::RunResult r = harness::run(run.args, options());
        EXPECT_EQ(harness::hex(r.out), harness::hex(in_charset(GetParam().texts, run.out)));
        EXPECT_EQ(harness::hex(r.err), harness::hex(in_charset(GetParam().texts, run.err)));
        EXPECT_EQ(r.exit_status, run.status);
    }
    EXPECT_EQ(harness::read_file(work_ / "a.txt"), "a\n");
}

TEST_P(LocaleText, TextsAppendedToAFile) {
    harness::write_file(work_ / "a.txt", "a\n");
    const std::string earlier = "an earlier line\n";
    for (const RunCase& run : RUNS) {
        SCOPED_TRACE(::testing::PrintToString(run.args));
        harness::write_file(work_ / "out", earlier);
        harness::write_file(work_ / "log", earlier);
        harness::RunOptions to_files = options();
        to_files.stdout_file = work_ / "out";
        to_files.stderr_file = work_ / "log";
        harness::RunResult r = harness::run(run.args, to_files);
        EXPECT_EQ(r.out + r.err, "") << "nothing on the pipes";
        EXPECT_EQ(harness::hex(harness::read_file(work_ / "out")),
                  harness::hex(earlier + in_charset(GetParam().texts, run.out)));
        EXPECT_EQ(harness::hex(harness::read_file(work_ / "log")),
                  harness::hex(earlier + in_charset(GetParam().texts, run.err)));
        EXPECT_EQ(r.exit_status, run.status);
    }
}

// "xx_XX" is a locale that no system has: only its name can say what it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleText,
    ::testing::Values(
        LocaleCase{"NoLocale", {}, nullptr, Charset::SHIFT_JIS},
        LocaleCase{"C", {{"LANG", "C"}}, nullptr, Charset::SHIFT_JIS},
        LocaleCase{"Posix", {{"LC_ALL", "POSIX"}}, nullptr, Charset::SHIFT_JIS},
        LocaleCase{"SystemCUtf8", {{"LC_ALL", "C.UTF-8"}}, nullptr, Charset::UTF_8},
        LocaleCase{"Utf8Installed", {{"LANG", "ja_JP.UTF-8"}}, "ja_JP.UTF-8", Charset::UTF_8},
        LocaleCase{"Utf8NotInstalled", {{"LANG", "xx_XX.UTF-8"}}, nullptr, Charset::UTF_8},
        LocaleCase{
            "Utf8InLowerCaseNotInstalled", {{"LANG", "xx_XX.utf8"}}, nullptr, Charset::UTF_8},
        LocaleCase{"Utf8WithAModifierNotInstalled",
                   {{"LANG", "xx_XX.UTF-8@euro"}},
                   nullptr,
                   Charset::UTF_8},
        LocaleCase{"LcAllOverLang",
                   {{"LC_ALL", "xx_XX.eucJP"}, {"LANG", "xx_XX.UTF-8"}},
                   nullptr,
                   Charset::EUC_JP},
        LocaleCase{"LcAllCOverLang",
                   {{"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}},
                   "ja_JP.UTF-8",
                   Charset::SHIFT_JIS},
        LocaleCase{"EmptyLcAllIsNotSet",
                   {{"LC_ALL", ""}, {"LANG", "xx_XX.UTF-8"}},
                   nullptr,
                   Charset::UTF_8},
        LocaleCase{"LcCtypeOverLang",
                   {{"LC_CTYPE", "ja_JP.eucJP"}, {"LANG", "C.UTF-8"}},
                   nullptr,
                   Charset::EUC_JP},
        LocaleCase{
            "EucJpInstalled", {{"LC_CTYPE", "ja_JP.EUC-JP"}}, "ja_JP.EUC-JP", Charset::EUC_JP},
        LocaleCase{"EucJpUnderANameWithoutCodesetInstalled",
                   {{"LANG", "ja_JP"}},
                   "ja_JP",
                   Charset::EUC_JP},
        LocaleCase{"NoCodesetNotInstalled", {{"LANG", "xx_XX"}}, nullptr, Charset::SHIFT_JIS},
        LocaleCase{"UjisNotInstalled", {{"LANG", "xx_XX.ujis"}}, nullptr, Charset::EUC_JP},
        LocaleCase{
            "EucJpSpelledOutNotInstalled", {{"LANG", "xx_XX.EUC-JP"}}, nullptr, Charset::EUC_JP},
        LocaleCase{"ShiftJisInstalled",
                   {{"LC_ALL", "ja_JP.SHIFT_JIS"}},
                   "ja_JP.SHIFT_JIS",
                   Charset::SHIFT_JIS},
        LocaleCase{"SjisNotInstalled", {{"LANG", "xx_XX.SJIS"}}, nullptr, Charset::SHIFT_JIS},
        LocaleCase{
            "ShiftJisNotInstalled", {{"LANG", "xx_XX.Shift_JIS"}}, nullptr, Charset::SHIFT_JIS},
        LocaleCase{"Cp932NotInstalled", {{"LANG", "xx_XX.CP932"}}, nullptr, Charset::SHIFT_JIS},
        LocaleCase{"OtherCharsetInstalled",
                   {{"LC_ALL", "ja_JP.GB2312"}},
                   "ja_JP.GB2312",
                   Charset::SHIFT_JIS},
        LocaleCase{"OtherCharsetNotInstalled",
                   {{"LANG", "xx_XX.ISO-8859-1"}},
                   nullptr,
                   Charset::SHIFT_JIS}),
    harness::CaseName());

// The oracle itself, against the texts as a UTF-8 reader reads them: "--help | less" in UTF-8.
TEST(LocaleTextUtf8, HelpThroughAPipeReadsInUtf8) {
    harness::TempDir work, tmp;
    harness::RunOptions options = harness::in_dirs(work.path(), tmp.path());
    options.env = {{"LANG", "xx_XX.UTF-8"}};
    harness::RunResult r = harness::run({"--help"}, options);
    EXPECT_EQ(r.out, texts::utf8::USAGE + texts::utf8::HELP_LINES) << harness::hex(r.out);
    EXPECT_EQ(r.err, texts::BANNER);
    EXPECT_EQ(r.exit_status, 0);
}

// A line of --check joins a file name and the command's words: with a UTF-8 name in a UTF-8
// locale the whole line is UTF-8. Names are never converted, so a Shift_JIS name stays its bytes.
TEST(LocaleTextUtf8, ALineWithAFileNameIsAllUtf8) {
    harness::TempDir work, tmp;
    const std::string utf8_name = "表.txt";
    const std::string sjis_name = "\x95\x5c\x82\xa0.txt";  // 表あ.txt
    const std::string jis_x_0212 = "ab\n\x8f\xb0\xa1\n";   // EUC-JP with a JIS X 0212 character
    harness::write_file(work / utf8_name, jis_x_0212);
    harness::write_file(work / sjis_name, jis_x_0212);
    harness::RunOptions options = harness::in_dirs(work.path(), tmp.path());
    options.env = {{"LANG", "xx_XX.UTF-8"}};
    const std::string rest =
        ":2:1: オフセット 3 (8F): JIS X 0212 の文字です (Shift_JIS にはありません)\n";

    harness::RunResult r = harness::run({"/D", "--check", utf8_name}, options);
    EXPECT_EQ(r.out, utf8_name + "\n");
    EXPECT_EQ(r.err, texts::BANNER + utf8_name + rest) << harness::hex(r.err);
    EXPECT_EQ(r.exit_status, 4);

    harness::RunResult sjis = harness::run({"/D", "--check", sjis_name}, options);
    EXPECT_EQ(harness::hex(sjis.out), harness::hex(sjis_name + "\n"));
    EXPECT_EQ(harness::hex(sjis.err), harness::hex(texts::BANNER + sjis_name + rest));
    EXPECT_EQ(harness::read_file(work / utf8_name), jis_x_0212);
    EXPECT_EQ(harness::read_file(work / sjis_name), jis_x_0212);
}

}  // namespace
