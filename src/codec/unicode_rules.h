// The character rules of the pairs that go through Unicode: each encoding's reading of one
// character into its code point, each encoding's writing of a code point, and the rule of a
// direction, one composed with the other and with the line rule. They are the one place where
// these characters are classified and their bytes computed; the bulk paths call them, or do
// at once only what they would do (runs of ASCII), as the arithmetic pair's paths do with rules.h.
//
// What each reading takes (codec/tables.h has the tables):
//   Shift_JIS  0x00..0x7F; 0xA1..0xDF half-width katakana; a lead byte 0x81..0x9F, 0xE0..0xEF
//              and a trail byte 0x40..0x7E, 0x80..0xFC naming an assigned cell of JIS X 0208.
//   CP932      the same with lead bytes up to 0xFC, naming an assigned code of code page 932.
//   EUC-JP     0x00..0x7F; 0x8E and 0xA1..0xDF; two bytes of 0xA1..0xFE naming an assigned cell
//              of JIS X 0208; 0x8F and two bytes of 0xA1..0xFE naming one of JIS X 0212.
//   UTF-8      as the Unicode standard says: the shortest form of a scalar value, U+0000 to
//              U+10FFFF without the surrogates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "codec/codec.h"
#include "codec/tables.h"
#include "codec/verdict.h"

namespace unicode {

inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t END_MARK = 0x1A;

// The most bytes that one character of any encoding takes or writes.
inline constexpr std::size_t MAX_BYTES = 4;

enum ReadResult : std::uint8_t {
    READ_DONE,   // `length` bytes read as `character`
    READ_MORE,   // the character goes on past the bytes at hand
    READ_WRONG,  // `length` bytes are the offending character, `offence` what is wrong
};

struct Reading {
    ReadResult result;
    std::uint8_t length;
    Offence offence;
    char32_t character;   // NO_CHARACTER: bytes that stand for none (an escape, a byte order mark)
    char32_t second = 0;  // a code that stands for two characters: the second (JIS X 0213's か゚)
};

inline constexpr char32_t NO_CHARACTER = 0xFFFFFFFF;
// Shown to a writer after the last character: what it still holds, and the way back to its
// first state, are written then.
inline constexpr char32_t END_OF_TEXT = 0xFFFFFFFE;
// The most bytes that one step of a writer writes (a held character and the next, an escape
// sequence before a character).
inline constexpr std::size_t MAX_WRITTEN = 8;

// What a stateful reader or writer keeps between characters. A step works on a copy, which
// becomes the state only when the step is done.
struct CodecState {
    std::uint8_t set = 0;  // ISO-2022-JP: the character set in force; UTF-16: the byte order
    bool begun = false;    // a reader past its start, a writer that has written its first bytes
    char32_t held = 0;     // a writer's character held for the one after it, 0 for none
};

inline constexpr Reading read_done(std::size_t length, char32_t character, char32_t second = 0) {
    return {READ_DONE, static_cast<std::uint8_t>(length), WELL_FORMED, character, second};
}
inline constexpr Reading read_more() {
    return {READ_MORE, 0, WELL_FORMED, 0};
}
inline constexpr Reading read_wrong(Offence offence, std::size_t length) {
    return {READ_WRONG, static_cast<std::uint8_t>(length), offence, 0};
}

inline bool is_sjis_trail(std::uint8_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}
inline bool is_euc_byte(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xFE;
}
inline bool is_katakana(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xDF;
}
inline constexpr char32_t KATAKANA_BASE = 0xFF61 - 0xA1;  // 0xA1 reads as U+FF61

// The slot of a trail byte in the tables' rows of 188: 0x40..0x7E, 0x80..0xFC.
inline std::size_t trail_slot(std::uint8_t trail) {
    return static_cast<std::size_t>(trail) - 0x40 - (trail > 0x7F);
}
// The slot of a lead byte: 0x81..0x9F, then 0xE0..0xFC.
inline std::size_t lead_slot(std::uint8_t lead) {
    return lead <= 0x9F ? static_cast<std::size_t>(lead) - 0x81
                        : static_cast<std::size_t>(lead) - 0xE0 + 31;
}

// The character of a CP932 pair of lead byte `lead` and trail byte `trail`, 0 for none.
inline char32_t cp932_pair(std::uint8_t lead, std::uint8_t trail) {
    std::size_t slot = lead_slot(lead);
    if (slot >= 47) {  // 0xF0 and above
        if (slot < 57) return 0xE000 + static_cast<char32_t>((slot - 47) * 188 + trail_slot(trail));
        slot -= 10;  // the IBM extensions' rows follow 0xEF's
    }
    return tables::CP932[slot * 188 + trail_slot(trail)];
}

// Shift_JIS and CP932 share their shape; CP932 has more lead bytes and its own table. A
// Shift_JIS lead slot of 0..46 is the JIS X 0208 rows' pair: slot x 188 + trail slot is
// (row - 1) x 94 + (cell - 1).
template <bool CP932>
inline Reading read_sjis_family(const std::uint8_t* in, std::size_t n) {
    std::uint8_t b = in[0];
    if (b < 0x80) return read_done(1, b);
    if (is_katakana(b)) return read_done(1, KATAKANA_BASE + b);
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= (CP932 ? 0xFC : 0xEF));
    if (!lead) return read_wrong(NOT_A_FIRST_BYTE, 1);  // 0x80, 0xA0, 0xF0 (0xFD) ..0xFF
    if (n < 2) return read_more();
    std::uint8_t t = in[1];
    if (!is_sjis_trail(t)) return read_wrong(BAD_SECOND_BYTE, 2);
    char32_t c = CP932 ? cp932_pair(b, t) : tables::JIS_X_0208[lead_slot(b) * 188 + trail_slot(t)];
    if (c == 0) return read_wrong(UNASSIGNED_CODE, 2);
    return read_done(2, c);
}

