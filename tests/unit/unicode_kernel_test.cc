// The block converters of the directions through Unicode, called directly on every kernel set:
// what each gives for a buffer of input and of room must be what the character rule gives
// taken one character after the other from its front (the bytes converted, the bytes written
// and those bytes), whatever the text: every character that each encoding reads, in runs
// between runs of ASCII and line ends as real text has them, and dense mixes with malformed
// bytes, characters that the target lacks and the line rule's offences, at every place
// against the kernels' blocks. Each buffer ends where its allocation ends and the room is
// followed by a guard, so that a read past the input (under the sanitizers) or a write past
// the room shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/kernels.h"
#include "codec/unicode_rules.h"
#include "harness.h"
#include "kernel_case.h"

namespace {

const char* const ENCODING_NAMES[] = {"Shift_JIS", "EUC-JP", "CP932", "UTF-8"};
const char* const LINE_NAMES[] = {"kept", "to Windows", "to Unix"};

// What the rule makes of a buffer: its characters converted one after the other from the
// front, up to the first that it cannot take there (an offence, one that goes on past the
// input, one that does not fit the room).
BlockResult by_the_rule(Encoding from, Encoding to, LineRule lines, const std::uint8_t* in,
                        std::size_t n, std::uint8_t* out, std::size_t room) {
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < n) {
        unicode::RuleStep step =
            unicode::any_character(from, to, in + i, n - i, out + o, room - o, false, lines);
        if (step.result != unicode::RULE_DONE) break;
        i += step.taken;
        o += step.written;
    }
    return {i, o};
}

// Every character that `from` reads and `to` writes, but ASCII (which the texts put in runs of
// their own), each as its bytes in `from`.
std::vector<std::string> every_character(Encoding from, Encoding to) {
    std::vector<std::string> found;
    auto keep = [&](const std::string& bytes) {
        std::uint8_t out[unicode::MAX_BYTES];
        unicode::RuleStep step =
            unicode::any_character(from, to, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size(), out, sizeof out, true, LINES_KEPT);
        if (step.result == unicode::RULE_DONE && step.taken == bytes.size()) found.push_back(bytes);
    };
    auto byte = [](int b) { return std::string(1, static_cast<char>(b)); };
    switch (from) {
        case ENCODING_SHIFT_JIS:
        case ENCODING_CP932:
            for (int a = 0x80; a < 0x100; ++a) {
                keep(byte(a));
                for (int b = 0x40; b < 0x100; ++b) keep(byte(a) + byte(b));
            }
            break;
        case ENCODING_EUC_JP:
            for (int a = 0x8E; a < 0x100; ++a) {
                for (int b = 0xA1; b < 0xFF; ++b) keep(byte(a) + byte(b));
            }
            for (int a = 0xA1; a < 0xFF; ++a) {
                for (int b = 0xA1; b < 0xFF; ++b) keep(byte(0x8F) + byte(a) + byte(b));
            }
            break;
        case ENCODING_UTF8:
            for (char32_t c = 0x80; c < 0x10000; ++c) {
                if (c >= 0xD800 && c <= 0xDFFF) continue;
                std::uint8_t bytes[unicode::MAX_BYTES];
                std::size_t n = unicode::write_utf8(c, bytes);
                keep(std::string(reinterpret_cast<const char*>(bytes), n));
            }
            keep("\xF0\x9F\x98\x80");  // U+1F600
            keep("\xF4\x8F\xBF\xBF");  // U+10FFFF
            break;
        default:
            break;
    }
    return found;
}

// Characters that are wrong in `from`, or that some target lacks: bytes that begin nothing,
// second bytes that do not belong, unassigned codes, UTF-8's offences of every kind, a
// character cut short by what follows.
const std::vector<std::string>& wrong_characters(Encoding from) {
    static const std::vector<std::string> sjis = {"\x80",     "\xA0",     "\xFD",     "\xFF",
                                                  "\x81\x20", "\x81\x7F", "\x81\xFD", "\x85\x40",
                                                  "\x87\x40", "\xEF\xFC", "\xF0\x40", "\xFA\x40",
                                                  "\xFC\xFC", "\x81",     "\xEF"};
    static const std::vector<std::string> euc = {
        "\x80",     "\xA0",     "\xFF",         "\xA1\x41",     "\xA1\xFF", "\xA9\xA1", "\xFE\xFE",
        "\x8E\xE0", "\x8E\xA0", "\x8F\xA1\xA1", "\x8F\xB0\xA1", "\x8F\xA1", "\xA4",     "\x8E"};
    static const std::vector<std::string> utf8 = {"\x80",
                                                  "\xBF",
                                                  "\xF8",
                                                  "\xFF",
                                                  "\xC0\x80",
                                                  "\xC1\xBF",
                                                  "\xE0\x9F\xBF",
                                                  "\xED\xA0\x80",
                                                  "\xED\xBF\xBF",
                                                  "\xF0\x8F\xBF\xBF",
                                                  "\xF4\x90\x80\x80",
                                                  "\xF7\xBF\xBF\xBF",
                                                  "\xC3",
                                                  "\xE3\x81",
                                                  "\xE3",
                                                  "\xF0\x9F\x98",
                                                  "\xEF\xBB\xBF",
                                                  "\xEE\x80\x80",
                                                  "\xF0\x9F\x98\x80",
                                                  "\xC2\xA9",
                                                  "\xE2\x91\xA0",
                                                  "\xE9\xAB\x99"};
    return from == ENCODING_EUC_JP ? euc : from == ENCODING_UTF8 ? utf8 : sjis;
}

