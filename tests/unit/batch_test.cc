// The batch's services on every platform: the directory prefix of a pattern that is too long,
// the attribute filter, and the copy back of what is missing. Their POSIX side (the Linux
// rule of the prefix, the search and its matcher, the copy back with modes, owners and links)
// is in posix/batch_test.cc.

#include "batch/batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "batch_test.h"
#include "harness.h"

namespace {

using batch_test::CopyOver;

TEST(DirectoryPrefix, TooLongForTheBufferGivesNoPrefix) {
    std::string fits(258, 'd');
    fits += "/*";  // 259 bytes of directory part: the most that fits with its NUL
    std::string too_long(259, 'd');
    too_long += "/*";
    char prefix[PATH_BUFFER_SIZE];
    EXPECT_EQ(directory_prefix(fits.c_str(), prefix), 259);
    EXPECT_EQ(directory_prefix(too_long.c_str(), prefix), -1);
    EXPECT_STREQ(prefix, "");
}

TEST(PlainFile, AttributeFilter) {
    struct Case {
        std::uint32_t attributes;
        int plain;
    } cases[] = {
        {0x00, 1},  {0x20, 1},   {0x80, 1},   // none, archive alone, normal alone
        {0xA0, 0},                            // archive and normal together
        {0x01, 0},  {0x02, 0},   {0x04, 0},   // read-only, hidden, system
        {0x10, 0},  {0x30, 0},   {0x90, 0},   // any directory
        {0x100, 1}, {0x2020, 1}, {0x880, 1},  // bits outside 0xB7 play no part
        {0x21, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(is_plain_file(c.attributes), c.plain) << c.attributes;
}

TEST_F(CopyOver, MissingTargetOrSourceFails) {
    EXPECT_EQ(copy(source, dir / "none"), -1);
    harness::write_file(dir / "t", "old");
    EXPECT_EQ(copy(dir / "no-source", dir / "t"), -1);
    EXPECT_EQ(harness::read_file(dir / "t"), "old");
}

}  // namespace