inline Reading read_sjis(const std::uint8_t* in, std::size_t n) {
    return read_sjis_family<false>(in, n);
}
inline Reading read_cp932(const std::uint8_t* in, std::size_t n) {
    return read_sjis_family<true>(in, n);
}

inline Reading read_euc(const std::uint8_t* in, std::size_t n) {
    std::uint8_t b = in[0];
    if (b < 0x80) return read_done(1, b);
    if (is_euc_byte(b)) {
        if (n < 2) return read_more();
        if (!is_euc_byte(in[1])) return read_wrong(BAD_SECOND_BYTE, 2);
        char32_t c = tables::JIS_X_0208[(b - 0xA1) * 94 + (in[1] - 0xA1)];
        if (c == 0) return read_wrong(UNASSIGNED_CODE, 2);
        return read_done(2, c);
    }
    if (b == 0x8E) {
        if (n < 2) return read_more();
        if (!is_katakana(in[1])) return read_wrong(BAD_SECOND_BYTE, 2);
        return read_done(2, KATAKANA_BASE + in[1]);
    }
    if (b == 0x8F) {
        if (n < 2) return read_more();
        if (!is_euc_byte(in[1])) return read_wrong(BAD_SECOND_BYTE, 2);
        if (n < 3) return read_more();
        if (!is_euc_byte(in[2])) return read_wrong(BAD_SECOND_BYTE, 3);
        std::uint8_t row = tables::JIS_X_0212_ROWS[in[1] - 0xA1];
        char32_t c = row == tables::ROW_NONE ? 0 : tables::JIS_X_0212[row * 94 + (in[2] - 0xA1)];
        if (c == 0) return read_wrong(UNASSIGNED_CODE, 3);
        return read_done(3, c);
    }
    return read_wrong(NOT_A_FIRST_BYTE, 1);  // 0x80..0x8D, 0x90..0xA0, 0xFF
}

// UTF-8: the bytes that continue a sequence are all read first, so that a byte that does not
// continue it is the offence wherever it stands; then the value must be the shortest form of a
// scalar value. 0xC0, 0xC1 and 0xF5..0xF7 begin sequences of their length that can only be
// overlong or beyond U+10FFFF; 0x80..0xBF and 0xF8..0xFF begin none.
inline Reading read_utf8(const std::uint8_t* in, std::size_t n) {
    std::uint8_t b = in[0];
    if (b < 0x80) return read_done(1, b);
    std::size_t length;
    char32_t c;
    if (b < 0xC0) return read_wrong(NOT_A_FIRST_BYTE, 1);
    if (b < 0xE0) {
        length = 2;
        c = b & 0x1F;
    } else if (b < 0xF0) {
        length = 3;
        c = b & 0x0F;
    } else if (b < 0xF8) {
        length = 4;
        c = b & 0x07;
    } else {
        return read_wrong(NOT_A_FIRST_BYTE, 1);
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= n) return read_more();
        if ((in[k] & 0xC0) != 0x80) return read_wrong(BAD_CONTINUATION, k + 1);
        c = (c << 6) | (in[k] & 0x3F);
    }
    static constexpr char32_t SHORTEST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < SHORTEST[length]) return read_wrong(OVERLONG_FORM, length);
    if (c > 0x10FFFF) return read_wrong(BEYOND_UNICODE, length);
    if (c >= 0xD800 && c <= 0xDFFF) return read_wrong(SURROGATE, length);
    return read_done(length, c);
}

// ---- Writing ----

