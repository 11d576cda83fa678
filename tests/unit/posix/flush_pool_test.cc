// The pool that flushes converted files and closes replaced ones beside the batch, driven from
// several threads at once as the batch and its streams' threads run beside it.

#include "batch/flush_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "platform/file.h"

namespace {

// Each file is flushed by the pool when it is the file named, and only then; each handle given
// to be closed is closed once every job has ended.
TEST(FlushPool, FlushesTheFilesNamedAndClosesTheHandlesGiven) {
    harness::TempDir dir;
    constexpr int FILES = 24;
    std::vector<PoolTicket> tickets;
    std::vector<int> handles;
    for (int i = 0; i < FILES; ++i) {
        std::string path = dir / ("f" + std::to_string(i));
        harness::write_file(path, std::string(4096 + i, 'x'));
        platform::FileIdentity identity;
        ASSERT_EQ(platform::identity_at(path.c_str(), &identity), 0);
        if (i % 3 == 2) identity.number += 1;  // another file than the one at the name
        tickets.push_back(flush_soon(path, identity));
        ASSERT_NE(tickets.back(), nullptr);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        handles.push_back(fd);
        close_soon(fd);
    }
    for (int i = 0; i < FILES; ++i) {
        EXPECT_EQ(flushed(tickets[i]), i % 3 != 2) << i;
        EXPECT_TRUE(done(tickets[i])) << i;
    }
    finish_pool_jobs();
    for (int fd : handles) EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed: " << fd;
    EXPECT_FALSE(flushed(nullptr));
    EXPECT_TRUE(done(nullptr));
}

// Jobs given from several threads at once, and waited for from others: every one ends, once.
TEST(FlushPool, JobsFromSeveralThreads) {
    harness::TempDir dir;
    std::vector<std::thread> threads;
    std::vector<int> whole(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                std::string path = dir / ("t" + std::to_string(t) + "-" + std::to_string(i));
                harness::write_file(path, "text");
                platform::FileIdentity identity;
                if (platform::identity_at(path.c_str(), &identity) != 0) continue;
                PoolTicket ticket = flush_soon(path, identity);
                whole[t] += flushed(ticket) ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    finish_pool_jobs();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(whole[t], 10) << t;
}

}  // namespace
