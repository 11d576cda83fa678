/*
 * Joins two encodings known only at run time into one step: a switch picks the reading, another
 * the writing, and character_rule runs them unless the line rule takes the byte.
 */
#include "codec/unicode_rules.h"

namespace unicode {

namespace {

// Needs n >= 1, since each reading looks at in[0] before it checks n.
Reading read_any(Encoding e, const std::uint8_t* in, std::size_t n) {
    switch (e) {
        case ENCODING_SHIFT_JIS:
            return read_sjis(in, n);
        case ENCODING_EUC_JP:
            return read_euc(in, n);
        case ENCODING_CP932:
            return read_cp932(in, n);
        case ENCODING_UTF8:
            break;
    }
    return read_utf8(in, n);
}

// Takes no room: `out` must hold MAX_BYTES, which character_rule ensures with a local buffer when
// room is short.
Written write_any(Encoding e, char32_t c, std::uint8_t* out) {
    switch (e) {
        case ENCODING_SHIFT_JIS:
            return write_sjis(c, out);
        case ENCODING_EUC_JP:
            return write_euc(c, out);
        case ENCODING_CP932:
            return write_cp932(c, out);
        case ENCODING_UTF8:
            break;
    }
    return write_utf8(c, out);
}

}  // namespace

RuleStep any_character(Encoding from, Encoding to, const std::uint8_t* in, std::size_t n,
                       std::uint8_t* out, std::size_t room, bool at_end, LineRule lines) {
    // Shift_JIS 0xB1 to EUC-JP: read as U+FF71, written as 0x8E 0xB1, so taken 1, written 2.
    return character_rule(
        in, n, out, room, at_end, lines,
        [from](const std::uint8_t* i, std::size_t k) { return read_any(from, i, k); },
        [to](char32_t c, std::uint8_t* o) { return write_any(to, c, o); });
}

}  // namespace unicode
