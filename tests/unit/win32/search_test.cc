// The Windows search: its matches on real files, with their full names and whether each is
// converted, and its own rules, held to their cases: the separators and the lead bytes of the
// ANSI code page that end a pattern's directory part, and the attribute filter.

#include "platform/search.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "harness.h"
#include "platform/win32/search_rules.h"

namespace {

std::string win(const std::string& path) {
    std::string name = path;
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    return name;
}

TEST(Win32Path, SeparatorsAreBackslashSlashAndColon) {
    for (int byte = 0; byte < 256; ++byte) {
        bool separator = byte == '\\' || byte == '/' || byte == ':';
        EXPECT_EQ(platform::is_path_separator(static_cast<unsigned char>(byte)), separator) << byte;
    }
}

// On code page 932 the lead bytes are 81-9F and E0-FC; on a single-byte code page (wine's
// default, 1252) there are none, so that "é\" keeps its separator.
TEST(Win32Path, LeadBytesAreTheAnsiCodePages) {
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    for (int byte = 0; byte < 256; ++byte) {
        bool expected = GetACP() == 932
                            ? (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)
                            : info.MaxCharSize > 1 && IsDBCSLeadByte(byte);
        EXPECT_EQ(platform::is_double_byte_lead(static_cast<unsigned char>(byte)), expected)
            << byte;
    }
    char prefix[MAX_PATH];
    if (GetACP() == 932) {
        EXPECT_EQ(platform::directory_prefix("\x95\x5c*.txt", prefix, sizeof prefix),
                  0);  // 表*.txt
        EXPECT_EQ(platform::directory_prefix("a\\\x95\x5c*.txt", prefix, sizeof prefix), 2);
    } else if (info.MaxCharSize == 1) {
        EXPECT_EQ(platform::directory_prefix("\xe9\\*.txt", prefix, sizeof prefix), 2);  // é\*.txt
        EXPECT_EQ(std::string(prefix), "\xe9\\");
    }
    EXPECT_EQ(platform::directory_prefix("X:*.txt", prefix, sizeof prefix), 2);
    EXPECT_EQ(platform::directory_prefix("a/b\\*.txt", prefix, sizeof prefix), 4);
    EXPECT_EQ(platform::directory_prefix("*.txt", prefix, sizeof prefix), 0);
}

TEST(DirectoryPrefix, TooLongForTheBufferGivesNoPrefix) {
    std::string fits(258, 'd');
    fits += "/*";  // 259 bytes of directory part: the most that fits with its NUL
    std::string too_long(259, 'd');
    too_long += "/*";
    char prefix[MAX_PATH];
    EXPECT_EQ(platform::directory_prefix(fits.c_str(), prefix, sizeof prefix), 259);
    EXPECT_EQ(platform::directory_prefix(too_long.c_str(), prefix, sizeof prefix), -1);
    EXPECT_STREQ(prefix, "");
}

// The names of the copy back's files beside a file, which no search takes for work.
TEST(Win32Path, OwnNames) {
    for (const char* name : {".ktb0000", ".ktb9fa3", ".ktbffff.old", ".ktbcf359e4d4c4cfa9c",
                             ".ktbcf359e4d4c4cfa9c.old"}) {
        EXPECT_TRUE(platform::is_own_name(name)) << name;
    }
    for (const char* name : {".ktb", ".ktb12", ".ktb12345", ".ktbABCD", ".ktb0000.txt", "ktb0000",
                             ".ktb0000.old.txt", ".a.txt.kotobane-backup"}) {
        EXPECT_FALSE(platform::is_own_name(name)) << name;
    }
}

TEST(PlainFile, AttributeFilter) {
    struct Case {
        std::uint32_t attributes;
        bool plain;
    } cases[] = {
        {0x00, true},  {0x20, true},   {0x80, true},   // none, archive alone, normal alone
        {0xA0, false},                                 // archive and normal together
        {0x01, false}, {0x02, false},  {0x04, false},  // read-only, hidden, system
        {0x10, false}, {0x30, false},  {0x90, false},  // any directory
        {0x100, true}, {0x2020, true}, {0x880, true},  // bits outside 0xB7 play no part
        {0x21, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::is_convertible(c.attributes), c.plain) << c.attributes;
    }
}

TEST(Win32Search, GivesEachMatchWithItsFullNameAndWhetherItIsConverted) {
    harness::TempDir dir;
    const std::map<std::string, DWORD> files = {
        {"plain.txt", FILE_ATTRIBUTE_NORMAL},      {"archive.txt", FILE_ATTRIBUTE_ARCHIVE},
        {"readonly.txt", FILE_ATTRIBUTE_READONLY}, {"hidden.txt", FILE_ATTRIBUTE_HIDDEN},
        {"system.txt", FILE_ATTRIBUTE_SYSTEM},
    };
    for (const auto& [name, attributes] : files) {
        harness::write_file(dir / name, "x");
        ASSERT_TRUE(SetFileAttributesA(win(dir / name).c_str(), attributes)) << name;
    }
    ASSERT_TRUE(CreateDirectoryA(win(dir / "folder.txt").c_str(), nullptr));
    harness::write_file(dir / "other.dat", "x");

    std::map<std::string, bool> found;
    platform::Match match;
    platform::SearchHandle search = platform::find_first(win(dir / "*.txt").c_str(), &match);
    ASSERT_NE(search, platform::INVALID_SEARCH_HANDLE);
    do {
        found[match.full_name] = match.convertible;
    } while (platform::find_next(search, &match) == 0);
    EXPECT_EQ(platform::find_close(search), 0);

    std::map<std::string, bool> expected = {
        {"archive.txt", true}, {"folder.txt", false},   {"hidden.txt", false},
        {"plain.txt", true},   {"readonly.txt", false}, {"system.txt", false},
    };
    std::map<std::string, bool> named;
    for (const auto& [name, converted] : expected) named[win(dir / name)] = converted;
    EXPECT_EQ(found, named) << "the pattern's directory part, then each name";

    EXPECT_EQ(platform::find_first(win(dir / "*.none").c_str(), &match),
              platform::INVALID_SEARCH_HANDLE);
    EXPECT_EQ(platform::find_first(win(dir / "missing\\*").c_str(), &match),
              platform::INVALID_SEARCH_HANDLE);
    EXPECT_EQ(platform::find_next(platform::INVALID_SEARCH_HANDLE, &match), -1);
    EXPECT_EQ(platform::find_close(platform::INVALID_SEARCH_HANDLE), -1);
}

// A file of the copy back's left beside a file is hidden to the search whatever its attributes;
// a pattern longer than the system's paths is its own one match, too long.
TEST(Win32Search, OwnFilesAreHiddenAndLongPatternsSaidToBeTooLong) {
    harness::TempDir dir;
    for (const char* name : {".ktb0a1b", ".ktb0a1b.old", "a.txt"}) {
        harness::write_file(dir / name, "x");
        ASSERT_TRUE(SetFileAttributesA(win(dir / name).c_str(), FILE_ATTRIBUTE_ARCHIVE)) << name;
    }
    std::map<std::string, platform::MatchKind> found;
    platform::Match match;
    platform::SearchHandle search = platform::find_first(win(dir / "*").c_str(), &match);
    ASSERT_NE(search, platform::INVALID_SEARCH_HANDLE);
    do {
        found[match.full_name.substr(match.full_name.rfind('\\') + 1)] = match.kind;
    } while (platform::find_next(search, &match) == 0);
    EXPECT_EQ(platform::find_close(search), 0);
    std::map<std::string, platform::MatchKind> expected = {
        {".", platform::MATCH_DIRECTORY},     {"..", platform::MATCH_DIRECTORY},
        {".ktb0a1b", platform::MATCH_HIDDEN}, {".ktb0a1b.old", platform::MATCH_HIDDEN},
        {"a.txt", platform::MATCH_PLAIN},
    };
    EXPECT_EQ(found, expected);

    for (const std::string& pattern :
         {std::string(300, 'd') + "\\*", "C:\\" + std::string(256, 'n') + ".txt"}) {
        search = platform::find_first(pattern.c_str(), &match);
        ASSERT_NE(search, platform::INVALID_SEARCH_HANDLE);
        EXPECT_EQ(match.full_name, pattern);
        EXPECT_EQ(match.kind, platform::MATCH_TOO_LONG);
        EXPECT_FALSE(match.convertible);
        EXPECT_TRUE(match.as_written);
        EXPECT_EQ(platform::find_next(search, &match), -1);
        EXPECT_EQ(platform::find_close(search), 0);
    }
}

}  // namespace
