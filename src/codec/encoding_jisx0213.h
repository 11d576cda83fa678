// JIS X 0213, planes 1 and 2: EUC-JIS-2004 (plane 1 in pairs of 0xA1..0xFE, plane 2 after
// 0x8F, half-width katakana after 0x8E) and Shift_JIS-2004 (the cells by the standard's
// arithmetic, plane 2 with lead bytes 0xF0..0xFC). A few cells stand for two characters
// (か゚, U+304B U+309A): they are read as the pair and written from it, so the writer holds a
// character that may begin a pair until the next one comes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/tables.h"
#include "codec/unicode_rules.h"

namespace unicode {

// The reading of a JIS X 0213 cell (row and cell from 1), 0 for none.
inline Reading jis_x_0213_cell(int plane, int row, int cell, std::size_t length) {
    std::uint32_t e;
    if (plane == 1) {
        e = tables::JIS_X_0213_1[(row - 1) * 94 + (cell - 1)];
    } else {
        std::uint8_t place = tables::JIS_X_0213_2_ROWS[row - 1];
        e = place == tables::ROW_NONE ? 0 : tables::JIS_X_0213_2[place * 94 + (cell - 1)];
    }
    if (e == 0) return read_wrong(UNASSIGNED_CODE, length);
    if (e & tables::PAIR_ENTRY) {
        const tables::CharacterPair& pair = tables::JIS_X_0213_PAIRS[e & ~tables::PAIR_ENTRY];
        return read_done(length, pair.first, pair.second);
    }
    return read_done(length, e);
}

inline Reading read_eucjis2004(const std::uint8_t* in, std::size_t n) {
    std::uint8_t b = in[0];
    if (b < 0x80) return read_done(1, b);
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
        return jis_x_0213_cell(2, in[1] - 0xA0, in[2] - 0xA0, 3);
    }
    if (!is_euc_byte(b)) return read_wrong(NOT_A_FIRST_BYTE, 1);
    if (n < 2) return read_more();
    if (!is_euc_byte(in[1])) return read_wrong(BAD_SECOND_BYTE, 2);
    return jis_x_0213_cell(1, b - 0xA0, in[1] - 0xA0, 2);
}

inline Reading read_sjis2004(const std::uint8_t* in, std::size_t n) {
    std::uint8_t b = in[0];
    if (b < 0x80) return read_done(1, b);
    if (is_katakana(b)) return read_done(1, KATAKANA_BASE + b);
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (!lead) return read_wrong(NOT_A_FIRST_BYTE, 1);
    if (n < 2) return read_more();
    std::uint8_t t = in[1];
    if (!is_sjis_trail(t)) return read_wrong(BAD_SECOND_BYTE, 2);
    bool second = t >= 0x9F;  // the second row of the lead byte's two
    int cell = second ? t - 0x9E : t - 0x3F - (t >= 0x80 ? 1 : 0);
    if (b <= 0xEF) {
        int first = b <= 0x9F ? 2 * (b - 0x81) + 1 : 2 * (b - 0xE0) + 63;
        return jis_x_0213_cell(1, first + second, cell, 2);
    }
    // Plane 2: the rows 1, 8, 3, 4, 5, 12, 13, 14, 15 and 78 two to a lead byte 0xF0..0xF4,
    // then 79 to 94.
    static constexpr std::uint8_t ROWS[5][2] = {{1, 8}, {3, 4}, {5, 12}, {13, 14}, {15, 78}};
    int row = b <= 0xF4 ? ROWS[b - 0xF0][second] : 2 * (b - 0xF5) + 79 + second;
    return jis_x_0213_cell(2, row, cell, 2);
}

// The JIS X 0213 entry of a character (row and cell in JIS code, tables::PLANE_2 for plane 2),
// 0 for none.
inline std::uint16_t jis_x_0213_entry(char32_t c) {
    if (c >= tables::JIS_X_0213_WRITE_LIMIT) return 0;
    std::size_t block = tables::JIS_X_0213_WRITE_INDEX[c / tables::WRITE_BLOCK];
    return tables::JIS_X_0213_WRITE_BLOCKS[block * tables::WRITE_BLOCK + c % tables::WRITE_BLOCK];
}

