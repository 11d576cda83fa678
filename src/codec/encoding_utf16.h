// UTF-16: utf-16le and utf-16be, and utf-16, whose byte order a byte order mark at its start
// gives (big-endian without one) and which is written little-endian with the mark, as Windows
// writes it. A byte order mark at the start of any of them is no character of the text.
// Surrogates must come in pairs, a high one and then a low one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/unicode_rules.h"

namespace unicode {

inline constexpr std::uint8_t UTF16_UNKNOWN = 0;
inline constexpr std::uint8_t UTF16_LITTLE = 1;
inline constexpr std::uint8_t UTF16_BIG = 2;

inline char32_t utf16_unit(const std::uint8_t* in, std::uint8_t order) {
    return order == UTF16_LITTLE ? static_cast<char32_t>(in[0] | in[1] << 8)
                                 : static_cast<char32_t>(in[0] << 8 | in[1]);
}

// One character in the byte order `order`; at the start (state.begun clear) a byte order mark
// of that order, or with UTF16_UNKNOWN of either, is read as none and sets the order.
inline Reading read_utf16_in(const std::uint8_t* in, std::size_t n, CodecState& state,
                             std::uint8_t order) {
    if (n < 2) return read_more();
    if (!state.begun) {
        std::uint8_t marked = in[0] == 0xFF && in[1] == 0xFE   ? UTF16_LITTLE
                              : in[0] == 0xFE && in[1] == 0xFF ? UTF16_BIG
                                                               : UTF16_UNKNOWN;
        if (order == UTF16_UNKNOWN) {
            state.set = marked != UTF16_UNKNOWN ? marked : UTF16_BIG;
            order = state.set;
        }
        state.begun = true;
        if (marked == order) return read_done(2, NO_CHARACTER);
    }
    if (order == UTF16_UNKNOWN) order = state.set;
    char32_t unit = utf16_unit(in, order);
    if (unit < 0xD800 || unit > 0xDFFF) return read_done(2, unit);
    if (unit >= 0xDC00) return read_wrong(SURROGATE, 2);  // a low surrogate first
    if (n < 4) return read_more();
    char32_t low = utf16_unit(in + 2, order);
    if (low < 0xDC00 || low > 0xDFFF) return read_wrong(SURROGATE, 2);
    return read_done(4, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
}

inline Reading read_utf16(const std::uint8_t* in, std::size_t n, CodecState& state) {
    return read_utf16_in(in, n, state, UTF16_UNKNOWN);
}
inline Reading read_utf16le(const std::uint8_t* in, std::size_t n, CodecState& state) {
    return read_utf16_in(in, n, state, UTF16_LITTLE);
}
inline Reading read_utf16be(const std::uint8_t* in, std::size_t n, CodecState& state) {
    return read_utf16_in(in, n, state, UTF16_BIG);
}

inline int put_utf16_unit(char32_t unit, std::uint8_t* out, bool little) {
    out[little ? 0 : 1] = static_cast<std::uint8_t>(unit & 0xFF);
    out[little ? 1 : 0] = static_cast<std::uint8_t>(unit >> 8);
    return 2;
}

inline int write_utf16_in(char32_t c, std::uint8_t* out, bool little) {
    if (c == END_OF_TEXT) return 0;
    if (c < 0x10000) return put_utf16_unit(c, out, little);
    char32_t v = c - 0x10000;
    put_utf16_unit(0xD800 + (v >> 10), out, little);
    put_utf16_unit(0xDC00 + (v & 0x3FF), out + 2, little);
    return 4;
}

// utf-16 begins with its byte order mark, once, before its first character (a mark asked for
// as the first character is that one).
inline int write_utf16(char32_t c, std::uint8_t* out, CodecState& state) {
    if (c == END_OF_TEXT) return 0;
    int put = 0;
    if (!state.begun) {
        state.begun = true;
        put = put_utf16_unit(0xFEFF, out, true);
        if (c == 0xFEFF) return put;
    }
    return put + write_utf16_in(c, out + put, true);
}
inline int write_utf16le(char32_t c, std::uint8_t* out, CodecState&) {
    return write_utf16_in(c, out, true);
}
inline int write_utf16be(char32_t c, std::uint8_t* out, CodecState&) {
    return write_utf16_in(c, out, false);
}

}  // namespace unicode
