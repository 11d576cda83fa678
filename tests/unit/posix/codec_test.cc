// The converters where only POSIX gets at the failure: a directory that opens for reading and
// fails its first read, and /dev/full, which takes every write and fails it.

#include "codec/codec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "codec_test.h"
#include "harness.h"

namespace {

using codec_test::BLOCK;
using codec_test::ConverterCase;
using codec_test::EVERY_CALL;

// A directory opens for reading on Linux, and its first read fails (EISDIR): a read failure
// where the first character would begin.
TEST(Codec, ReadFailureGivesStatusRead) {
    harness::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "directory").c_str(), 0755), 0);
    const std::string target = dir / "target";
    for (const ConverterCase& c : EVERY_CALL) {
        harness::write_file(target, "old");
        int handles = harness::open_handle_count({target});
        EXPECT_EQ(c.convert(c.translate, (dir / "directory").c_str(), target.c_str()), STATUS_READ)
            << c.name;
        EXPECT_EQ(harness::open_handle_count({target}), handles) << c.name;
        EXPECT_EQ(harness::read_file(target), "") << c.name << ": the target was emptied";
    }
}

// /dev/full takes every write and fails it: a text that fits in one buffer fails only when
// the target is closed, a longer one at the first hand-over. A failure that came first wins.
TEST(Codec, FullDeviceGivesStatusWrite) {
    struct Case {
        std::string source;
        ConversionStatus status;
    };
    const Case cases[] = {
        {"a", STATUS_WRITE},
        {std::string(BLOCK, 'a'), STATUS_WRITE},
        {std::string(BLOCK / 2, '\n'), STATUS_WRITE},  // a whole buffer through "wt"
        {std::string(BLOCK + 1, 'a'), STATUS_WRITE},
        {std::string(25 * BLOCK - BLOCK / 2, 'a'), STATUS_WRITE},
        {"a\x82", STATUS_READ},  // cut at the end before the close fails
    };
    harness::TempDir dir;
    const std::string source = dir / "source";
    for (const Case& k : cases) {
        harness::write_file(source, k.source);
        for (const ConverterCase& c : EVERY_CALL) {
            int handles = harness::open_handle_count({source});
            EXPECT_EQ(c.convert(c.translate, source.c_str(), "/dev/full"), k.status)
                << c.name << " flag " << c.translate << ", " << k.source.size() << " bytes";
            EXPECT_EQ(harness::open_handle_count({source}), handles) << c.name;
        }
    }
}

}  // namespace
