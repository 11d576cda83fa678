// The bulk paths where only POSIX gets at the failure: a file size limit that stops a write
// part way, and a directory that opens for reading and fails its first read.

#include "fastpath_test.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <random>
#include <string>

#include "harness.h"
#include "reference.h"

namespace {

using namespace fastpath_test;

// A write that fails part way (a file size limit in the middle of a block, or at its end)
// leaves the same bytes in the file and gives the same status: the blocks reach the file at
// the same writes.
TEST_P(FastPath, FailedWriteLeavesTheSameFile) {
    std::mt19937 rng(17);
    std::string text = random_text(rng, 6 * BLOCK, false);
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    harness::write_file(source, text);
    for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{BLOCK - 1}, rlim_t{BLOCK},
                         rlim_t{BLOCK + 1}, rlim_t{3 * BLOCK - 2}, rlim_t{3 * BLOCK + 5}}) {
        for (const SeedConversion& c : EVERY_CONVERSION) {
            struct rlimit capped = old_limit;
            capped.rlim_cur = limit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
            reference::Outcome fast = convert(c);
            reference::Outcome slow = per_byte(c);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
            EXPECT_EQ(fast.status, STATUS_WRITE) << "limit " << limit;
            EXPECT_EQ(fast.status, slow.status) << "limit " << limit;
            EXPECT_TRUE(fast.bytes == slow.bytes) << "limit " << limit;
            EXPECT_LE(fast.bytes.size(), limit);
        }
    }
    std::signal(SIGXFSZ, old_handler);
}

TEST_P(FastPath, ReadFailureGivesTheSameStatus) {
    source = dir.path();  // a directory opens, and its first read fails
    for (const SeedConversion& c : EVERY_CONVERSION) {
        int fast = convert(c).status;
        int slow = per_byte(c).status;
        EXPECT_EQ(fast, STATUS_READ);
        EXPECT_EQ(fast, slow);
    }
}

}  // namespace
