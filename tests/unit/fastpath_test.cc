// The converters' bulk paths (the scalar one and every vector one) against the per-byte
// converters and the reference model: the same bytes and the same status for random texts
// and for every kind of character, run of characters and malformed byte placed at every
// offset around the ends of the input chunks and of the output room of the streams' blocks,
// in both directions and both modes; and the streams' buffer-wide text translation against the
// rules, byte by byte. The failures that only POSIX can cause are in posix/fastpath_test.cc.

#include "fastpath_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec/codec.h"
#include "harness.h"
#include "reference.h"
#include "stream/text_stream.h"

namespace {

using namespace fastpath_test;

KOTOBANE_EVERY_KERNEL_SET(FastPath);

// Real-looking text of exactly `size` bytes that every bulk path converts at full speed: ASCII
// and two-byte characters of JIS X 0208, in EUC-JP or in Shift_JIS, one byte in for one out.
std::string plain_text(std::mt19937& rng, std::size_t size, bool sjis) {
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> ascii(0x21, 0x7E);
    std::uniform_int_distribution<int> euc(0xA1, 0xFE);
    std::uniform_int_distribution<int> lead(0x88, 0x9F);
    std::uniform_int_distribution<int> trail(0x9F, 0xFC);
    std::string text;
    while (text.size() < size) {
        if (text.size() + 2 > size || kind(rng) == 0) {
            text += static_cast<char>(ascii(rng));
        } else if (sjis) {
            text += static_cast<char>(lead(rng));
            text += static_cast<char>(trail(rng));
        } else {
            text += static_cast<char>(euc(rng));
            text += static_cast<char>(euc(rng));
        }
    }
    return text;
}

// The text that leads up to `at`: ASCII, which every path converts at full speed, and random
// bytes in a window around each block end that it crosses or reaches, where the streams hand
// over and the paths stop, so that those ends fall inside random text as they would anywhere.
std::string lead_up(std::mt19937& rng, std::size_t at) {
    constexpr std::size_t WINDOW = 1024;
    std::string text(at, 'x');
    for (std::size_t end = BLOCK; end < at + WINDOW; end += BLOCK) {
        std::size_t from = end - std::min(end, WINDOW);
        std::size_t to = std::min(end + WINDOW, at);
        text.replace(from, to - from, random_text(rng, to - from, false));
    }
    return text;
}

// Texts whose block ends fall on every kind of boundary: a text of plain bytes, a pattern
// (a two-byte character, CR LF, CR, CR before the mark, SS2) at each offset around the first
// two block ends of the input, and random bytes before and after.
std::vector<std::string> boundary_texts(std::mt19937& rng) {
    static const std::string patterns[] = {
        "\x82\xA0", "\xA4\xA2", "\r\n", "\r\r\n", "\rx",        "\r\x1A",           "abc",
        "\x8E\xB1", "\x8E",     "\x81", "\r",     "\xB1\xB1\n", "\x80\xFD\xFE\xFF", "\xA4\xA2\r\n"};
    std::vector<std::string> texts;
    for (std::size_t end : {BLOCK, 2 * BLOCK}) {
        for (int offset = -4; offset <= 3; ++offset) {
            std::size_t at = end + offset;
            for (const std::string& pattern : patterns) {
                std::string text = lead_up(rng, at);
                text += pattern;
                texts.push_back(text);                                // the pattern last
                texts.push_back(text + random_text(rng, 37, false));  // and followed
            }
        }
    }
    return texts;
}

// A string of every byte of a literal, NUL bytes included.
template <std::size_t N>
std::string bytes_of(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

TEST_P(FastPath, PatternsAtEveryOffsetAroundTheBlockEnds) {
    std::mt19937 rng(6);
    std::vector<std::string> texts = boundary_texts(rng);
    for (const std::string& text : texts) {
        for (const SeedConversion& c : EVERY_CONVERSION) {
            expect_same(c, text, "pattern at a block end");
            if (HasFailure()) return;
        }
    }
}

// Where a pattern begins, counted in bytes of the input and of the output, so that it crosses
// the end of an input chunk alone, the end of the room alone, or both at once.
struct Placement {
    const char* what;
    std::size_t in;
    std::size_t out;
};

// The text before a pattern that puts it where `at` says, `back` bytes earlier: ASCII, then
// characters that move the two counts apart, then plain text, which keeps them together and
// keeps the vector paths going up to the pattern. Going to Shift_JIS, 0x8E K writes one byte
// for two; going to EUC-JP, a katakana byte writes two and 0x80 none. All but the ASCII is
// made once for each placement.
class LeadIn {
  public:
    LeadIn(std::mt19937& rng, const SeedConversion& c, const Placement& at) : at_(at) {
        if (at.in > at.out) {
            for (std::size_t k = 0; k < at.in - at.out; ++k)
                tail_ += c.to_sjis ? "\x8E\xB1" : "\x80";
        } else {
            tail_.append(at.out - at.in, '\xB1');  // to EUC-JP only
        }
        tail_ += plain_text(rng, BLOCK / 8, !c.to_sjis);
    }
    // How many bytes of ASCII come first, and what follows them.
    std::size_t ascii(std::size_t back) const { return at_.in - back - tail_.size(); }
    const std::string& tail() const { return tail_; }

  private:
    Placement at_;
    std::string tail_;
};

std::vector<Placement> placements(const SeedConversion& c) {
    std::vector<Placement> at = {
        {"chunk and room", BLOCK, BLOCK},
        {"chunk", BLOCK, 3 * BLOCK / 4},
    };
    at.push_back(c.to_sjis ? Placement{"room", 3 * BLOCK / 2, BLOCK}
                           : Placement{"room", 3 * BLOCK / 4, BLOCK});
    return at;
}

// Runs of ASCII and of two-byte characters, either encoding, and whatever a vector path must
// leave to the character rule, each crossing the end of an input chunk, of the room or of
// both at every offset: from the pattern's first byte just past the end to its last byte just
// before it.
TEST_P(FastPath, RunsAndCharactersAcrossTheEndsOfTheChunksAndOfTheRoom) {
    const std::string patterns[] = {
        std::string(40, 'q'),
        // EUC-JP and Shift_JIS characters of JIS X 0208, and the two mixed with ASCII
        bytes_of(
            "\xA4\xA2\xA4\xA4\xB0\xA1\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xCA\xB8\xBB\xFA\xCE\xF3"
            "\xA1\xA1\xFE\xFE\xA1\xFE\xFE\xA1\xB0\xA2\xB0\xA3\xB0\xA4\xB0\xA5\xB0\xA6\xB0\xA7"),
        bytes_of(
            "\x82\xA0\x82\xA2\x88\x9F\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8E\x9A\x97\xF1"
            "\x81\x40\xEF\xFC\x81\x9E\x9F\xFC\xE0\x40\x81\x7E\x81\x80\xEA\xA4\x88\x9F\x89\x40"),
        bytes_of("ab\xA4\xA2"
                 "c\xA4\xA4\xB0\xA1"
                 "de\xC6\xFC"
                 "f\xCB\xDC\xB8\xEC"
                 "ghij\xA4\xCE"
                 "k"),
        bytes_of("ab\x82\xA0"
                 "c\x82\xA2\x88\x9F"
                 "de\x93\xFA"
                 "f\x96\x7B\x8C\xEA"
                 "ghij\x82\xCC"
                 "k"),
        bytes_of(
            "\x8E\xB1\x8E\xA0\x8E\x41\x8E\x8E\x8E\xFF\x8F\xA2\xAF\x41\x8F\x8F\xA0\xA0\x80\x80"),
        bytes_of(
            "\xB1\xB2\xA0\xDF\x80\xFD\xFE\xFF\x82\xA0\xFD\x81\x7F\x81\x00\xF0\x40\xFC\xFC\xE0"),
        bytes_of(
            "\xA4\xA2\xA4\x41\xA1\x00\xA1\x60\x9F\xA1\xFF\xFF\xA4\xA2\xA4\xA2\xA4\xA2\xA4\xA2"),
        bytes_of("\x82\xA0\x82\r\n\x82\xA0\x82\x1A\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0"),
        bytes_of("\xA4\xA2\xA4\r\n\xA4\xA2\x8E\n\xA4\xA2\x8E\x1A\xA4\xA2\xA4\xA2\xA4\xA2\xA4\xA2"),
        bytes_of("\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82"),
        bytes_of("\xA4\xA2\xA4\xA2\xA4\xA2\xA4\xA2\xA4\xA2\xA4\xA2\xA4\xA2\xA4\xA2\x8E"),
        bytes_of("\r\n\r\n\r\r\n\x82\r\n\xA4\r\n\r\x1A\x82\xA0"),
    };
    std::mt19937 rng(41);
    for (const SeedConversion& c : EVERY_CONVERSION) {
        for (const Placement& at : placements(c)) {
            LeadIn lead_in(rng, c, at);
            for (const std::string& pattern : patterns) {
                for (std::size_t back = 0; back <= pattern.size() + 1; ++back) {
                    const std::string rest = lead_in.tail() + pattern + plain_text(rng, 21, false);
                    const std::string text = std::string(lead_in.ascii(back), 'x') + rest;
                    // The ASCII converts to itself and leaves the model as it began, so the
                    // model of the rest, after the ASCII, is the model of the whole text.
                    reference::Outcome want = model(c, rest);
                    want.bytes.insert(0, lead_in.ascii(back), 'x');
                    if (back == 0 && &pattern == &patterns[0]) {
                        ASSERT_TRUE(want == model(c, text)) << "the model of the whole text";
                    }
                    expect_outcome(c, text, want,
                                   std::string("across the ") + at.what + ", " +
                                       std::to_string(back) + " bytes before, pattern " +
                                       harness::hex(pattern.substr(0, 8)),
                                   false);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// The output's block ends move against the input's with every character that changes length
// (Shift_JIS katakana double, EUC-JP SS2 pairs halve, LF doubles in text mode): random texts
// of every size around the block ends put them at every offset too.
TEST_P(FastPath, RandomTextsOfEverySizeAroundTheBlockEnds) {
    std::mt19937 rng(4096);
    for (std::size_t end : {std::size_t{0}, BLOCK, 2 * BLOCK, 4 * BLOCK}) {
        for (std::size_t size = end > 6 ? end - 6 : 0; size <= end + 6; ++size) {
            for (bool with_mark : {false, true}) {
                std::string text = random_text(rng, size, with_mark && size % 3 == 0);
                for (const SeedConversion& c : EVERY_CONVERSION) {
                    expect_same(c, text, "random text");
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// Texts dense in what the vector paths leave to the rule (SS2, 0x8F, 0xA0, 0x80, the bytes
// that Shift_JIS drops, lone lead bytes, line ends and the mark after them), mixed with plain
// text so that the runs start and stop everywhere.
TEST_P(FastPath, DenseMalformedTexts) {
    static const unsigned char awkward[] = {0x8E, 0x8F, 0xA0, 0x80, 0xFD, 0xFE, 0xFF, 0x81,
                                            0x9F, 0xE0, 0xFC, 0xA1, 0x7F, 0x0D, 0x0A, 0x1A};
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> pick(0, sizeof awkward - 1);
    std::uniform_int_distribution<std::size_t> run(1, 40);
    for (int round = 0; round < 24; ++round) {
        std::string text;
        while (text.size() < 3 * BLOCK + 100) {
            if (kind(rng) == 0) {
                text += plain_text(rng, run(rng), round % 2 == 0);
            } else {
                int b = awkward[pick(rng)];
                if (b == 0x1A && round % 3 != 0) b = 0x8E;  // most rounds read to the end
                text += static_cast<char>(b);
            }
        }
        for (const SeedConversion& c : EVERY_CONVERSION) {
            expect_same(c, text, "dense malformed text, round " + std::to_string(round));
            if (HasFailure()) return;
        }
    }
}

// Real-looking text: long runs of ASCII and of two-byte characters, the word-at-a-time path.
TEST_P(FastPath, LongRunsOfOneClass) {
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
        std::string sjis = reference::to_sjis(0, euc).bytes;
        for (int translate : {0, 1}) {
            expect_same({true, translate}, euc, "EUC-JP runs");
            expect_same({false, translate}, sjis, "Shift_JIS runs");
        }
    }
}

// The streams' own translation, done a buffer at a time, against the rules, byte by byte:
// what read_byte delivers in text mode and what write_byte puts in the file.
TEST_P(FastPath, TextTranslationOfWholeBuffersFollowsTheRules) {
    std::mt19937 rng(1);
    std::vector<std::string> texts = boundary_texts(rng);
    for (const std::string& text : texts) {
        harness::write_file(source, text);
        TextStream* in = open_stream(source.c_str(), "rt");
        ASSERT_NE(in, nullptr);
        std::string delivered;
        int b;
        while ((b = read_byte(in)) >= 0) delivered += static_cast<char>(b);
        EXPECT_EQ(b, READ_END);
        EXPECT_EQ(close_stream(in), 0);
        EXPECT_TRUE(delivered == reference::text_mode_read(text)) << "read, size " << text.size();

        TextStream* out = open_stream(target.c_str(), "wt");
        ASSERT_NE(out, nullptr);
        for (char c : text) ASSERT_EQ(write_byte(out, static_cast<unsigned char>(c)), 0);
        EXPECT_EQ(close_stream(out), 0);
        EXPECT_TRUE(harness::read_file(target) == reference::text_mode_write(text))
            << "write, size " << text.size();
        if (HasFailure()) return;
    }
}

// The bulk calls equal the per-byte calls: what buffered_input shows is what read_byte would
// deliver, and filling output_room equals write_byte giving 0.
TEST_P(FastPath, BulkCallsMatchPerByteCalls) {
    std::mt19937 rng(3);
    std::string text = random_text(rng, 3 * BLOCK + 11, false);
    harness::write_file(source, text);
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
    EXPECT_TRUE(harness::read_file(target) == text);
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
    harness::write_file(source, text);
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
        Conversion c;
        c.verification = VERIFY_FORCE;  // the arithmetic, whatever the bytes look like
        c.from = round % 2 ? ENCODING_EUC_JP : ENCODING_SHIFT_JIS;
        c.to = round % 2 ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
        c.lines = round % 4 == 1 ? LINES_TO_WINDOWS : round % 4 == 0 ? LINES_TO_UNIX : LINES_KEPT;
        int status = convert(c, source.c_str(), target.c_str(), {}, nullptr);
        cleanup.join();
        EXPECT_TRUE(status == STATUS_OK || status == STATUS_READ || status == STATUS_WRITE ||
                    status == STATUS_OPEN_TARGET)
            << status;
    }
}

}  // namespace
