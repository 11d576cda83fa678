// The bulk path of a direction through Unicode, over the bytes at hand: the runs of ASCII that
// a kernel copies at once, and the rule of the direction for every other character. Each
// kernel set makes one of these per direction with its own runs (codec/kernels.h). Everything
// here lies in an anonymous namespace: each kernel file has its own copy, compiled for its
// instruction set, which no other file's can stand in for.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/kernels.h"
#include "codec/unicode_rules.h"

namespace {

// The characters of 0x80 or above at in[i..), read as FROM and written as TO, while a whole
// character of the most bytes fits in both what is left of the input and of the room: the
// rule without the line rule (which looks at no such byte) and without the cases of the ends.
// It stops at the next byte below 0x80, or before a character that is an offence.
template <Encoding FROM, Encoding TO>
inline void high_characters(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                            std::size_t room, std::size_t* i, std::size_t* o) {
    std::size_t at = *i;
    std::size_t to = *o;
    while (at + unicode::MAX_BYTES <= n && to + unicode::MAX_BYTES <= room && in[at] >= 0x80) {
        unicode::Reading r = unicode::read_character<FROM>(in + at, n - at);
        if (r.result != unicode::READ_DONE) break;
        unicode::Written w = unicode::write_character<TO>(r.character, out + to);
        if (w == 0) break;
        at += r.length;
        to += w;
    }
    *i = at;
    *o = to;
}

// The same for the directions that the benchmark's rows take, with their commonest
// characters first: a Shift_JIS or CP932 pair (or half-width katakana) that reads as a
// character of three UTF-8 bytes, and the other way a UTF-8 character of three bytes that
// JIS X 0208 has; each ends at anything else, which the rule takes as above.
template <Encoding FROM>
inline bool is_family_lead(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= (FROM == ENCODING_CP932 ? 0xFC : 0xEF));
}

template <Encoding FROM>
inline char32_t family_pair(std::uint8_t lead, std::uint8_t trail) {
    if constexpr (FROM == ENCODING_CP932) return unicode::cp932_pair(lead, trail);
    return tables::JIS_X_0208[unicode::lead_slot(lead) * 188 + unicode::trail_slot(trail)];
}

// A character of U+0800..U+FFFF as its three UTF-8 bytes, stored as four (little-endian: the
// fourth is written over).
inline void put_utf8_3(char32_t c, std::uint8_t* out) {
    std::uint32_t bytes =
        (0xE0 | (c >> 12)) | ((0x80 | ((c >> 6) & 0x3F)) << 8) | ((0x80 | (c & 0x3F)) << 16);
    std::memcpy(out, &bytes, 4);
}

// A short run of ASCII between characters of 0x80 or above, copied without leaving the fast
// loop: the bytes of the next eight up to the first of 0x80 or above, when there is one among
// them and none below 0x20 before it (the line ends and 0x1A, which the line rule may write
// otherwise, and the other controls, which are rare). The count copied, 0 for none.
inline std::size_t short_ascii_gap(const std::uint8_t* in, std::uint8_t* out) {
    constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
    constexpr std::uint64_t SPACES = 0x2020202020202020ULL;
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    std::uint64_t high = word & HIGH;
    if (high == 0) return 0;  // a longer run: the runs take it
    // The high bit of each byte below 0x20 of the ASCII ones (a borrow stops at a high byte).
    std::uint64_t control = (word - SPACES) & ~word & HIGH;
    auto first = [](std::uint64_t marks) {  // the first byte in memory that `marks` marks
        if constexpr (std::endian::native == std::endian::little) {
            return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        } else {
            return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
        }
    };
    std::size_t k = first(high);
    if (control != 0 && first(control) < k) return 0;
    std::memcpy(out, &word, 8);
    return k;
}

template <Encoding FROM>
inline void sjis_family_to_utf8(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                std::size_t room, std::size_t* i, std::size_t* o) {
    std::size_t at = *i;
    std::size_t to = *o;
    while (at + 4 <= n && to + 8 <= room) {
        std::uint8_t b = in[at];
        std::uint8_t t = in[at + 1];
        std::uint8_t b2 = in[at + 2];
        std::uint8_t t2 = in[at + 3];
        // Two pairs at once, their table reads side by side; else one character.
        if (is_family_lead<FROM>(b) && unicode::is_sjis_trail(t) && is_family_lead<FROM>(b2) &&
            unicode::is_sjis_trail(t2)) {
            char32_t c = family_pair<FROM>(b, t);
            char32_t c2 = family_pair<FROM>(b2, t2);
            if (c < 0x800 || c2 < 0x800) break;  // none (0), or of two UTF-8 bytes
            put_utf8_3(c, out + to);
            put_utf8_3(c2, out + to + 3);
            at += 4;
            to += 6;
            continue;
        }
        char32_t c;
        if (b < 0x80) {
            if (at + 8 > n || to + 8 > room) break;
            std::size_t k = short_ascii_gap(in + at, out + to);
            if (k == 0) break;
            at += k;
            to += k;
            continue;
        }
        if (b >= 0xA1 && b <= 0xDF) {
            c = unicode::KATAKANA_BASE + b;
            at += 1;
        } else {
            if (!is_family_lead<FROM>(b) || !unicode::is_sjis_trail(t)) break;
            c = family_pair<FROM>(b, t);
            if (c < 0x800) break;
            at += 2;
        }
        put_utf8_3(c, out + to);
        to += 3;
    }
    *i = at;
    *o = to;
}

