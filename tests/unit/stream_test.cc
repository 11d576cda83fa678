// The buffered streams through real files: text-mode reading and writing around the ends of the
// blocks of the size in force, the end-of-file mark, close results, and closing from elsewhere.
// What only POSIX can cause (a full device, a directory read, links) is in posix/stream_test.cc.
// The registry is process-wide, so every test closes what it opens.

#include "stream_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "harness.h"
#include "reference.h"
#include "stream/text_stream.h"

namespace {

using stream_test::BLOCK;
using stream_test::Delivered;
using stream_test::read_through;

Delivered read_file_as(const std::string& path, const char* mode) {
    TextStream* stream = open_stream(path.c_str(), mode);
    if (stream == nullptr) {
        ADD_FAILURE() << "cannot open " << path << " with " << mode;
        return {};
    }
    Delivered d = read_through(stream);
    EXPECT_EQ(close_stream(stream), 0);
    return d;
}

// Writes `bytes` one at a time; every write_byte must take its byte.
std::string write_file_as(const std::string& path, const char* mode, const std::string& bytes) {
    TextStream* stream = open_stream(path.c_str(), mode);
    if (stream == nullptr) {
        ADD_FAILURE() << "cannot open " << path << " with " << mode;
        return {};
    }
    for (char c : bytes) {
        if (write_byte(stream, static_cast<unsigned char>(c)) != 0) {
            ADD_FAILURE() << "write_byte failed";
            break;
        }
    }
    EXPECT_EQ(close_stream(stream), 0);
    return harness::read_file(path);
}

long file_size(const std::string& path) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long>(size);
}

struct ReadCase {
    const char* what;
    std::string file;
    std::string text;  // what "rt" delivers; "rb" delivers the file
};

std::vector<ReadCase> read_cases() {
    const std::string pad(BLOCK - 1, 'x');  // puts the next byte last in the first block
    std::string pairs = "x";                // a CR at the end of every block
    for (std::size_t i = 0; i < 3 * BLOCK / 2; ++i) pairs += "\r\n";
    return {
        {"empty", "", ""},
        {"CR LF inside", "A\r\nB", "A\nB"},
        {"CR CR LF", "\r\r\n", "\r\n"},
        {"LF CR x", "\n\rx", "\n\rx"},
        {"CR last", "ab\r", "ab\r"},
        {"mark",
         "abc\x1a"
         "def",
         "abc"},
        {"mark first",
         "\x1a"
         "abc",
         ""},
        {"CR before mark", "a\r\x1a\n", "a\r"},
        {"block CR, LF", pad + "\r\nz", pad + "\nz"},
        {"block CR, LF last", pad + "\r\n", pad + "\n"},
        {"block CR, mark",
         pad + "\r\x1a"
               "z",
         pad + "\r"},
        {"block CR, other", pad + "\ry\n", pad + "\ry\n"},
        {"block CR, CR LF", pad + "\r\r\nq", pad + "\r\nq"},
        {"block CR, nothing", pad + "\r", pad + "\r"},
        {"block CR CR, LF", pad.substr(1) + "\r\r\n", pad.substr(1) + "\r\n"},
        {"second block CR, LF", pad + "y" + pad + "\r\nz", pad + "y" + pad + "\nz"},
        {"block mark", pad + "\x1a", pad},
        {"mark opens a block",
         pad + "y\x1a"
               "z",
         pad + "y"},
        {"CR LF across every block", pairs, "x" + std::string(pairs.size() / 2, '\n')},
    };
}

void expect_read_cases() {
    harness::TempDir dir;
    const std::string path = dir / "file";
    for (const ReadCase& c : read_cases()) {
        harness::write_file(path, c.file);
        ASSERT_TRUE(reference::text_mode_read(c.file) == c.text)
            << c.what << ": the case itself is wrong";
        Delivered text = read_file_as(path, "rt");
        EXPECT_TRUE(text.bytes == c.text) << c.what << ": " << text.bytes.size() << " bytes";
        EXPECT_EQ(text.end, READ_END) << c.what;
        Delivered binary = read_file_as(path, "rb");
        EXPECT_TRUE(binary.bytes == c.file) << c.what << ": " << binary.bytes.size() << " bytes";
        EXPECT_EQ(binary.end, READ_END) << c.what;
    }
}

