// The streams where only POSIX gets at it: /dev/full, which takes every write and fails it, a
// directory that opens for reading, the creation mask, the limit on open files, links and
// another user's file.

#include "stream_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "stream/text_stream.h"

namespace {

using stream_test::BLOCK;
using stream_test::read_through;

// With no memory for a buffer a byte is still held until the next write hands it over.
TEST(TextStreamNoBuffer, AByteIsHeldUntilTheNextWrite) {
    refuse_stream_buffers(true);
    TextStream* stream = open_stream("/dev/full", "wt");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(write_byte(stream, '\n'), 0) << "held until the next write";
    EXPECT_EQ(write_byte(stream, 'a'), -1) << "the hand-over of the first byte";
    close_stream(stream);
    refuse_stream_buffers(false);
}

// A created file is an ordinary file, private to its owner whatever the creation mask: it holds
// the text of a file that may be private too, in a directory shared with others.
TEST(TextStreamOpen, ACreatedFileIsPrivateToItsOwner) {
    harness::TempDir dir;
    for (mode_t mask : {022, 077}) {
        const std::string created = dir / ("created" + std::to_string(mask));
        mode_t old_mask = ::umask(mask);
        TextStream* stream = open_stream(created.c_str(), "wb");
        ::umask(old_mask);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(close_stream(stream), 0);
        struct stat info;
        ASSERT_EQ(::stat(created.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// A directory opens for reading on Linux and fails its reads (EISDIR): never the end.
TEST(TextStreamRead, PlatformReadFailure) {
    harness::TempDir dir;
    for (const char* mode : {"rt", "rb"}) {
        TextStream* stream = open_stream(dir.path().c_str(), mode);
        ASSERT_NE(stream, nullptr) << mode;
        EXPECT_EQ(read_through(stream).end, READ_ERROR) << mode;
        EXPECT_EQ(close_stream(stream), 0) << mode;
    }
}

// /dev/full: a text of at most one buffer fails at the close, a longer one at the write that
// hands over the first full buffer.
// On one thread, as the Windows build writes.
TEST(TextStreamWrite, FullDevice) {
    refuse_stream_pipes(true);
    for (const char* mode : {"wb", "wt"}) {
        for (std::size_t count : {std::size_t{1}, BLOCK, BLOCK + 1, 3 * BLOCK}) {
            TextStream* stream = open_stream("/dev/full", mode);
            ASSERT_NE(stream, nullptr);
            std::size_t first_failure = 0;
            for (std::size_t i = 1; i <= count; ++i) {
                if (write_byte(stream, 'a') != 0) {
                    first_failure = i;
                    break;
                }
            }
            EXPECT_EQ(first_failure, count > BLOCK ? BLOCK + 1 : 0) << mode << " " << count;
            EXPECT_EQ(close_stream(stream), -1) << mode << " " << count;
        }
    }
    TextStream* stream = open_stream("/dev/full", "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(close_stream(stream), 0) << "nothing to hand over";
    refuse_stream_pipes(false);
}

// Written behind by a second thread, a failed write is reported at a later hand-over, at the
// latest by the close: the first failure comes one or two blocks after the first full block.
TEST(TextStreamPipeline, FullDeviceFailsByTheClose) {
    for (const char* mode : {"wb", "wt"}) {
        for (std::size_t count : {BLOCK + 1, 3 * BLOCK}) {
            TextStream* stream = open_stream("/dev/full", mode);
            ASSERT_NE(stream, nullptr);
            std::size_t first_failure = 0;
            for (std::size_t i = 1; i <= count; ++i) {
                if (write_byte(stream, 'a') != 0) {
                    first_failure = i;
                    break;
                }
            }
            if (count == BLOCK + 1) {
                EXPECT_TRUE(first_failure == 0 || first_failure == BLOCK + 1) << first_failure;
            } else {
                EXPECT_TRUE(first_failure == BLOCK + 1 || first_failure == 2 * BLOCK + 1)
                    << first_failure;
            }
            EXPECT_EQ(close_stream(stream), -1) << mode << " " << count;
        }
    }
}

// The interrupt's clean-up closes streams whose second threads are reading ahead and writing
// behind: the owner's next calls fail, its close ends the threads and gives the entries back,
// and nothing more reaches the file once the clean-up's close has returned.
TEST(TextStreamPipeline, ClosedFromElsewhereWhileTheThreadsRun) {
    harness::TempDir dir;
    const std::string in_path = dir / "in", out_path = dir / "out";
    harness::write_file(in_path, std::string(6 * BLOCK + 7, 'q'));
    for (const char* mode : {"wb", "wt"}) {
        TextStream* in = open_stream(in_path.c_str(), "rb");
        TextStream* out = open_stream(out_path.c_str(), mode);
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        // Two blocks through, so that both threads run.
        for (std::size_t i = 0; i < 2 * BLOCK + 3; ++i) {
            int b = read_byte(in);
            ASSERT_EQ(b, 'q');
            ASSERT_EQ(write_byte(out, static_cast<unsigned char>(b)), 0);
        }
        int closed = -1;
        std::thread cleanup([&] { closed = close_all_streams(); });
        cleanup.join();
        EXPECT_EQ(closed, 2) << mode;
        long size_then = static_cast<long>(harness::read_file(out_path).size());
        EXPECT_LE(size_then, static_cast<long>(2 * BLOCK)) << mode;
        int got = 0;
        for (std::size_t i = 0; i < 2 * BLOCK && got >= 0; ++i) got = read_byte(in);
        EXPECT_EQ(got, READ_ERROR) << mode << ": the reader fails within the blocks in flight";
        int put = 0;
        for (std::size_t i = 0; i < 3 * BLOCK && put == 0; ++i) put = write_byte(out, 'r');
        EXPECT_EQ(put, -1) << mode << ": the writer fails within the blocks in flight";
        EXPECT_EQ(close_stream(in), -1) << mode;
        EXPECT_EQ(close_stream(out), -1) << mode;
        EXPECT_EQ(static_cast<long>(harness::read_file(out_path).size()), size_then) << mode;
        EXPECT_EQ(close_all_streams(), 0) << "nothing is left open";
    }
}

// Closed by close_all_streams on the owning thread, as the clean-up of an interrupt in the main
// flow does: buffered bytes are handed over, the count says which closes succeeded, and
// the streams stay valid objects that fail every later call.
TEST(TextStreamCloseAll, FromTheOwner) {
    harness::TempDir dir;
    const std::string in_path = dir / "in", out_path = dir / "out";
    harness::write_file(in_path, "abc");
    TextStream* in = open_stream(in_path.c_str(), "rb");
    TextStream* out = open_stream(out_path.c_str(), "wt");
    TextStream* full = open_stream("/dev/full", "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(read_byte(in), 'a');
    EXPECT_EQ(write_byte(out, 'x'), 0);
    EXPECT_EQ(write_byte(out, '\n'), 0);
    EXPECT_EQ(write_byte(full, 'x'), 0);

    EXPECT_EQ(close_all_streams(), 2) << "the full device fails its close";
    EXPECT_EQ(harness::read_file(out_path), "x\r\n");
    for (TextStream* stream : {in, out, full}) {
        EXPECT_EQ(read_byte(stream), READ_ERROR);
        EXPECT_EQ(write_byte(stream, 'y'), -1);
        EXPECT_EQ(close_stream(stream), -1);
    }
    EXPECT_EQ(harness::read_file(in_path), "abc");
    EXPECT_EQ(harness::read_file(out_path), "x\r\n");
    EXPECT_EQ(close_all_streams(), 0) << "nothing is left open";
    EXPECT_NE(::fcntl(1, F_GETFD), -1) << "standard output stays open";
    EXPECT_NE(::fcntl(2, F_GETFD), -1) << "standard error stays open";
}

// 509 entries are free for open_stream; a closed stream gives its entry back.
TEST(TextStreamOpen, RegistryHoldsFiveHundredNine) {
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 600) {
        GTEST_SKIP() << "too few file descriptors allowed";
    }
    harness::TempDir dir;
    const std::string path = dir / "file";
    harness::write_file(path, "a");
    std::vector<TextStream*> streams;
    for (int i = FIRST_FREE_ENTRY; i < STREAM_REGISTRY_SIZE; ++i) {
        TextStream* stream = open_stream(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr) << "stream " << streams.size();
        streams.push_back(stream);
    }
    EXPECT_EQ(open_stream(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(close_stream(streams.back()), 0);
    streams.back() = open_stream(path.c_str(), "rb");
    EXPECT_NE(streams.back(), nullptr);
    EXPECT_EQ(read_byte(streams.back()), 'a');
    int closed = 0;
    for (TextStream* stream : streams) closed += close_stream(stream) == 0 ? 1 : 0;
    EXPECT_EQ(closed, STREAM_REGISTRY_SIZE - FIRST_FREE_ENTRY);
}

// A file opened for writing is only ever the temporary file, in a directory others may write
// into: a symbolic or hard link, or another user's file, put at its name is refused and left
// as it was.
TEST(TextStreamOpen, WritingRefusesALinkOrAnotherUsersFile) {
    harness::TempDir dir;
    harness::write_file(dir / "victim", "theirs");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(open_stream((dir / "link").c_str(), "wb"), nullptr);
    EXPECT_EQ(harness::read_file(dir / "victim"), "theirs");
    ASSERT_EQ(::link((dir / "victim").c_str(), (dir / "hard").c_str()), 0);
    EXPECT_EQ(open_stream((dir / "hard").c_str(), "wb"), nullptr);
    EXPECT_EQ(harness::read_file(dir / "victim"), "theirs");
    ASSERT_EQ(::unlink((dir / "hard").c_str()), 0);
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    ASSERT_EQ(::chown((dir / "victim").c_str(), 65534, 65534), 0);
    ::chmod((dir / "victim").c_str(), 0666);
    EXPECT_EQ(open_stream((dir / "victim").c_str(), "wt"), nullptr);
    EXPECT_EQ(harness::read_file(dir / "victim"), "theirs");
}

}  // namespace