// The bytes written for a code point, at most MAX_BYTES; 0 when the encoding has no form
// for it.
using Written = std::size_t;

// The entry of the tables that write (codec/tables.h), 0 for none.
inline std::uint16_t write_entry(char32_t c) {
    if (c > 0xFFFF) return 0;
    std::size_t block = tables::WRITE_INDEX[c / tables::WRITE_BLOCK];
    return tables::WRITE_BLOCKS[block * tables::WRITE_BLOCK + c % tables::WRITE_BLOCK];
}

inline constexpr std::uint16_t CP932_OWN_ENTRY = 0x0100;

inline bool is_jis_x_0208_entry(std::uint16_t e) {
    return e >= 0x8140;
}
inline bool is_jis_x_0212_entry(std::uint16_t e) {
    return e >= 0x2121 && e <= 0x7E7E;
}
inline bool is_cp932_own_entry(std::uint16_t e) {
    return e >= CP932_OWN_ENTRY && e < 0x2121;
}

inline Written write_sjis(char32_t c, std::uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c >= 0xFF61 && c <= 0xFF9F) {
        out[0] = static_cast<std::uint8_t>(c - KATAKANA_BASE);
        return 1;
    }
    std::uint16_t e = write_entry(c);
    if (!is_jis_x_0208_entry(e)) return 0;
    out[0] = static_cast<std::uint8_t>(e >> 8);
    out[1] = static_cast<std::uint8_t>(e & 0xFF);
    return 2;
}

inline Written write_euc(char32_t c, std::uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c >= 0xFF61 && c <= 0xFF9F) {
        out[0] = 0x8E;
        out[1] = static_cast<std::uint8_t>(c - KATAKANA_BASE);
        return 2;
    }
    std::uint16_t e = write_entry(c);
    if (is_jis_x_0208_entry(e)) {
        // The cell from its Shift_JIS code, by the arithmetic pair's arithmetic.
        std::uint8_t f = static_cast<std::uint8_t>(e >> 8);
        std::uint8_t s = static_cast<std::uint8_t>(e & 0xFF);
        sjis_to_jis(f, s);
        out[0] = static_cast<std::uint8_t>(f | 0x80);
        out[1] = static_cast<std::uint8_t>(s | 0x80);
        return 2;
    }
    if (is_jis_x_0212_entry(e)) {
        out[0] = 0x8F;
        out[1] = static_cast<std::uint8_t>((e >> 8) | 0x80);
        out[2] = static_cast<std::uint8_t>((e & 0xFF) | 0x80);
        return 3;
    }
    return 0;
}

// The IBM extensions' code of a JIS X 0212 character, 0 for none.
inline std::uint16_t cp932_of_jis_x_0212(char32_t c) {
    int low = 0;
    int high = tables::CP932_OF_JIS_X_0212_COUNT;
    while (low < high) {
        int middle = (low + high) / 2;
        if (tables::CP932_OF_JIS_X_0212[middle].character < c) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < tables::CP932_OF_JIS_X_0212_COUNT &&
        tables::CP932_OF_JIS_X_0212[low].character == c) {
        return tables::CP932_OF_JIS_X_0212[low].code;
    }
    return 0;
}

inline constexpr char32_t USER_DEFINED_FIRST = 0xE000;
inline constexpr char32_t USER_DEFINED_LAST = 0xE757;  // 0xF040..0xF9FC, in order

inline Written write_cp932(char32_t c, std::uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c >= 0xFF61 && c <= 0xFF9F) {
        out[0] = static_cast<std::uint8_t>(c - KATAKANA_BASE);
        return 1;
    }
    if (c >= USER_DEFINED_FIRST && c <= USER_DEFINED_LAST) {
        unsigned index = c - USER_DEFINED_FIRST;
        unsigned trail = index % 188;
        out[0] = static_cast<std::uint8_t>(0xF0 + index / 188);
        out[1] = static_cast<std::uint8_t>(0x40 + trail + (trail >= 63));
        return 2;
    }
    std::uint16_t e = write_entry(c);
    std::uint16_t code = is_jis_x_0208_entry(e)   ? e
                         : is_cp932_own_entry(e)  ? tables::CP932_OWN[e - CP932_OWN_ENTRY]
                         : is_jis_x_0212_entry(e) ? cp932_of_jis_x_0212(c)
                                                  : 0;
    if (code == 0) return 0;
    out[0] = static_cast<std::uint8_t>(code >> 8);
    out[1] = static_cast<std::uint8_t>(code & 0xFF);
    return 2;
}