// The line ends that a line rule takes without an offence, and those that it does not.
std::vector<std::string> line_ends(LineRule lines) {
    if (lines == LINES_TO_WINDOWS) return {"\n", "\r", "\r\r"};
    return {"\n", "\r\n", "\r", "\r\r\n"};
}
std::vector<std::string> wrong_line_ends(LineRule lines) {
    if (lines == LINES_TO_WINDOWS) return {"\r\n"};
    if (lines == LINES_TO_UNIX) return {"\x1A", "\x1A\n"};
    return {"\x1A"};
}

// A text of about `size` bytes as real text has it: runs of ASCII, line ends, runs of the
// characters in `pool` taken in turn from `next` (so that a long text holds each of them); and
// with `wrong` of 1000, in that many places, a wrong character or a wrong line end, or a
// random byte.
class TextMaker {
  public:
    TextMaker(std::mt19937& rng, const std::vector<std::string>& pool, Encoding from,
              LineRule lines)
        : rng_(rng),
          pool_(pool),
          wrong_(wrong_characters(from)),
          ends_(line_ends(lines)),
          wrong_ends_(wrong_line_ends(lines)) {}

    std::string make(std::size_t size, int wrong) {
        std::uniform_int_distribution<int> kind(0, 9);
        std::uniform_int_distribution<int> permille(0, 999);
        std::uniform_int_distribution<int> ascii(0x20, 0x7E);
        std::uniform_int_distribution<int> any_byte(0, 255);
        std::string text;
        while (text.size() < size) {
            if (permille(rng_) < wrong) {
                int which = kind(rng_);
                if (which < 6) {
                    text += wrong_[pick(wrong_.size())];
                } else if (which < 8) {
                    text += wrong_ends_[pick(wrong_ends_.size())];
                } else {
                    text += static_cast<char>(any_byte(rng_));
                }
                continue;
            }
            int which = kind(rng_);
            if (which < 4) {
                std::size_t run = pick(which == 0 ? 80 : 12);
                for (std::size_t k = 0; k < run; ++k) text += static_cast<char>(ascii(rng_));
            } else if (which < 5) {
                text += ends_[pick(ends_.size())];
            } else {
                std::size_t run = 1 + pick(which == 9 ? 60 : 8);
                for (std::size_t k = 0; k < run && !pool_.empty(); ++k) {
                    text += pool_[next_];
                    next_ = (next_ + 1) % pool_.size();
                }
            }
        }
        return text;
    }

  private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    std::mt19937& rng_;
    const std::vector<std::string>& pool_;
    const std::vector<std::string>& wrong_;
    std::vector<std::string> ends_;
    std::vector<std::string> wrong_ends_;
    std::size_t next_ = 0;
};

