// The character rule of each direction: the one place where a character is classified and
// its bytes computed. A rule looks at the bytes at hand, takes the one character at their
// front and writes it into the room at hand, or says what it lacks to do so, as a
// transformer of Go's x/text does. The bulk paths call it over a stream's buffered bytes and
// room; the boundary path over the one character that it gathers through read_byte, with
// room for any character, and hands the result to write_byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/codec.h"

enum StepResult {
    STEP_DONE,
    STEP_NEEDS_INPUT,  // the character goes on past the bytes at hand
    STEP_NEEDS_ROOM,   // its bytes do not fit the room at hand
};

struct Step {
    StepResult result;
    std::size_t taken;    // when done: the bytes of the character, else 0
    std::size_t written;  // when done: the bytes written for it, else 0
};

// The most bytes that one character takes, and that one character writes, in either direction.
inline constexpr std::size_t MAX_CHARACTER_BYTES = 2;

inline constexpr Step needs_input() {
    return {STEP_NEEDS_INPUT, 0, 0};
}
inline constexpr Step needs_room() {
    return {STEP_NEEDS_ROOM, 0, 0};
}

// EUC-JP to Shift_JIS, the character at in[0] (n >= 1). A first byte of 0x80..0xFF always
// takes the byte after it, whatever that is: EUC-JP has no three-byte characters here.
inline Step euc_to_sjis_character(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                  std::size_t room) {
    std::uint8_t f = in[0];
    if (is_ascii_byte(f)) {
        // 0x00..0x7F -> 0x00..0x7F
        if (room < 1) return needs_room();
        out[0] = f;
        return {STEP_DONE, 1, 1};
    }
    if (n < 2) return needs_input();
    std::uint8_t s = in[1];
    if (is_ss2(f)) {
        // 0x8E 0xA1..0xDF -> 0xA1..0xDF (half-width katakana); 0x8E K -> K for every other K
        if (room < 1) return needs_room();
        out[0] = s;
        return {STEP_DONE, 2, 1};
    }
    // 0xA1..0xFE 0xA1..0xFE -> 0x81..0x9F 0xE0..0xEF, 0x40..0x7E 0x80..0xFC (JIS X 0208 by
    // way of its JIS code); 0x80..0xA0, 0x8F and 0xFF first bytes, and second bytes outside
    // 0xA1..0xFE, by the same arithmetic modulo 256
    if (room < 2) return needs_room();
    toggle_high_bits(f, s);
    jis_to_sjis(f, s);
    out[0] = f;
    out[1] = s;
    return {STEP_DONE, 2, 2};
}

// Shift_JIS to EUC-JP, the character at in[0] (n >= 1). A lead byte always takes the byte
// after it, whatever that is.
inline Step sjis_to_euc_character(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                  std::size_t room) {
    std::uint8_t f = in[0];
    if (is_ascii_byte(f)) {
        // 0x00..0x7F -> 0x00..0x7F
        if (room < 1) return needs_room();
        out[0] = f;
        return {STEP_DONE, 1, 1};
    }
    if (is_halfwidth_kana(f)) {
        // 0xA0..0xDF -> 0x8E 0xA0..0xDF (half-width katakana, and 0xA0 with them)
        if (room < 2) return needs_room();
        out[0] = SS2;
        out[1] = f;
        return {STEP_DONE, 1, 2};
    }
    if (is_sjis_lead(f)) {
        // 0x81..0x9F 0xE0..0xEF, 0x40..0x7E 0x80..0xFC -> 0xA1..0xFE 0xA1..0xFE (JIS X 0208
        // by way of its JIS code); lead bytes 0xF0..0xFC and every other second byte by the
        // same arithmetic modulo 256
        if (n < 2) return needs_input();
        if (room < 2) return needs_room();
        std::uint8_t s = in[1];
        sjis_to_jis(f, s);
        toggle_high_bits(f, s);
        out[0] = f;
        out[1] = s;
        return {STEP_DONE, 2, 2};
    }
    // 0x80, 0xFD..0xFF -> nothing: they mean nothing in Shift_JIS
    return {STEP_DONE, 1, 0};
}

// What a bulk path took from its input and wrote into its room.
struct BlockResult {
    std::size_t taken;
    std::size_t written;
};

// Converts the front of in[0..n) into out[0..room): the runs of characters that `runs`
// converts at once, and the character rule one character at a time where `runs` converts
// nothing. It stops at the first character that goes on past the input or does not fit the
// room, so that the boundary path can take it through the streams. `runs` converts as many
// whole characters as it can prove simple, each into as many bytes as it takes, and gives
// that count; the bytes that it stores beyond the count lie in the room and are written over.
template <typename Runs, typename Rule>
inline BlockResult convert_block(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                 std::size_t room, Runs runs, Rule rule) {
    std::size_t i = 0;
    std::size_t o = 0;
    for (;;) {
        std::size_t k = runs(in + i, n - i, out + o, room - o);
        i += k;
        o += k;
        if (i == n) break;
        Step step = rule(in + i, n - i, out + o, room - o);
        if (step.result != STEP_DONE) break;
        i += step.taken;
        o += step.written;
    }
    return {i, o};
}

// The scalar paths' runs: bytes of 0x00..0x7F, the same in both encodings, sixteen at a time
// (two words) while sixteen bytes of input and of room are left, then eight at a time. Each
// word is stored whole and only its ASCII front counts.
inline std::size_t ascii_words(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room) {
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    if (n == 0 || !is_ascii_byte(in[0])) return 0;  // a two-byte character follows one often
    // The bytes below 0x80 at the front of a word, as it lies in memory.
    auto front = [](std::uint64_t high) {
        if constexpr (std::endian::native == std::endian::little) {
            return static_cast<std::size_t>(std::countr_zero(high)) / 8;
        } else {
            return static_cast<std::size_t>(std::countl_zero(high)) / 8;
        }
    };
    std::size_t i = 0;
    while (i + 16 <= n && i + 16 <= room) {
        std::uint64_t first;
        std::uint64_t second;
        std::memcpy(&first, in + i, 8);
        std::memcpy(&second, in + i + 8, 8);
        std::memcpy(out + i, &first, 8);
        std::memcpy(out + i + 8, &second, 8);
        if (((first | second) & HIGH_BITS) != 0) {
            if ((first & HIGH_BITS) != 0) return i + front(first & HIGH_BITS);
            return i + 8 + front(second & HIGH_BITS);
        }
        i += 16;
    }
    while (i + 8 <= n && i + 8 <= room) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        std::memcpy(out + i, &word, 8);
        std::uint64_t high = word & HIGH_BITS;
        if (high != 0) return i + front(high);
        i += 8;
    }
    return i;
}
