// The converters' bulk paths against the per-byte loops and the model of the rules: the same
// bytes and the same status for random texts with every kind of byte placed at every offset
// around the 4096-byte blocks, in both directions and both modes; the same bytes in the file
// when a write fails part way; and the streams' buffer-wide text translation against the
// rules, byte by byte.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fastpath_reference.h"
#include "harness.h"

namespace {

constexpr std::size_t BLOCK = 4096;

// Bytes drawn to hit every class: ASCII, line ends and the mark, SS2, Shift_JIS lead bytes
// and katakana, EUC-JP pair bytes, and the bytes that Shift_JIS drops.
std::string random_text(std::mt19937& rng, std::size_t size, bool with_mark) {
    static const unsigned char special[] = {0x0A, 0x0D, 0x0D, 0x8E, 0x80, 0x81, 0x9F, 0xA0,
                                            0xA1, 0xB1, 0xDF, 0xE0, 0xEF, 0xFC, 0xFD, 0xFF};
    std::string text(size, '\0');
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E);
    std::uniform_int_distribution<int> pick(0, sizeof special - 1);
    for (char& c : text) {
        int k = kind(rng);
        int v = k < 4 ? ascii(rng) : k < 6 ? special[pick(rng)] : any(rng);
        if (v == 0x1A && !with_mark) v = 0x1B;
        c = static_cast<char>(v);
    }
    return text;
}

// Texts whose block ends fall on every kind of boundary: a text of plain bytes, a pattern
// (a two-byte character, CR LF, CR, CR before the mark, SS2) at each offset around the first
// three block ends of the input, and random bytes before and after.
std::vector<std::string> boundary_texts(std::mt19937& rng) {
    static const std::string patterns[] = {
        "\x82\xA0", "\xA4\xA2", "\r\n", "\r\r\n", "\rx",        "\r\x1A",           "abc",
        "\x8E\xB1", "\x8E",     "\x81", "\r",     "\xB1\xB1\n", "\x80\xFD\xFE\xFF", "\xA4\xA2\r\n"};
    std::vector<std::string> texts;
    for (std::size_t end : {BLOCK, 2 * BLOCK}) {
        for (int offset = -4; offset <= 3; ++offset) {
            std::size_t at = end + offset;
            for (const std::string& pattern : patterns) {
                std::string text = random_text(rng, at, false);
                text += pattern;
                texts.push_back(text);                                // the pattern last
                texts.push_back(text + random_text(rng, 37, false));  // and followed
            }
        }
    }
    return texts;
}

class FastPath : public ::testing::Test {
  protected:
    harness::TempDir dir;
    std::string source = dir / "source";
    std::string target = dir / "target";

    void expect_same(bool to_sjis, int translate, const std::string& text, const char* what) {
        ASSERT_TRUE(fastpath::spill(source, text));
        fastpath::Comparison c = fastpath::compare(to_sjis, translate, source, target, text);
        EXPECT_TRUE(c.fast == c.per_byte && c.fast == c.model)
            << what << ": " << (to_sjis ? "/D" : "/U") << (translate ? "" : " /C") << ", size "
            << text.size() << ", status fast " << c.fast.status << " per-byte " << c.per_byte.status
            << " model " << c.model.status << ", lengths " << c.fast.bytes.size() << " "
            << c.per_byte.bytes.size() << " " << c.model.bytes.size();
    }
};

TEST_F(FastPath, PatternsAtEveryOffsetAroundTheBlockEnds) {
    std::mt19937 rng(6);
    std::vector<std::string> texts = boundary_texts(rng);
    for (const std::string& text : texts) {
        for (bool to_sjis : {false, true}) {
            for (int translate : {0, 1}) {
                expect_same(to_sjis, translate, text, "pattern at a block end");
                if (HasFailure()) return;
            }
        }
    }
}