inline Written write_utf8(char32_t c, std::uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace unicode

// The encodings whose reader or writer lives in a file of its own, on the ones above.
#include "codec/encoding_eucjpms.h"
#include "codec/encoding_iso2022jp.h"
#include "codec/encoding_jisx0213.h"
#include "codec/encoding_utf16.h"

namespace unicode {

// A stateless reader or writer called as a stateful one would be: a writer gives -1 for a
// character that it has no form for, and nothing at the end of the text.
template <typename Read>
inline Reading call_read(Read read, const std::uint8_t* in, std::size_t n, CodecState& state) {
    if constexpr (std::is_invocable_v<Read, const std::uint8_t*, std::size_t, CodecState&>) {
        return read(in, n, state);
    } else {
        return read(in, n);
    }
}
template <typename Write>
inline int call_write(Write write, char32_t c, std::uint8_t* out, CodecState& state) {
    if constexpr (std::is_invocable_v<Write, char32_t, std::uint8_t*, CodecState&>) {
        return write(c, out, state);
    } else {
        if (c == END_OF_TEXT) return 0;
        Written w = write(c, out);
        return w == 0 ? -1 : static_cast<int>(w);
    }
}

// Any encoding's reader and writer with their state, chosen at run time.
Reading read_any(Encoding e, const std::uint8_t* in, std::size_t n, CodecState& state);
int write_any(Encoding e, char32_t c, std::uint8_t* out, CodecState& state);

// The reader of encoding E, and of any encoding chosen at run time (a call per character).
template <Encoding E>
inline Reading read_character(const std::uint8_t* in, std::size_t n) {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...) \
    if constexpr (E == ENCODING_##id) {                                                      \
        CodecState none;                                                                     \
        return call_read(read_##reader, in, n, none);                                        \
    }
#include "codec/encodings.def"
#undef ENCODING
}
Reading read_any(Encoding e, const std::uint8_t* in, std::size_t n);

// The reader and the writer of encoding E with their state, for the loops of the directions
// that have no kernel: as read_any and write_any, with no call per character.
template <Encoding E>
inline Reading read_in_state(const std::uint8_t* in, std::size_t n, CodecState& state) {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...) \
    if constexpr (E == ENCODING_##id) {                                                      \
        auto read = [](auto&&... a) -> decltype(read_##reader(a...)) {                       \
            return read_##reader(a...);                                                      \
        };                                                                                   \
        if constexpr (std::is_invocable_v<decltype(read), const std::uint8_t*, std::size_t,  \
                                          CodecState&>) {                                    \
            return read(in, n, state);                                                       \
        } else {                                                                             \
            return read(in, n);                                                              \
        }                                                                                    \
    }
#include "codec/encodings.def"
#undef ENCODING
}
template <Encoding E>
inline int write_in_state(char32_t c, std::uint8_t* out, CodecState& state) {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...) \
    if constexpr (E == ENCODING_##id) {                                                      \
        auto write = [](auto&&... a) -> decltype(write_##writer(a...)) {                     \
            return write_##writer(a...);                                                     \
        };                                                                                   \
        if constexpr (std::is_invocable_v<decltype(write), char32_t, std::uint8_t*,          \
                                          CodecState&>) {                                    \
            return write(c, out, state);                                                     \
        } else {                                                                             \
            if (c == END_OF_TEXT) return 0;                                                  \
            Written w = write(c, out);                                                       \
            return w == 0 ? -1 : static_cast<int>(w);                                        \
        }                                                                                    \
    }
#include "codec/encodings.def"
#undef ENCODING
}

// Whether the reader and the writer of encoding E keep a state between characters.
template <Encoding E>
constexpr bool reads_with_state() {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...)       \
    if constexpr (E == ENCODING_##id) {                                                            \
        auto read = [](auto&&... a) -> decltype(read_##reader(a...)) {                             \
            return read_##reader(a...);                                                            \
        };                                                                                         \
        return std::is_invocable_v<decltype(read), const std::uint8_t*, std::size_t, CodecState&>; \
    }
#include "codec/encodings.def"
#undef ENCODING
    return false;
}
template <Encoding E>
constexpr bool writes_with_state() {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...) \
    if constexpr (E == ENCODING_##id) {                                                      \
        auto write = [](auto&&... a) -> decltype(write_##writer(a...)) {                     \
            return write_##writer(a...);                                                     \
        };                                                                                   \
        return std::is_invocable_v<decltype(write), char32_t, std::uint8_t*, CodecState&>;   \
    }
#include "codec/encodings.def"
#undef ENCODING
    return false;
}