TEST(TextStreamRead, TextAndBinaryModes) {
    expect_read_cases();
}

// Where the blocks begin and end makes no difference to what is delivered.
TEST(TextStreamRead, RandomLineEndsAgreeWithTheRule) {
    std::mt19937 random(4096);
    std::uniform_int_distribution<int> pick(0, 7);
    harness::TempDir dir;
    const std::string path = dir / "file";
    for (std::size_t size : {BLOCK - 1, BLOCK, BLOCK + 1, 2 * BLOCK - 1, 2 * BLOCK, 2 * BLOCK + 1,
                             3 * BLOCK + 1, 7 * BLOCK + 1000}) {
        for (int variant = 0; variant < 4; ++variant) {
            std::string file;
            for (std::size_t i = 0; i < size; ++i) {
                int kind = pick(random);
                file += kind < 3 ? '\r' : kind < 6 ? '\n' : 'a';
            }
            if (variant == 3) file[size - 1 - size / 7] = '\x1a';
            harness::write_file(path, file);
            Delivered text = read_file_as(path, "rt");
            EXPECT_TRUE(text.bytes == reference::text_mode_read(file))
                << size << " bytes, variant " << variant;
            EXPECT_TRUE(read_file_as(path, "rb").bytes == file) << size << " bytes";
        }
    }
}

// At the plain end of the file the next call reads again; after a mark, never again.
TEST(TextStreamRead, EndOfFileAgainstEndMark) {
    harness::TempDir dir;
    const std::string plain = dir / "plain", marked = dir / "marked";
    harness::write_file(plain, "a");
    harness::write_file(marked, "a\x1a");
    TextStream* growing = open_stream(plain.c_str(), "rb");
    TextStream* ended = open_stream(marked.c_str(), "rt");
    ASSERT_NE(growing, nullptr);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(read_through(growing).bytes, "a");
    EXPECT_EQ(read_through(ended).bytes, "a");
    harness::write_file(plain, "ab");
    harness::write_file(marked, "ab");
    EXPECT_EQ(read_byte(growing), 'b');
    EXPECT_EQ(read_byte(growing), READ_END);
    EXPECT_EQ(read_byte(ended), READ_END);
    EXPECT_EQ(close_stream(growing), 0);
    EXPECT_EQ(close_stream(ended), 0);
}

void expect_write_cases() {
    struct Case {
        std::string written;
        std::string text_file;  // what "wt" puts in the file; "wb" puts `written`
    };
    std::string many_lf(3 * BLOCK + 5, '\n');
    std::string many_crlf;
    for (std::size_t i = 0; i < many_lf.size(); ++i) many_crlf += "\r\n";
    const Case cases[] = {
        {"", ""},
        {"\n", "\r\n"},
        {"\r\n", "\r\r\n"},
        {"\x1a", "\x1a"},
        {"\r", "\r"},
        {"a\nb\x1a\r", "a\r\nb\x1a\r"},
        {std::string(BLOCK, 'a'), std::string(BLOCK, 'a')},
        {std::string(BLOCK - 1, 'a') + "\nb", std::string(BLOCK - 1, 'a') + "\r\nb"},
        {std::string(BLOCK, 'a') + "\n", std::string(BLOCK, 'a') + "\r\n"},
        {many_lf, many_crlf},
    };
    harness::TempDir dir;
    const std::string path = dir / "file";
    for (const Case& c : cases) {
        EXPECT_TRUE(write_file_as(path, "wt", c.written) == c.text_file)
            << harness::hex(c.written.substr(0, 8)) << c.written.size() << " bytes";
        EXPECT_TRUE(write_file_as(path, "wb", c.written) == c.written)
            << harness::hex(c.written.substr(0, 8)) << c.written.size() << " bytes";
    }
}

TEST(TextStreamWrite, TextAndBinaryModes) {
    expect_write_cases();
}

