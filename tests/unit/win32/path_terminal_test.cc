// The path syntax of the Win32 backend: the separators, and the lead bytes of the ANSI code
// page that the directory prefix skips; and which streams are consoles.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "batch/batch.h"
#include "harness.h"
#include "platform/path.h"
#include "platform/terminal.h"

namespace {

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
    char prefix[PATH_BUFFER_SIZE];
    if (GetACP() == 932) {
        EXPECT_EQ(directory_prefix("\x95\x5c*.txt", prefix), 0);  // 表*.txt
        EXPECT_EQ(directory_prefix("a\\\x95\x5c*.txt", prefix), 2);
    } else if (info.MaxCharSize == 1) {
        EXPECT_EQ(directory_prefix("\xe9\\*.txt", prefix), 2);  // é\*.txt
        EXPECT_EQ(std::string(prefix), "\xe9\\");
    }
    EXPECT_EQ(directory_prefix("X:*.txt", prefix), 2);
    EXPECT_EQ(directory_prefix("a/b\\*.txt", prefix), 4);
    EXPECT_EQ(directory_prefix("*.txt", prefix), 0);
}

TEST(Win32Terminal, ACharacterDeviceIsAConsole) {
    harness::TempDir dir;
    std::FILE* file = std::fopen((dir / "file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(platform::is_console(file));
    std::fclose(file);
    std::FILE* device = std::fopen("NUL", "w");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(platform::is_console(device));
    std::fclose(device);
}

}  // namespace
