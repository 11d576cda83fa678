// ISO-2022-JP (RFC 1468): ASCII (ESC ( B), JIS X 0201 Roman (ESC ( J), JIS X 0208 (ESC $ @,
// ESC $ B), each in force until the next escape sequence. Reading also takes the half-width
// katakana (ESC ( I) and JIS X 0212 (ESC $ ( D) that the extended variants write; the control
// bytes (below 0x21) are themselves whatever set is in force, as other readers take them.
// Writing follows RFC 1468: JIS X 0208 after ESC $ B, the yen sign and the overline of JIS X
// 0201 Roman after ESC ( J, and back to ASCII before any ASCII character (so before each line
// end) and at the end of the text; half-width katakana and JIS X 0212 have no form in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/tables.h"
#include "codec/unicode_rules.h"

namespace unicode {

enum Iso2022Set : std::uint8_t {
    SET_ASCII = 0,
    SET_ROMAN = 1,
    SET_JIS_X_0208 = 2,
    SET_KATAKANA = 3,
    SET_JIS_X_0212 = 4,
};

inline constexpr std::uint8_t ESC = 0x1B;

// The set that the escape sequence at in[0] (ESC) names, with its length; or more bytes
// needed (length 0), or none (set 0xFF).
struct Escape {
    std::uint8_t set;
    std::uint8_t length;
};

inline Escape iso2022_escape(const std::uint8_t* in, std::size_t n) {
    constexpr Escape MORE = {0, 0};
    constexpr Escape NONE = {0xFF, 2};
    if (n < 2) return MORE;
    if (in[1] == '(') {
        if (n < 3) return MORE;
        if (in[2] == 'B') return {SET_ASCII, 3};
        if (in[2] == 'J') return {SET_ROMAN, 3};
        if (in[2] == 'I') return {SET_KATAKANA, 3};
        return NONE;
    }
    if (in[1] == '$') {
        if (n < 3) return MORE;
        if (in[2] == '@' || in[2] == 'B') return {SET_JIS_X_0208, 3};
        if (in[2] == '(') {
            if (n < 4) return MORE;
            if (in[3] == 'D') return {SET_JIS_X_0212, 4};
            if (in[3] == 'B' || in[3] == '@') return {SET_JIS_X_0208, 4};
        }
        return NONE;
    }
    return NONE;
}

inline Reading read_iso2022jp(const std::uint8_t* in, std::size_t n, CodecState& state) {
    std::uint8_t b = in[0];
    if (b == ESC) {
        Escape e = iso2022_escape(in, n);
        if (e.length == 0) return read_more();
        if (e.set == 0xFF) return read_wrong(BAD_SECOND_BYTE, 2);
        state.set = e.set;
        return read_done(e.length, NO_CHARACTER);
    }
    if (b >= 0x80) return read_wrong(NOT_A_FIRST_BYTE, 1);
    if (b < 0x21 || state.set == SET_ASCII) return read_done(1, b);
    switch (state.set) {
        case SET_ROMAN:
            return read_done(1, b == 0x5C ? 0x00A5 : b == 0x7E ? 0x203E : b);
        case SET_KATAKANA:
            if (b > 0x5F) return read_wrong(NOT_A_FIRST_BYTE, 1);
            return read_done(1, 0xFF61 + (b - 0x21));
        default:
            break;
    }
    // Two bytes of 0x21..0x7E.
    if (b == 0x7F) return read_wrong(NOT_A_FIRST_BYTE, 1);
    if (n < 2) return read_more();
    std::uint8_t s = in[1];
    if (s < 0x21 || s > 0x7E) return read_wrong(BAD_SECOND_BYTE, 2);
    char32_t c;
    if (state.set == SET_JIS_X_0208) {
        c = tables::JIS_X_0208[(b - 0x21) * 94 + (s - 0x21)];
    } else {
        std::uint8_t row = tables::JIS_X_0212_ROWS[b - 0x21];
        c = row == tables::ROW_NONE ? 0 : tables::JIS_X_0212[row * 94 + (s - 0x21)];
    }
    if (c == 0) return read_wrong(UNASSIGNED_CODE, 2);
    return read_done(2, c);
}

inline int iso2022_switch(std::uint8_t set, std::uint8_t* out, CodecState& state) {
    if (state.set == set) return 0;
    state.set = set;
    out[0] = ESC;
    out[1] = set == SET_JIS_X_0208 ? '$' : '(';
    out[2] = set == SET_JIS_X_0208 ? 'B' : set == SET_ROMAN ? 'J' : 'B';
    return 3;
}

inline int write_iso2022jp(char32_t c, std::uint8_t* out, CodecState& state) {
    if (c == END_OF_TEXT) return iso2022_switch(SET_ASCII, out, state);
    if (c < 0x80) {
        int put = iso2022_switch(SET_ASCII, out, state);
        out[put] = static_cast<std::uint8_t>(c);
        return put + 1;
    }
    if (c == 0x00A5 || c == 0x203E) {
        int put = iso2022_switch(SET_ROMAN, out, state);
        out[put] = c == 0x00A5 ? 0x5C : 0x7E;
        return put + 1;
    }
    std::uint16_t e = write_entry(c);
    if (!is_jis_x_0208_entry(e)) return -1;
    std::uint8_t f = static_cast<std::uint8_t>(e >> 8);
    std::uint8_t s = static_cast<std::uint8_t>(e & 0xFF);
    sjis_to_jis(f, s);  // the cell from its Shift_JIS code
    int put = iso2022_switch(SET_JIS_X_0208, out, state);
    out[put] = f;
    out[put + 1] = s;
    return put + 2;
}

}  // namespace unicode
