// eucJP-ms: EUC-JP with the NEC and IBM extensions of code page 932 and the user-defined areas
// (rows 0xF5..0xFE of both planes), as the C library maps it: the six cells and the seventh
// are read as Microsoft's forms and written from both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/tables.h"
#include "codec/unicode_rules.h"

namespace unicode {

inline Reading read_eucjpms(const std::uint8_t* in, std::size_t n) {
    std::uint8_t b = in[0];
    if (b < 0x80) return read_done(1, b);
    if (b == 0x8E) {
        if (n < 2) return read_more();
        if (!is_katakana(in[1])) return read_wrong(BAD_SECOND_BYTE, 2);
        return read_done(2, KATAKANA_BASE + in[1]);
    }
    char32_t c;
    std::size_t length;
    if (b == 0x8F) {
        if (n < 2) return read_more();
        if (!is_euc_byte(in[1])) return read_wrong(BAD_SECOND_BYTE, 2);
        if (n < 3) return read_more();
        if (!is_euc_byte(in[2])) return read_wrong(BAD_SECOND_BYTE, 3);
        std::uint8_t place = tables::EUC_JP_MS_2_ROWS[in[1] - 0xA1];
        c = place == tables::ROW_NONE ? 0 : tables::EUC_JP_MS_2[place * 94 + (in[2] - 0xA1)];
        length = 3;
    } else {
        if (!is_euc_byte(b)) return read_wrong(NOT_A_FIRST_BYTE, 1);
        if (n < 2) return read_more();
        if (!is_euc_byte(in[1])) return read_wrong(BAD_SECOND_BYTE, 2);
        c = tables::EUC_JP_MS_1[(b - 0xA1) * 94 + (in[1] - 0xA1)];
        length = 2;
    }
    if (c == 0) return read_wrong(UNASSIGNED_CODE, length);
    return read_done(length, c);
}

inline Written write_eucjpms(char32_t c, std::uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c >= 0xFF61 && c <= 0xFF9F) {
        out[0] = 0x8E;
        out[1] = static_cast<std::uint8_t>(c - KATAKANA_BASE);
        return 2;
    }
    if (c > 0xFFFF) return 0;
    std::size_t block = tables::EUC_JP_MS_WRITE_INDEX[c / tables::WRITE_BLOCK];
    std::uint16_t e =
        tables::EUC_JP_MS_WRITE_BLOCKS[block * tables::WRITE_BLOCK + c % tables::WRITE_BLOCK];
    if (e == 0) return 0;
    Written put = 0;
    if (e & tables::PLANE_2) out[put++] = 0x8F;
    out[put++] = static_cast<std::uint8_t>(((e >> 8) & 0x7F) | 0x80);
    out[put++] = static_cast<std::uint8_t>((e & 0xFF) | 0x80);
    return put;
}

}  // namespace unicode