template <Encoding TO>
inline void utf8_to_sjis_family(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                std::size_t room, std::size_t* i, std::size_t* o) {
    std::size_t at = *i;
    std::size_t to = *o;
    while (at + 3 <= n && to + 2 <= room) {
        std::uint8_t b = in[at];
        if (b < 0x80) {
            if (at + 8 > n || to + 8 > room) break;
            std::size_t k = short_ascii_gap(in + at, out + to);
            if (k == 0) break;
            at += k;
            to += k;
            continue;
        }
        std::uint8_t b1 = in[at + 1];
        std::uint8_t b2 = in[at + 2];
        // E1..EC and EE..EF with two continuation bytes: U+1000..U+CFFF, U+E000..U+FFFF.
        if (b < 0xE1 || b > 0xEF || b == 0xED || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) {
            break;
        }
        char32_t c = (static_cast<char32_t>(b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        std::uint16_t e = unicode::write_entry(c);
        if (!unicode::is_jis_x_0208_entry(e)) break;
        out[to] = static_cast<std::uint8_t>(e >> 8);
        out[to + 1] = static_cast<std::uint8_t>(e & 0xFF);
        at += 3;
        to += 2;
    }
    *i = at;
    *o = to;
}

// The fast loops of the directions that have them, then the general one.
template <Encoding FROM, Encoding TO>
inline void high_run(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t room,
                     std::size_t* i, std::size_t* o) {
    constexpr bool little = std::endian::native == std::endian::little;
    if constexpr ((FROM == ENCODING_SHIFT_JIS || FROM == ENCODING_CP932) && TO == ENCODING_UTF8 &&
                  little) {
        sjis_family_to_utf8<FROM>(in, n, out, room, i, o);
    } else if constexpr (FROM == ENCODING_UTF8 &&
                         (TO == ENCODING_SHIFT_JIS || TO == ENCODING_CP932)) {
        utf8_to_sjis_family<TO>(in, n, out, room, i, o);
    }
    high_characters<FROM, TO>(in, n, out, room, i, o);
}

// Runs: BlockResult runs(in, n, out, room, lines) copies the front of in[0..n) that is ASCII,
// as far as it can prove it a block at a time, with the line rule's common cases (CR LF read
// as LF, LF written as CR LF, a CR alone) and up to its first other byte that the line rule
// writes otherwise, and gives what it took and wrote; the bytes that it stores beyond what it
// wrote lie in the room and are written over.
template <Encoding FROM, Encoding TO, typename Runs>
inline BlockResult table_block(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room, LineRule lines, Runs runs) {
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < n) {
        std::size_t before = i;
        BlockResult run = runs(in + i, n - i, out + o, room - o, lines);
        i += run.taken;
        o += run.written;
        if (i == n) break;
        // The characters after the run up to the next ASCII, which the runs take again.
        if constexpr (FROM != TO) high_run<FROM, TO>(in, n, out, room, &i, &o);
        if (i == n) break;
        if (i != before && in[i] < 0x80 && !unicode::is_rule_byte(in[i], lines)) continue;
        // What neither takes, one character: the line rule's bytes, ASCII where fewer than a
        // block of bytes is left, the last characters of a block, an offence (where it stops).
        // Only the line rule's bytes are common; the rest take the rule of any direction.
        unicode::RuleStep step =
            unicode::is_rule_byte(in[i], lines)
                ? unicode::line_rule(in + i, n - i, out + o, room - o, false, lines)
                : unicode::any_character(FROM, TO, in + i, n - i, out + o, room - o, false, lines);
        if (step.result != unicode::RULE_DONE) break;
        i += step.taken;
        o += step.written;
    }
    return {i, o};
}

// Every direction of a kernel set, [from][to], from K<FROM, TO>::run; none for the arithmetic pair.
template <template <Encoding, Encoding> class K, Encoding FROM, Encoding TO>
constexpr TableConverter table_converter() {
    if constexpr (is_arithmetic_pair(FROM, TO) || !has_kernels(FROM, TO)) {
        return nullptr;
    } else {
        return &K<FROM, TO>::run;
    }
}

template <template <Encoding, Encoding> class K, Encoding FROM>
constexpr std::array<TableConverter, ENCODING_COUNT> table_row() {
    return {
#define ENCODING(id, ...) table_converter<K, FROM, ENCODING_##id>(),
#include "codec/encodings.def"
#undef ENCODING
    };
}

template <template <Encoding, Encoding> class K>
constexpr TableConverters table_converters() {
    return {
#define ENCODING(id, ...) table_row<K, ENCODING_##id>(),
#include "codec/encodings.def"
#undef ENCODING
    };
}

}  // namespace
