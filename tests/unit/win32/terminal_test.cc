// Which streams the Win32 backend takes for consoles.

#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "harness.h"

namespace {

// Opens a regular file and then the NUL device, and expects only the second to count as a console:
// being a character device is enough, though NUL displays nothing.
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
