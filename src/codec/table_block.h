// The bulk path of a direction through Unicode, over the bytes at hand: the runs of ASCII that
// a kernel copies at once, and the rule of the direction for every other character. Each
// kernel set makes one of these per direction with its own runs (codec/kernels.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/kernels.h"
#include "codec/unicode_rules.h"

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
        std::size_t k = runs(in + i, n - i, out + o, room - o, lines);
        i += k;
        o += k;
        if (i == n) break;
        // The character after the run, and those that follow it up to the next ASCII, which
        // the runs take again.
        do {
            unicode::RuleStep step =
                unicode::table_character<FROM, TO>(in + i, n - i, out + o, room - o, false, lines);
            if (step.result != unicode::RULE_DONE) return {i, o};
            i += step.taken;
            o += step.written;
        } while (i < n && in[i] >= 0x80);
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
