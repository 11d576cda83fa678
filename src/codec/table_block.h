// The bulk path of a direction through Unicode, over the bytes at hand: the runs of ASCII that
// a kernel copies at once, and the rule of the direction for every other character. Each
// kernel set makes one of these per direction with its own runs (codec/kernels.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/kernels.h"
#include "codec/unicode_rules.h"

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

// Runs: std::size_t runs(in, n, out, room, lines) copies the front of in[0..n) that is ASCII
// and holds no byte that the line rule looks at, as far as it can prove it a block at a time,
// and gives that count; the bytes that it stores beyond the count lie in the room and are
// written over.
template <Encoding FROM, Encoding TO, typename Runs>
inline BlockResult table_block(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room, LineRule lines, Runs runs) {
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < n) {
        std::size_t before = i;
        std::size_t k = runs(in + i, n - i, out + o, room - o, lines);
        i += k;
        o += k;
        if (i == n) break;
        // The characters after the run up to the next ASCII, which the runs take again.
        if constexpr (FROM != TO) high_characters<FROM, TO>(in, n, out, room, &i, &o);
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

// Every direction of a kernel set, [from][to], from K<FROM, TO>::run; none for the seed's pair.
template <template <Encoding, Encoding> class K, Encoding FROM, Encoding TO>
constexpr TableConverter table_converter() {
    if constexpr (is_arithmetic_pair(FROM, TO)) {
        return nullptr;
    } else {
        return &K<FROM, TO>::run;
    }
}

template <template <Encoding, Encoding> class K, Encoding FROM>
constexpr std::array<TableConverter, ENCODING_COUNT> table_row() {
    return {table_converter<K, FROM, ENCODING_SHIFT_JIS>(),
            table_converter<K, FROM, ENCODING_EUC_JP>(), table_converter<K, FROM, ENCODING_CP932>(),
            table_converter<K, FROM, ENCODING_UTF8>()};
}

template <template <Encoding, Encoding> class K>
constexpr TableConverters table_converters() {
    return {table_row<K, ENCODING_SHIFT_JIS>(), table_row<K, ENCODING_EUC_JP>(),
            table_row<K, ENCODING_CP932>(), table_row<K, ENCODING_UTF8>()};
}
