// The line-end translating streams over the Win32 file backend: what each mode reads and
// writes, the CR at the end of a 4096-byte read (which steps the file back by one byte), and
// a close from another thread.

#include "stream/text_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "harness.h"

namespace {

// Drives the streams one byte at a time and compares whole contents, mostly in hex so that control
// bytes can be told apart. The reading cases put a file down and drain it through this helper,
// which turns a failed open, read or close into a marker text that matches no expected contents.
// The writing cases go the other way and read the file back after the close. The last test closes
// two open streams from a second thread and then keeps using their pointers.
std::string read_all(const std::string& path, const char* mode) {
    TextStream* stream = open_stream(path.c_str(), mode);
    if (stream == nullptr) return "<no stream>";
    std::string bytes;
    for (int c; (c = read_byte(stream)) >= 0;) bytes += static_cast<char>(c);
    // The loop stops at any negative value, so one more read is needed to tell the end of the file
    // from an error; the end therefore has to repeat.
    int last = read_byte(stream);
    if (close_stream(stream) != 0 || last != READ_END) return "<bad end>";
    return bytes;
}

TEST(Win32TextStream, ReadingInEachMode) {
    // Puts the byte that follows it last in a 4096-byte read. In block + "\r\nb" the CR is byte
    // 4096 and the LF opens the next read, yet text mode must still join them into one LF.
    const std::string block(4095, 'a');
    struct {
        std::string file;
        std::string text;    // "rt"
        std::string binary;  // "rb"
    } cases[] = {
        {"A\r\nB", "A\nB", "A\r\nB"},
        {"\r\r\n", "\r\n", "\r\r\n"},
        {"\n\rx", "\n\rx", "\n\rx"},
        {"abc\x1a"
         "def",
         "abc",
         "abc\x1a"
         "def"},
        {"\x1a", "", "\x1a"},
        {"", "", ""},
        {"x\r", "x\r", "x\r"},
        {block + "\r\nb", block + "\nb", block + "\r\nb"},
        {block + "\rb", block + "\rb", block + "\rb"},
        {block + "\r", block + "\r", block + "\r"},
        {block + "\r\x1a", block + "\r", block + "\r\x1a"},
    };
    for (const auto& c : cases) {
        harness::TempDir dir;
        harness::write_file(dir / "f", c.file);
        EXPECT_EQ(harness::hex(read_all(dir / "f", "rt")), harness::hex(c.text))
            << harness::hex(c.file.substr(c.file.size() > 8 ? c.file.size() - 8 : 0));
        EXPECT_EQ(harness::hex(read_all(dir / "f", "rb")), harness::hex(c.binary));
    }
    harness::TempDir dir;
    EXPECT_EQ(open_stream((dir / "missing").c_str(), "rt"), nullptr);
    EXPECT_EQ(open_stream((dir / "missing").c_str(), "rb"), nullptr);
}

std::string repeated(const std::string& part, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += part;
    return text;
}

TEST(Win32TextStream, WritingInEachMode) {
    struct {
        const char* mode;
        std::string written;
        std::string file;
    } cases[] = {
        {"wt", "a\nb\n", "a\r\nb\r\n"},
        {"wt", "\r\n", "\r\r\n"},
        {"wt", "\x1a\r", "\x1a\r"},
        {"wb", "a\nb\n", "a\nb\n"},
        {"wt", repeated("\n", 5000), repeated("\r\n", 5000)},  // more than one buffer
    };
    for (const auto& c : cases) {
        harness::TempDir dir;
        // These twelve bytes outnumber the six of "a\r\nb\r\n", so an open that did not truncate
        // would leave a tail.
        harness::write_file(dir / "f", "old contents");
        TextStream* stream = open_stream((dir / "f").c_str(), c.mode);
        ASSERT_NE(stream, nullptr);
        for (char byte : c.written)
            EXPECT_EQ(write_byte(stream, static_cast<unsigned char>(byte)), 0);
        // The refused read must not spoil the stream: the close after it still has to return 0
        // with the written bytes in the file.
        EXPECT_EQ(read_byte(stream), READ_ERROR) << "opened for writing";
        EXPECT_EQ(close_stream(stream), 0);
        EXPECT_EQ(harness::hex(harness::read_file(dir / "f")), harness::hex(c.file)) << c.mode;
    }
}

// Closed from another thread, as the clean-up does: every later call fails without a file.
TEST(Win32TextStream, ClosedFromElsewhere) {
    harness::TempDir dir;
    harness::write_file(dir / "in", "abc");
    TextStream* in = open_stream((dir / "in").c_str(), "rb");
    TextStream* out = open_stream((dir / "out").c_str(), "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // Two bytes stay unread, so the READ_ERROR further down cannot stand for an end of file.
    EXPECT_EQ(read_byte(in), 'a');
    EXPECT_EQ(write_byte(out, 'x'), 0);
    int closed = -1;
    std::thread cleanup([&] { closed = close_all_streams(); });
    cleanup.join();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(read_byte(in), READ_ERROR);
    EXPECT_EQ(write_byte(out, 'y'), -1);
    EXPECT_EQ(close_stream(in), -1);
    EXPECT_EQ(close_stream(out), -1);
    EXPECT_EQ(harness::read_file(dir / "out"), "") << "what was buffered is dropped";
}

}  // namespace