// The code of the cell that stands for `first` and `second`, 0 for none.
inline std::uint16_t jis_x_0213_pair(char32_t first, char32_t second) {
    for (int k = 0; k < tables::JIS_X_0213_PAIR_COUNT; ++k) {
        const tables::CharacterPair& pair = tables::JIS_X_0213_PAIRS[k];
        if (pair.first == first && pair.second == second) return pair.code;
    }
    return 0;
}

inline int put_eucjis2004(std::uint16_t e, std::uint8_t* out) {
    e = static_cast<std::uint16_t>(e & ~tables::BEGINS_PAIR);
    int put = 0;
    if (e & tables::PLANE_2) out[put++] = 0x8F;
    out[put++] = static_cast<std::uint8_t>(((e >> 8) & 0x7F) | 0x80);
    out[put++] = static_cast<std::uint8_t>((e & 0xFF) | 0x80);
    return put;
}

inline int put_sjis2004(std::uint16_t e, std::uint8_t* out) {
    e = static_cast<std::uint16_t>(e & ~tables::BEGINS_PAIR);
    int row = ((e >> 8) & 0x7F) - 0x20;
    int cell = (e & 0xFF) - 0x20;
    int lead;
    bool odd;
    if ((e & tables::PLANE_2) == 0) {
        lead = row <= 62 ? (row + 0x101) / 2 : (row + 0x181) / 2;
        odd = row % 2 == 1;
    } else if (row >= 78 && row != 78) {
        lead = (row + 0x19B) / 2;
        odd = row % 2 == 1;
    } else {
        // Rows 1, 8, 3, 4, 5, 12, 13, 14, 15 and 78, two to a lead byte from 0xF0.
        static constexpr std::int8_t PLACE[95] = {
            -1, 0,  -1, 2,  3,  4,  -1, -1, 1,  -1, -1, -1, 5,  6,  7,  8,  -1, -1, -1,
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
            -1, -1, 9,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        int place = PLACE[row];
        if (place < 0) return -1;
        lead = 0xF0 + place / 2;
        odd = place % 2 == 0;
    }
    out[0] = static_cast<std::uint8_t>(lead);
    out[1] = static_cast<std::uint8_t>(odd ? cell + (cell <= 63 ? 0x3F : 0x40) : cell + 0x9E);
    return 2;
}

// The writer of both, with `put` the bytes of a cell: a character that may begin a pair is held
// until the next one says whether it does.
template <typename Put>
inline int write_jis_x_0213(char32_t c, std::uint8_t* out, CodecState& state, Put put, bool euc) {
    int written = 0;
    if (state.held != 0) {
        char32_t held = state.held;
        state.held = 0;
        if (c != END_OF_TEXT) {
            if (std::uint16_t pair = jis_x_0213_pair(held, c)) return put(pair, out);
        }
        std::uint16_t e = jis_x_0213_entry(held);
        if (e == 0) return -1;
        written = put(e, out);
    }
    if (c == END_OF_TEXT) return written;
    std::uint8_t* at = out + written;
    if (c < 0x80) {
        at[0] = static_cast<std::uint8_t>(c);
        return written + 1;
    }
    if (c >= 0xFF61 && c <= 0xFF9F) {
        if (euc) *at++ = 0x8E;
        *at = static_cast<std::uint8_t>(c - KATAKANA_BASE);
        return written + (euc ? 2 : 1);
    }
    std::uint16_t e = jis_x_0213_entry(c);
    if (e == 0) return -1;
    if (e & tables::BEGINS_PAIR) {
        state.held = c;
        return written;
    }
    int more = put(e, at);
    return more < 0 ? -1 : written + more;
}

inline int write_eucjis2004(char32_t c, std::uint8_t* out, CodecState& state) {
    return write_jis_x_0213(c, out, state, put_eucjis2004, true);
}
inline int write_sjis2004(char32_t c, std::uint8_t* out, CodecState& state) {
    return write_jis_x_0213(c, out, state, put_sjis2004, false);
}

}  // namespace unicode