// LF runs of every length and spacing, at every place in a word and around the blocks' ends,
// come out as CR LF by the rule, on one thread and on two.
TEST(TextStreamWrite, RandomLineEndsAgreeWithTheRule) {
    std::mt19937 random(8);
    std::uniform_int_distribution<int> pick(0, 15);
    harness::TempDir dir;
    const std::string path = dir / "file";
    for (bool one_thread : {false, true}) {
        refuse_stream_pipes(one_thread);
        for (std::size_t size : {std::size_t{1}, std::size_t{15}, std::size_t{17}, BLOCK - 9,
                                 BLOCK + 9, 3 * BLOCK + 5}) {
            for (int density : {1, 4, 15}) {
                std::string written;
                for (std::size_t i = 0; i < size; ++i) {
                    int kind = pick(random);
                    written += kind < density ? '\n'
                               : kind == 15   ? '\r'
                                              : static_cast<char>(0x80 + kind);
                }
                EXPECT_TRUE(write_file_as(path, "wt", written) ==
                            reference::text_mode_write(written))
                    << size << " bytes, density " << density << ", one thread " << one_thread;
            }
        }
    }
    refuse_stream_pipes(false);
}

// With no memory for a buffer a stream goes on byte by byte: every result stays the same.
TEST(TextStreamNoBuffer, EveryResultStaysTheSame) {
    refuse_stream_buffers(true);
    expect_read_cases();
    expect_write_cases();
    refuse_stream_buffers(false);
}

// On one thread, as the Windows build reads and writes, every result is the same as with the
// second thread that Linux gives a stream of many blocks.
TEST(TextStreamOneThread, EveryResultStaysTheSame) {
    refuse_stream_pipes(true);
    expect_read_cases();
    expect_write_cases();
    refuse_stream_pipes(false);
}

// A full buffer goes to the file at the write after it; the rest at the close.
// On one thread, as the Windows build writes.
TEST(TextStreamWrite, BlocksReachTheFileAtTheNextWrite) {
    refuse_stream_pipes(true);
    harness::TempDir dir;
    const std::string path = dir / "file";
    for (const char* mode : {"wb", "wt"}) {
        TextStream* stream = open_stream(path.c_str(), mode);
        ASSERT_NE(stream, nullptr);
        for (std::size_t i = 0; i < BLOCK; ++i) ASSERT_EQ(write_byte(stream, '\n'), 0);
        EXPECT_EQ(file_size(path), 0) << mode;
        ASSERT_EQ(write_byte(stream, 'a'), 0);
        long block_bytes = mode[1] == 't' ? 2 * BLOCK : BLOCK;
        EXPECT_EQ(file_size(path), block_bytes) << mode;
        EXPECT_EQ(close_stream(stream), 0);
        EXPECT_EQ(file_size(path), block_bytes + 1) << mode;
    }
    refuse_stream_pipes(false);
}

TEST(TextStreamOpen, ModesAndFiles) {
    harness::TempDir dir;
    const std::string path = dir / "file";
    for (const char* mode : {"wt", "wb"}) {
        harness::write_file(path, "old contents");
        TextStream* stream = open_stream(path.c_str(), mode);
        ASSERT_NE(stream, nullptr) << mode;
        EXPECT_EQ(harness::read_file(path), "") << mode << " empties the file at open";
        EXPECT_EQ(close_stream(stream), 0) << mode;
        EXPECT_EQ(harness::read_file(path), "") << mode;
    }
    for (const char* mode : {"rt", "rb"}) {
        EXPECT_EQ(open_stream((dir / "missing").c_str(), mode), nullptr) << mode;
        EXPECT_FALSE(harness::exists(dir / "missing")) << mode;
    }
    ASSERT_TRUE(std::filesystem::create_directory(dir / "directory"));
    for (const char* mode : {"wt", "wb"}) {
        EXPECT_EQ(open_stream((dir / "directory").c_str(), mode), nullptr) << mode;
        EXPECT_EQ(open_stream((dir / "none/file").c_str(), mode), nullptr) << mode;
    }
}

