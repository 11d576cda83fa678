// The pool that flushes converted files and frees replaced ones beside the batch, driven from
// several threads at once as the batch and its streams' threads run beside it.

#include "batch/flush_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "platform/file.h"

namespace {

// Each file is flushed through the handle given, which stays open; a handle that cannot be
// flushed (a pipe's) says so with the failure's kind; each handle given to be closed is closed,
// and each job given to be run has run once, once every job has ended.
TEST(FlushPool, FlushesThroughTheHandlesGivenAndTellsAFailure) {
    harness::TempDir dir;
    constexpr int FILES = 24;
    std::vector<PoolTicket> tickets;
    std::vector<int> flushed_handles, closed_handles;
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    std::atomic<int> ran{0};
    for (int i = 0; i < FILES; ++i) {
        std::string path = dir / ("f" + std::to_string(i));
        harness::write_file(path, std::string(4096 + i, 'x'));
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        flushed_handles.push_back(fd);
        tickets.push_back(flush_soon(i % 3 == 2 ? pipe_ends[1] : fd));
        ASSERT_NE(tickets.back(), nullptr);
        int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        closed_handles.push_back(other);
        run_soon([&ran] { ++ran; });
    }
    for (int fd : closed_handles) close_soon(fd);  // nothing opened after: no number comes again
    for (int i = 0; i < FILES; ++i) {
        platform::FailureKind failure = platform::FAILURE_NONE;
        EXPECT_EQ(flushed(tickets[i], &failure), i % 3 != 2) << i;
        EXPECT_EQ(failure, i % 3 != 2 ? platform::FAILURE_NONE : platform::FAILURE_OTHER) << i;
        EXPECT_TRUE(done(tickets[i])) << i;
    }
    finish_pool_jobs();
    EXPECT_EQ(ran.load(), FILES);
    for (int fd : closed_handles) EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed: " << fd;
    for (int fd : flushed_handles) {
        EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "still open: " << fd;
        ::close(fd);
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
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
                int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                PoolTicket ticket = flush_soon(fd);
                whole[t] += flushed(ticket) ? 1 : 0;
                ::close(fd);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    finish_pool_jobs();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(whole[t], 10) << t;
}

}  // namespace
