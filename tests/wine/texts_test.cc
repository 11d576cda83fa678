// The texts of kotobane.exe under wine, byte for byte: each line ends in CR LF, since the
// standard streams are in text mode; and the exit statuses.

#include <gtest/gtest.h>

#include "harness.h"
#include "wine_support.h"

namespace {

TEST(WineTexts, BannerEndsItsLinesWithCrLf) {
    harness::TempDir dir;
    harness::RunResult r = wine::run({"/X"}, dir.path());
    EXPECT_EQ(harness::hex(r.err.substr(0, 20)), harness::hex("KOTOBANE Ver1.01\r\n\r\n"));
    EXPECT_EQ(r.exit_status, 2);
}

}  // namespace
