// The copy back on every platform: what is missing. Its POSIX side (with modes, owners and
// links), with the search and its matcher, is in posix/batch_test.cc; the Windows search's
// rules are in win32/search_test.cc.

#include "batch_test.h"

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using batch_test::CopyOver;

TEST_F(CopyOver, MissingTargetOrSourceFails) {
    EXPECT_EQ(copy(source, dir / "none"), -1);
    harness::write_file(dir / "t", "old");
    EXPECT_EQ(copy(dir / "no-source", dir / "t"), -1);
    EXPECT_EQ(harness::read_file(dir / "t"), "old");
}

}  // namespace