// The front of in[0..n) that is ASCII and holds no byte that the line rule looks at (nor, with
// `escapes`, an ESC), copied into out[0..room): eight bytes at a time where they fit, then one
// at a time.
inline std::size_t ascii_run(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room, LineRule lines, bool escapes) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
    constexpr std::uint64_t LOW = 0x7F7F7F7F7F7F7F7FULL;
    auto equal = [](std::uint64_t word, std::uint8_t value) {
        std::uint64_t x = word ^ (ONES * value);
        return ~(((x & LOW) + LOW) | x | LOW);
    };
    auto stops = [lines, escapes](std::uint8_t b) {
        return b >= 0x80 || (b == 0x1B && escapes) || (b == CR && lines != LINES_KEPT) ||
               (b == LF && lines == LINES_TO_WINDOWS) || (b == END_MARK && lines == LINES_TO_UNIX);
    };
    std::size_t k = 0;
    std::size_t limit = n < room ? n : room;
    while (k + 8 <= limit) {
        std::uint64_t word;
        std::memcpy(&word, in + k, 8);
        std::uint64_t ends = word & HIGH;
        if (lines != LINES_KEPT) ends |= equal(word, CR);
        if (lines == LINES_TO_WINDOWS) ends |= equal(word, LF);
        if (lines == LINES_TO_UNIX) ends |= equal(word, END_MARK);
        if (escapes) ends |= equal(word, 0x1B);
        if (ends != 0) break;
        std::memcpy(out + k, &word, 8);
        k += 8;
    }
    while (k < limit && !stops(in[k])) {
        out[k] = in[k];
        ++k;
    }
    return k;
}

// Whether the line rule looks at the ASCII character b.
inline bool ruled_ascii(std::uint8_t b, LineRule lines) {
    return (b == CR && lines != LINES_KEPT) || (b == LF && lines == LINES_TO_WINDOWS) ||
           (b == END_MARK && lines == LINES_TO_UNIX);
}

// ASCII bytes written as UTF-16 units, up to `units` of them and a byte that the rule looks at.
inline std::size_t ascii_into_utf16(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                    std::size_t units, LineRule lines, bool big) {
    std::size_t limit = n < units ? n : units;
    std::size_t k = 0;
    for (; k < limit && in[k] < 0x80 && !ruled_ascii(in[k], lines); ++k) {
        out[2 * k + (big ? 1 : 0)] = in[k];
        out[2 * k + (big ? 0 : 1)] = 0;
    }
    return k;
}

// UTF-16 units of ASCII written as its bytes, up to `room` of them and a unit that the rule
// looks at: the count of units.
inline std::size_t ascii_out_of_utf16(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                      std::size_t room, LineRule lines, bool big) {
    std::size_t limit = n / 2 < room ? n / 2 : room;
    std::size_t k = 0;
    for (; k < limit; ++k) {
        std::uint8_t low = in[2 * k + (big ? 1 : 0)];
        std::uint8_t high = in[2 * k + (big ? 0 : 1)];
        if (high != 0 || low >= 0x80 || ruled_ascii(low, lines)) break;
        out[k] = low;
    }
    return k;
}

// UTF-8 characters of two and three bytes (no ASCII, no surrogate) written as UTF-16 units, up
// to `units` of them: the bytes taken, and in *written the units written.
inline std::size_t bmp_into_utf16(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                  std::size_t units, bool big, std::size_t* written) {
    std::size_t k = 0;
    std::size_t u = 0;
    for (; u < units; ++u) {
        char32_t c;
        std::uint8_t b = k < n ? in[k] : 0;
        if (b >= 0xC2 && b < 0xE0 && k + 1 < n && (in[k + 1] & 0xC0) == 0x80) {
            c = static_cast<char32_t>((b & 0x1F) << 6 | (in[k + 1] & 0x3F));
            k += 2;
        } else if (b >= 0xE0 && b < 0xF0 && k + 2 < n && (in[k + 1] & 0xC0) == 0x80 &&
                   (in[k + 2] & 0xC0) == 0x80 && (b != 0xE0 || in[k + 1] >= 0xA0) &&
                   (b != 0xED || in[k + 1] < 0xA0)) {
            c = static_cast<char32_t>((b & 0x0F) << 12 | (in[k + 1] & 0x3F) << 6 |
                                      (in[k + 2] & 0x3F));
            k += 3;
        } else {
            break;
        }
        out[2 * u + (big ? 1 : 0)] = static_cast<std::uint8_t>(c & 0xFF);
        out[2 * u + (big ? 0 : 1)] = static_cast<std::uint8_t>(c >> 8);
    }
    *written = u;
    return k;
}