// Reading a writing stream and writing a reading one fail without touching either file.
TEST(TextStreamAccess, WrongDirectionFails) {
    harness::TempDir dir;
    const std::string in_path = dir / "in", out_path = dir / "out";
    harness::write_file(in_path, "abc");
    TextStream* in = open_stream(in_path.c_str(), "rt");
    TextStream* out = open_stream(out_path.c_str(), "wt");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(read_byte(out), READ_ERROR);
    EXPECT_EQ(write_byte(in, 'x'), -1);
    EXPECT_EQ(read_byte(in), 'a');
    EXPECT_EQ(write_byte(out, '\n'), 0);
    EXPECT_EQ(write_byte(in, 'x'), -1);
    EXPECT_EQ(read_byte(out), READ_ERROR);
    EXPECT_EQ(read_byte(in), 'b');
    EXPECT_EQ(close_stream(in), 0);
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_EQ(harness::read_file(in_path), "abc");
    EXPECT_EQ(harness::read_file(out_path), "\r\n");
}

TEST(TextStreamClose, ClosedStreamFails) {
    harness::TempDir dir;
    const std::string path = dir / "file";
    TextStream* out = open_stream(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(write_byte(out, 'a'), 0);
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_EQ(close_stream(out), -1);
    EXPECT_EQ(write_byte(out, 'b'), -1);
    EXPECT_EQ(read_byte(out), READ_ERROR);
    EXPECT_EQ(harness::read_file(path), "a");
    EXPECT_EQ(close_stream(nullptr), -1);
}

// The clean-up closes the streams from another thread while the owner is in the middle of its
// loop; the owner must then see its calls fail, never a byte that is not in the file.
class TextStreamCloseAllFromElsewhere : public ::testing::Test {
  protected:
    // Lets the owner run a while, then closes everything from another thread.
    std::thread start_closer() {
        return std::thread([this] {
            while (progress.load() < 3 * BLOCK) std::this_thread::yield();
            close_all_streams();
        });
    }
    std::atomic<std::size_t> progress{0};
};

TEST_F(TextStreamCloseAllFromElsewhere, WhileReading) {
    harness::TempDir dir;
    const std::string path = dir / "file";
    std::string file;
    for (std::size_t i = 0; i < 64 * BLOCK; ++i) file += static_cast<char>('a' + i % 23);
    harness::write_file(path, file);
    for (const char* mode : {"rb", "rt"}) {
        progress.store(0);
        TextStream* stream = open_stream(path.c_str(), mode);
        ASSERT_NE(stream, nullptr);
        std::thread closer = start_closer();
        // At the plain end of a file every call reads again, so the loop runs until the close.
        std::size_t position = 0;
        int result;
        for (;;) {
            result = read_byte(stream);
            if (result == READ_END) continue;
            if (result < 0) break;
            if (position >= file.size() || result != static_cast<unsigned char>(file[position])) {
                ADD_FAILURE() << "a wrong byte at " << position;
                break;
            }
            progress.store(++position);
        }
        closer.join();
        EXPECT_EQ(result, READ_ERROR) << mode;
        EXPECT_EQ(read_byte(stream), READ_ERROR) << mode;
        EXPECT_EQ(close_stream(stream), -1) << mode;
    }
}

TEST_F(TextStreamCloseAllFromElsewhere, WhileWriting) {
    harness::TempDir dir;
    const std::string path = dir / "file";
    for (const char* mode : {"wb", "wt"}) {
        progress.store(0);
        TextStream* stream = open_stream(path.c_str(), mode);
        ASSERT_NE(stream, nullptr);
        std::thread closer = start_closer();
        // Bounded only so that a stream that never fails cannot fill the disk.
        constexpr std::size_t LIMIT = std::size_t{1} << 26;
        std::size_t written = 0;
        while (written < (LIMIT) &&
               write_byte(stream, static_cast<unsigned char>(written % 2 ? '\n' : 'a')) == 0) {
            progress.store(++written);
        }
        closer.join();
        EXPECT_LT(written, LIMIT) << mode << ": writes went on after the close";
        EXPECT_EQ(write_byte(stream, 'a'), -1) << mode;
        EXPECT_EQ(close_stream(stream), -1) << mode;
        // Whatever reached the file is a prefix of what was written.
        std::string content = harness::read_file(path);
        std::string sent;
        for (std::size_t i = 0; i < content.size(); ++i) sent += i % 2 ? '\n' : 'a';
        const std::string expected = mode[1] == 't' ? reference::text_mode_write(sent) : sent;
        EXPECT_TRUE(content == expected.substr(0, content.size())) << mode;
    }
}

}  // namespace