// The output's block ends move against the input's with every character that changes length
// (Shift_JIS katakana double, EUC-JP SS2 pairs halve, LF doubles in text mode): random texts
// of every size around the block ends put them at every offset too.
TEST_F(FastPath, RandomTextsOfEverySizeAroundTheBlockEnds) {
    std::mt19937 rng(4096);
    for (std::size_t end : {std::size_t{0}, BLOCK, 2 * BLOCK, 4 * BLOCK}) {
        for (std::size_t size = end > 6 ? end - 6 : 0; size <= end + 6; ++size) {
            for (bool with_mark : {false, true}) {
                std::string text = random_text(rng, size, with_mark && size % 3 == 0);
                for (bool to_sjis : {false, true}) {
                    for (int translate : {0, 1}) {
                        expect_same(to_sjis, translate, text, "random text");
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

// Real-looking text: long runs of ASCII and of two-byte characters, the word-at-a-time path.
TEST_F(FastPath, LongRunsOfOneClass) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> run(1, 40);
    std::uniform_int_distribution<int> pair(0xA1, 0xFE);
    for (int round = 0; round < 8; ++round) {
        std::string euc;
        while (euc.size() < 5 * BLOCK) {
            for (int n = run(rng); n > 0; --n)
                euc += static_cast<char>(n % 9 == 0 ? '\n' : 'a' + n);
            for (int n = run(rng); n > 0; --n) {
                euc += static_cast<char>(pair(rng));
                euc += static_cast<char>(pair(rng));
            }
        }
        std::string sjis = fastpath::model_to_sjis(0, euc).bytes;
        for (int translate : {0, 1}) {
            expect_same(true, translate, euc, "EUC-JP runs");
            expect_same(false, translate, sjis, "Shift_JIS runs");
        }
    }
}

// A write that fails part way (a file size limit in the middle of a block, or at its end)
// leaves the same bytes in the file and gives the same status: the blocks reach the file at
// the same writes.
TEST_F(FastPath, FailedWriteLeavesTheSameFile) {
    std::mt19937 rng(17);
    std::string text = random_text(rng, 6 * BLOCK, false);
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    ASSERT_TRUE(fastpath::spill(source, text));
    for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{BLOCK - 1}, rlim_t{BLOCK},
                         rlim_t{BLOCK + 1}, rlim_t{3 * BLOCK - 2}, rlim_t{3 * BLOCK + 5}}) {
        for (bool to_sjis : {false, true}) {
            for (int translate : {0, 1}) {
                struct rlimit capped = old_limit;
                capped.rlim_cur = limit;
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
                int fast = to_sjis ? convert_to_sjis(translate, source.c_str(), target.c_str())
                                   : convert_to_euc(translate, source.c_str(), target.c_str());
                std::string fast_file = fastpath::slurp(target);
                int slow =
                    to_sjis ? fastpath::per_byte_to_sjis(translate, source.c_str(), target.c_str())
                            : fastpath::per_byte_to_euc(translate, source.c_str(), target.c_str());
                std::string slow_file = fastpath::slurp(target);
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
                EXPECT_EQ(fast, STATUS_WRITE) << "limit " << limit;
                EXPECT_EQ(fast, slow) << "limit " << limit;
                EXPECT_TRUE(fast_file == slow_file) << "limit " << limit;
                EXPECT_LE(fast_file.size(), limit);
            }
        }
    }
    std::signal(SIGXFSZ, old_handler);
}

TEST_F(FastPath, ReadFailureGivesTheSameStatus) {
    for (bool to_sjis : {false, true}) {
        for (int translate : {0, 1}) {
            std::string from = dir.path();  // a directory opens, and its first read fails
            int fast = to_sjis ? convert_to_sjis(translate, from.c_str(), target.c_str())
                               : convert_to_euc(translate, from.c_str(), target.c_str());
            int slow = to_sjis ? fastpath::per_byte_to_sjis(translate, from.c_str(), target.c_str())
                               : fastpath::per_byte_to_euc(translate, from.c_str(), target.c_str());
            EXPECT_EQ(fast, STATUS_READ);
            EXPECT_EQ(fast, slow);
        }
    }
}

// The streams' own translation, done a buffer at a time, against the rules, byte by byte:
// what read_byte delivers in text mode and what write_byte puts in the file.
TEST_F(FastPath, TextTranslationOfWholeBuffersFollowsTheRules) {
    std::mt19937 rng(1);
    std::vector<std::string> texts = boundary_texts(rng);
    for (const std::string& text : texts) {
        ASSERT_TRUE(fastpath::spill(source, text));
        TextStream* in = open_stream(source.c_str(), "rt");
        ASSERT_NE(in, nullptr);
        std::string delivered;
        int b;
        while ((b = read_byte(in)) >= 0) delivered += static_cast<char>(b);
        EXPECT_EQ(b, READ_END);
        EXPECT_EQ(close_stream(in), 0);
        EXPECT_TRUE(delivered == fastpath::text_read_model(text)) << "read, size " << text.size();

        TextStream* out = open_stream(target.c_str(), "wt");
        ASSERT_NE(out, nullptr);
        for (char c : text) ASSERT_EQ(write_byte(out, static_cast<unsigned char>(c)), 0);
        EXPECT_EQ(close_stream(out), 0);
        EXPECT_TRUE(fastpath::slurp(target) == fastpath::text_write_model(text))
            << "write, size " << text.size();
        if (HasFailure()) return;
    }
}

// The bulk calls equal the per-byte calls: what buffered_input shows is what read_byte would
// deliver, and filling output_room equals write_byte giving 0.
TEST_F(FastPath, BulkCallsMatchPerByteCalls) {
    std::mt19937 rng(3);
    std::string text = random_text(rng, 3 * BLOCK + 11, false);
    ASSERT_TRUE(fastpath::spill(source, text));
    TextStream* in = open_stream(source.c_str(), "rb");
    TextStream* out = open_stream(target.c_str(), "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    const unsigned char* view;
    unsigned char* room;
    EXPECT_EQ(buffered_input(in, &view), 0u) << "nothing before the first read";
    EXPECT_EQ(output_room(out, &room), 0u) << "no room before the first write";
    EXPECT_EQ(output_room(in, &room), 0u) << "a reading stream has no room";
    std::size_t at = 0;
    std::uniform_int_distribution<std::size_t> step(0, 700);
    for (int b; (b = read_byte(in)) >= 0;) {
        ASSERT_EQ(b, static_cast<unsigned char>(text[at++]));
        ASSERT_EQ(write_byte(out, static_cast<unsigned char>(b)), 0);
        EXPECT_EQ(buffered_input(out, &view), 0u) << "a writing stream shows no input";
        std::size_t n = buffered_input(in, &view);
        std::size_t r = output_room(out, &room);
        ASSERT_LE(at + n, text.size());
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(view), n), text.substr(at, n));
        std::size_t k = std::min({n, r, step(rng)});
        std::memcpy(room, view, k);
        take_input(in, k);
        fill_output(out, k);
        at += k;
    }
    EXPECT_EQ(at, text.size());
    EXPECT_EQ(close_stream(in), 0);
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_TRUE(fastpath::slurp(target) == text);
    EXPECT_EQ(buffered_input(in, &view), 0u) << "nothing after the close";
    EXPECT_EQ(output_room(out, &room), 0u) << "no room after the close";
}

// The interrupt clean-up closing the streams from another thread in the middle of a bulk
// conversion: the call fails as a read or write failure, or ends whole; run under
// ThreadSanitizer in CI.
TEST(FastPathStreamInterrupt, CloseAllStreamsDuringBulkConversion) {
    harness::TempDir dir;
    std::string source = dir / "source";
    std::string target = dir / "target";
    std::string text;
    while (text.size() < 64 * BLOCK) text += "\xA4\xA2\xA4\xA4 kana and ASCII \xB0\xA1\n";
    ASSERT_TRUE(fastpath::spill(source, text));
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> delay(0, 400);
    for (int round = 0; round < 30; ++round) {
        std::atomic<bool> started{false};
        int wait_us = delay(rng);
        std::thread cleanup([&] {
            while (!started.load()) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
            close_all_streams();
        });
        started.store(true);
        int status = round % 2 ? convert_to_sjis(round % 4 == 1, source.c_str(), target.c_str())
                               : convert_to_euc(round % 4 == 0, source.c_str(), target.c_str());
        cleanup.join();
        EXPECT_TRUE(status == STATUS_OK || status == STATUS_READ || status == STATUS_WRITE ||
                    status == STATUS_OPEN_TARGET)
            << status;
    }
}

}  // namespace