// UTF-16 units of the BMP beyond ASCII (no surrogate) written as UTF-8 of two and three bytes,
// into out[0..room): the units taken, and in *written the bytes written.
inline std::size_t bmp_out_of_utf16(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                    std::size_t room, bool big, std::size_t* written) {
    std::size_t k = 0;
    std::size_t o = 0;
    for (; 2 * k + 2 <= n && o + 3 <= room; ++k) {
        char32_t c = big ? static_cast<char32_t>(in[2 * k] << 8 | in[2 * k + 1])
                         : static_cast<char32_t>(in[2 * k] | in[2 * k + 1] << 8);
        if (c < 0x80 || (c >= 0xD800 && c <= 0xDFFF)) break;
        if (c < 0x800) {
            out[o] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
            out[o + 1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
            o += 2;
        } else {
            out[o] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
            out[o + 1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
            out[o + 2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
            o += 3;
        }
    }
    *written = o;
    return k;
}

// What a loop of a direction without a kernel did: as BlockResult, with the line ends it read
// and where the line after the last of them begins (the index just after it).
struct StatefulRun {
    std::size_t taken = 0;
    std::size_t written = 0;
    std::uint64_t lines = 0;
    std::size_t line_start = 0;
};

// The LFs among k ASCII characters just written to out[0..k), read from `width` bytes each at
// index `at` of the input, added to the run's lines.
inline void count_lfs(const std::uint8_t* out, std::size_t k, std::size_t at, std::size_t width,
                      StatefulRun* run) {
    for (std::size_t j = 0; j < k; ++j) {
        if (out[j] == LF) {
            ++run->lines;
            run->line_start = at + width * (j + 1);
        }
    }
}

// The characters at the front of in[0..n), each read as FROM and written as TO with the
// states, while each lies whole in the input, fits in the room with MAX_WRITTEN to spare and is
// none that the line rule looks at; it stops before any other, which stateful_character takes.
template <Encoding FROM, Encoding TO>
StatefulRun stateful_run(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t room,
                         LineRule lines, CodecState* read_state, CodecState* write_state) {
    StatefulRun run;
    CodecState rs = *read_state;
    CodecState ws = *write_state;
    std::size_t i = 0;
    std::size_t o = 0;
    // ISO-2022-JP is ASCII in its first set, the one it is in at the start and after ESC ( B.
    constexpr bool ISO_FROM = ENCODINGS[FROM].family == FAMILY_ISO_2022_JP;
    constexpr bool ASCII_BOTH =
        (ENCODINGS[FROM].ascii_compatible || ISO_FROM) &&
        (ENCODINGS[TO].ascii_compatible || ENCODINGS[TO].family == FAMILY_ISO_2022_JP);
    while (i < n && o + 2 * MAX_WRITTEN <= room) {
        // A run of ASCII between the ASCII-compatible encodings, while neither side holds a
        // state of its own: copied eight bytes at a time up to a byte that the rule looks at.
        if constexpr (ASCII_BOTH) {
            if (in[i] < 0x80 && rs.set == 0 && ws.set == 0 && ws.held == 0) {
                std::size_t k =
                    ascii_run(in + i, n - i, out + o, room - o - 2 * MAX_WRITTEN, lines, ISO_FROM);
                if (k != 0) {
                    // The stage counts the lines of an ASCII-compatible source itself.
                    if constexpr (ISO_FROM) count_lfs(out + o, k, i, 1, &run);
                    i += k;
                    o += k;
                    continue;
                }
            }
        }
        // A step works on copies of the states only where a reader or writer keeps one.
        // ASCII into UTF-16 and out of it, a unit a byte, once the byte order is settled.
        if constexpr (ENCODINGS[FROM].ascii_compatible && ENCODINGS[TO].family == FAMILY_UTF16) {
            if (in[i] < 0x80 && (TO != ENCODING_UTF16 || ws.begun)) {
                std::size_t k =
                    ascii_into_utf16(in + i, n - i, out + o, (room - o - 2 * MAX_WRITTEN) / 2,
                                     lines, TO == ENCODING_UTF16BE);
                if (k != 0) {
                    i += k;
                    o += 2 * k;
                    continue;
                }
            }
        }
        // Characters of the BMP from UTF-8 into UTF-16 likewise, a unit each.
        if constexpr (FROM == ENCODING_UTF8 && ENCODINGS[TO].family == FAMILY_UTF16) {
            if (in[i] >= 0xC2 && in[i] < 0xF0 && (TO != ENCODING_UTF16 || ws.begun)) {
                std::size_t units = 0;
                std::size_t k =
                    bmp_into_utf16(in + i, n - i, out + o, (room - o - 2 * MAX_WRITTEN) / 2,
                                   TO == ENCODING_UTF16BE, &units);
                if (k != 0) {
                    i += k;
                    o += 2 * units;
                    continue;
                }
            }
        }
        if constexpr (ENCODINGS[FROM].family == FAMILY_UTF16 && ENCODINGS[TO].ascii_compatible) {
            // (Until the first character is read, a byte order mark may come.)
            if (rs.begun) {
                bool big = FROM == ENCODING_UTF16BE || (FROM == ENCODING_UTF16 && rs.set == 2);
                std::size_t k = ascii_out_of_utf16(in + i, n - i, out + o,
                                                   room - o - 2 * MAX_WRITTEN, lines, big);
                if (k != 0) {
                    count_lfs(out + o, k, i, 2, &run);
                    i += 2 * k;
                    o += k;
                    continue;
                }
            }
        }
        // Units of the BMP beyond ASCII out of UTF-16 into UTF-8 likewise, once a byte order
        // mark can no longer come.
        if constexpr (ENCODINGS[FROM].family == FAMILY_UTF16 && TO == ENCODING_UTF8) {
            if (rs.begun) {
                bool big = FROM == ENCODING_UTF16BE || (FROM == ENCODING_UTF16 && rs.set == 2);
                std::size_t bytes = 0;
                std::size_t k = bmp_out_of_utf16(in + i, n - i, out + o, room - o - 2 * MAX_WRITTEN,
                                                 big, &bytes);
                if (k != 0) {
                    i += 2 * k;
                    o += bytes;
                    continue;
                }
            }
        }
        CodecState r2;
        if constexpr (reads_with_state<FROM>()) r2 = rs;
        Reading r = read_in_state<FROM>(in + i, n - i, r2);
        if (r.result != READ_DONE) break;
        char32_t c = r.character;
        if (c != NO_CHARACTER) {
            if ((c == CR && lines != LINES_KEPT) || (c == LF && lines == LINES_TO_WINDOWS) ||
                (c == END_MARK && lines == LINES_TO_UNIX)) {
                break;
            }
            CodecState w2;
            if constexpr (writes_with_state<TO>()) w2 = ws;
            int w = write_in_state<TO>(c, out + o, w2);
            if (w < 0) break;
            if (r.second != 0) {
                int more = write_in_state<TO>(r.second, out + o + w, w2);
                if (more < 0) break;
                w += more;
            }
            if constexpr (writes_with_state<TO>()) ws = w2;
            o += static_cast<std::size_t>(w);
        }
        if constexpr (reads_with_state<FROM>()) rs = r2;
        i += r.length;
        if (c == LF) {
            ++run.lines;
            run.line_start = i;
        }
    }
    *read_state = rs;
    *write_state = ws;
    run.taken = i;
    run.written = o;
    return run;
}

using StatefulRunner = StatefulRun (*)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                       std::size_t room, LineRule lines, CodecState* read_state,
                                       CodecState* write_state);

// The loop of each direction that has no kernel (has_kernels), [from][to]; none for the others.
StatefulRunner stateful_runner(Encoding from, Encoding to);

// The writer of encoding E, and of any encoding chosen at run time.
template <Encoding E>
inline Written write_character(char32_t c, std::uint8_t* out) {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...) \
    if constexpr (E == ENCODING_##id) {                                                      \
        CodecState none;                                                                     \
        int w = call_write(write_##writer, c, out, none);                                    \
        return w < 0 ? 0 : static_cast<Written>(w);                                          \
    }
#include "codec/encodings.def"
#undef ENCODING
}
Written write_any(Encoding e, char32_t c, std::uint8_t* out);

// ---- The rule of a direction ----

enum RuleResult : std::uint8_t {
    RULE_DONE,         // `taken` bytes read, `written` bytes written
    RULE_NEEDS_INPUT,  // the character (or the line end) goes on past the bytes at hand
    RULE_NEEDS_ROOM,   // its bytes do not fit the room at hand
    RULE_OFFENCE,      // the character at in[0], `taken` bytes of it, is the offence
    RULE_END,          // the text ends here (the end mark of translated line ends)
};

struct RuleStep {
    RuleResult result;
    std::uint8_t taken;
    std::uint8_t written;
    Offence offence;      // RULE_OFFENCE
    char32_t code_point;  // RULE_OFFENCE with NO_FORM_IN_TARGET
    // RULE_DONE: the line ends read (a CR LF is one), for the lines of a reading whose bytes
    // 0x0A are not all line ends
    std::uint8_t line_ends = 0;
};

inline constexpr RuleStep rule_done(std::size_t taken, std::size_t written) {
    return {RULE_DONE, static_cast<std::uint8_t>(taken), static_cast<std::uint8_t>(written),
            WELL_FORMED, 0};
}
inline constexpr RuleStep rule_offence(Offence offence, std::size_t taken, char32_t c = 0) {
    return {RULE_OFFENCE, static_cast<std::uint8_t>(taken), 0, offence, c};
}
inline constexpr RuleStep rule_wait(RuleResult result) {
    return {result, 0, 0, WELL_FORMED, 0};
}

// The line rule on the bytes that are the same in every encoding: CR, LF and the end mark.
// With line ends to be written as CR LF, each LF is written so and a CR LF is an offence (it
// would give CR CR LF); with line ends read from CR LF, CR LF is read as LF and the text ends
// at the first 0x1A, which must be the last byte. `at_end`: no byte follows in[0..n).
inline RuleStep line_rule(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          std::size_t room, bool at_end, LineRule lines) {
    std::uint8_t b = in[0];
    if (b == LF) {  // with line ends to be written as CR LF
        if (room < 2) return rule_wait(RULE_NEEDS_ROOM);
        out[0] = CR;
        out[1] = LF;
        return rule_done(1, 2);
    }
    if (b == END_MARK && lines == LINES_TO_UNIX) {
        if (n >= 2) return rule_offence(DATA_AFTER_END_MARK, 2);
        return at_end ? RuleStep{RULE_END, 1, 0, WELL_FORMED, 0} : rule_wait(RULE_NEEDS_INPUT);
    }
    // A CR, with a rule on it.
    if (n < 2 && !at_end) return rule_wait(RULE_NEEDS_INPUT);
    bool before_lf = n >= 2 && in[1] == LF;
    if (before_lf && lines == LINES_TO_WINDOWS) return rule_offence(HAS_CR_LF, 2);
    if (room < 1) return rule_wait(RULE_NEEDS_ROOM);
    out[0] = before_lf ? LF : CR;
    return rule_done(before_lf ? 2 : 1, 1);
}

// Whether the line rule looks at byte b.
inline bool is_line_byte(std::uint8_t b, LineRule lines) {
    return (b == CR && lines != LINES_KEPT) || (b == END_MARK && lines == LINES_TO_UNIX);
}

// Whether a conversion's line rule writes byte b otherwise: with line ends to be written as
// CR LF, the rule of the pairs through Unicode writes each LF so itself, and reads CR and
// 0x1A as above.
inline bool is_rule_byte(std::uint8_t b, LineRule lines) {
    return is_line_byte(b, lines) || (b == LF && lines == LINES_TO_WINDOWS);
}

// The character at in[0] (n >= 1) read by `read` and written by `write` into out[0..room).
template <typename Read, typename Write>
inline RuleStep character_rule(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room, bool at_end, LineRule lines, Read read,
                               Write write) {
    if (is_rule_byte(in[0], lines)) return line_rule(in, n, out, room, at_end, lines);
    Reading r = read(in, n);
    if (r.result == READ_MORE) {
        return at_end ? rule_offence(CUT_OFF_AT_END, n) : rule_wait(RULE_NEEDS_INPUT);
    }
    if (r.result == READ_WRONG) return rule_offence(r.offence, r.length);
    std::uint8_t bytes[MAX_BYTES];
    std::uint8_t* to = room >= MAX_BYTES ? out : bytes;
    Written w = write(r.character, to);
    if (w == 0) return rule_offence(NO_FORM_IN_TARGET, r.length, r.character);
    if (to == bytes) {
        if (w > room) return rule_wait(RULE_NEEDS_ROOM);
        for (std::size_t k = 0; k < w; ++k) out[k] = bytes[k];
    }
    return rule_done(r.length, w);
}

// The character at in[0] (n >= 1) read as FROM and written as TO into out[0..room).
template <Encoding FROM, Encoding TO>
inline RuleStep table_character(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                std::size_t room, bool at_end, LineRule lines) {
    return character_rule(in, n, out, room, at_end, lines, read_character<FROM>,
                          write_character<TO>);
}

// The rule of any direction with the reader's and the writer's state, which it changes only when
// it is done (or at the end of the text): the character (or an escape sequence, a byte order
// mark) at in[0] read, the line rule on what it reads, and written. An ASCII-compatible reading
// has the line rule on its bytes, as `line_rule` has it; any other on its characters. At the
// end of the text (the end mark, RULE_END) the writer writes what it still holds.
RuleStep stateful_character(Encoding from, Encoding to, const std::uint8_t* in, std::size_t n,
                            std::uint8_t* out, std::size_t room, bool at_end, LineRule lines,
                            CodecState* read_state, CodecState* write_state);

// What the writer of `to` still holds at the end of the text, into out[0..room): the bytes
// written, or -1 when they do not fit or a held character has no form.
int finish_writing(Encoding to, std::uint8_t* out, std::size_t room, CodecState* write_state);

// The rule of any direction, chosen at run time: for the boundary path and the directions that
// have no bulk path of their own (an encoding into itself), where a character costs a call.
RuleStep any_character(Encoding from, Encoding to, const std::uint8_t* in, std::size_t n,
                       std::uint8_t* out, std::size_t room, bool at_end, LineRule lines);

}  // namespace unicode