class UnicodeKernel : public harness::KernelTest {
  protected:
    // The set's block converter of the direction on `text` from `skip` bytes in, with `room`
    // bytes of room (the most that the text can write when none), against the rule.
    void expect_as_rule(Encoding from, Encoding to, LineRule lines, const std::string& text,
                        std::size_t skip, std::size_t room, const std::string& what) {
        constexpr std::size_t GUARD = 192;
        constexpr std::uint8_t GUARD_BYTE = 0xA5;
        std::size_t n = text.size() - skip;
        // The input last in its allocation.
        std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[n + 1]);
        std::uint8_t* in = input.get() + 1;
        std::memcpy(in, text.data() + skip, n);
        std::vector<std::uint8_t> model(room + unicode::MAX_BYTES);
        BlockResult want = by_the_rule(from, to, lines, in, n, model.data(), room);
        std::vector<std::uint8_t> out(room + GUARD, GUARD_BYTE);
        TableConverter block = GetParam()->table[from][to];
        ASSERT_NE(block, nullptr);
        BlockResult got = block(in, n, out.data(), room, lines);
        std::string where = what + ": " + ENCODING_NAMES[from] + " to " + ENCODING_NAMES[to] +
                            ", lines " + LINE_NAMES[lines] + ", " + std::to_string(n) +
                            " bytes from " + std::to_string(skip) + ", room " +
                            std::to_string(room);
        ASSERT_EQ(got.taken, want.taken) << where;
        ASSERT_EQ(got.written, want.written) << where;
        for (std::size_t k = 0; k < want.written; ++k) {
            ASSERT_EQ(out[k], model[k]) << where << ", byte " << k << " of the output";
        }
        for (std::size_t k = room; k < room + GUARD; ++k) {
            ASSERT_EQ(out[k], GUARD_BYTE) << where << ": written past the room at " << k;
        }
    }

    // The room that the rule needs for the whole text, or more than that.
    static std::size_t ample(const std::string& text, std::size_t skip) {
        return 4 * (text.size() - skip) + 64;
    }
};

KOTOBANE_EVERY_KERNEL_SET(UnicodeKernel);

// Every direction through Unicode, the same encoding on both sides included.
std::vector<std::pair<Encoding, Encoding>> directions() {
    std::vector<std::pair<Encoding, Encoding>> all;
    for (int from = 0; from < ENCODING_COUNT; ++from) {
        for (int to = 0; to < ENCODING_COUNT; ++to) {
            auto f = static_cast<Encoding>(from);
            auto t = static_cast<Encoding>(to);
            if (!is_arithmetic_pair(f, t) && has_kernels(f, t)) all.emplace_back(f, t);
        }
    }
    return all;
}

// Every character that a direction converts, in texts that hold each of them once or more at
// every place against the blocks (each text begins a few bytes further on), under each line
// rule: the whole text converts.
TEST_P(UnicodeKernel, EveryCharacterOfEveryDirection) {
    std::mt19937 rng(21);
    for (auto [from, to] : directions()) {
        std::vector<std::string> pool = every_character(from, to);
        ASSERT_FALSE(pool.empty());
        std::shuffle(pool.begin(), pool.end(), rng);
        for (LineRule lines : {LINES_KEPT, LINES_TO_WINDOWS, LINES_TO_UNIX}) {
            TextMaker maker(rng, pool, from, lines);
            std::size_t all_bytes = 0;
            for (const std::string& c : pool) all_bytes += c.size();
            // Twice the pool's bytes with the ASCII between: every character at least once.
            std::string text = maker.make(2 * all_bytes + 4096, 0);
            for (std::size_t skip : {0, 1, 2, 3, 5, 31, 62, 63, 64, 65}) {
                expect_as_rule(from, to, lines, text, skip, ample(text, skip), "every character");
                if (HasFailure()) return;
            }
        }
    }
}

// Texts with wrong characters, few or many, of every length up to some blocks of the kernels,
// from every place against their blocks, with room for all and with less: each set stops
// where the rule does.
TEST_P(UnicodeKernel, MixesWithOffencesAsTheRuleSays) {
    std::mt19937 rng(18);
    for (auto [from, to] : directions()) {
        std::vector<std::string> pool = every_character(from, to);
        std::shuffle(pool.begin(), pool.end(), rng);
        for (LineRule lines : {LINES_KEPT, LINES_TO_WINDOWS, LINES_TO_UNIX}) {
            TextMaker maker(rng, pool, from, lines);
            std::uniform_int_distribution<std::size_t> size(0, 3300);
            std::uniform_int_distribution<std::size_t> skip(0, 70);
            for (int round = 0; round < 120; ++round) {
                int wrong = round % 4 == 0 ? 0 : round % 4 == 1 ? 1 : round % 4 == 2 ? 10 : 200;
                std::string text = maker.make(size(rng), wrong);
                std::size_t from_byte = std::min(skip(rng), text.size());
                std::string what = "round " + std::to_string(round);
                expect_as_rule(from, to, lines, text, from_byte, ample(text, from_byte), what);
                // With less room than the text needs: cut somewhere in what the rule writes.
                std::vector<std::uint8_t> scratch(ample(text, from_byte) + unicode::MAX_BYTES);
                BlockResult all = by_the_rule(
                    from, to, lines, reinterpret_cast<const std::uint8_t*>(text.data()) + from_byte,
                    text.size() - from_byte, scratch.data(), ample(text, from_byte));
                std::uniform_int_distribution<std::size_t> room(0, all.written);
                expect_as_rule(from, to, lines, text, from_byte, room(rng), what + ", less room");
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
