// The data of the judgement of an encoding (codec/judgement.h): costs in 1/16 bit, -log2 of
// how likely each character is in the text of its reading's language. Generated from the
// checked-in sources by scripts/make-recognition (src/codec/judgement_model.cc).
#pragma once

#include <cstdint>

namespace judgement_model {

inline constexpr std::uint16_t INVALID = 0xFFFF;  // a code that the encoding does not assign
inline constexpr int COST_PER_BIT = 16;

// The Japanese characters, one index space for EUC-JP and the Shift_JIS family: half-width
// katakana by their byte 0xA0..0xDF; JIS X 0208 by row and cell, rows 1 to 120 as the Shift_JIS
// arithmetic gives them (rows 95 to 120 are CP932's user-defined area and IBM extensions);
// JIS X 0212 by row and cell.
inline constexpr int JA_HALFWIDTH = 0;
inline constexpr int JA_0208 = 64;
inline constexpr int JA_0212 = 64 + 120 * 94;
inline constexpr int JA_SIZE = JA_0212 + 94 * 94;
// Which encodings assign each index.
inline constexpr std::uint8_t FLAG_EUC_JP = 1, FLAG_SHIFT_JIS = 2, FLAG_CP932 = 4,
                              FLAG_USER_DEFINED = 8;

extern const std::uint8_t JA_FLAGS[JA_SIZE];
extern const std::uint16_t JA_COST[JA_SIZE];
// A half-width katakana right after another (JA_COST prices the first of a run).
extern const std::uint16_t HALFWIDTH_IN_RUN[64];
// What an ASCII byte alone costs in the language: a two-byte character that takes it as its
// second byte gives that back, since the other readings read it as ASCII for nothing.
extern const std::uint16_t JA_ASCII_COST[128];
extern const std::uint16_t KO_COST[94 * 94];     // EUC-KR: lead and trail 0xA1..0xFE
extern const std::uint16_t GBK_COST[126 * 190];  // lead 0x81..0xFE, trail 0x40..0xFE but 0x7F
extern const std::uint16_t GBK_ASCII_COST[128];
extern const std::uint16_t BIG5_COST[89 * 157];  // lead 0xA1..0xF9, trail 0x40..0x7E, 0xA1..0xFE
extern const std::uint16_t BIG5_ASCII_COST[128];
extern const std::uint16_t LATIN_COST[128];  // CP1252 bytes 0x80..0xFF

// UTF-8 prices a character by its block of Unicode.
struct UnicodeBlock {
    char32_t first;
    char32_t last;
    std::uint16_t cost;
};
extern const UnicodeBlock BLOCKS[23];

// What a run of a reading's characters costs at its ends, by reading (codec/judgement.h's
// order): after anything but an ASCII letter, after a letter, before anything but a letter
// (the end included), before a letter.
extern const std::uint16_t EDGES[7][4];

// How far a wrong reading ever led the right one on the texts counted: LEAD[x][y] is the
// largest (cost of y - cost of x) over the texts in y's encoding; a reading x wins over y only
// when it leads it by more. Texts on which x never read well-formed give 0.
extern const std::int32_t LEAD[7][7];

// The lead of x over y after which the judgement settles on x and no longer prices the rest
// of a file whole (codec/judgement.h): LEAD[x][y] and LEAD[y][x] together, so that a line on
// which y leads as far as it ever led over x's text still leaves x clearly ahead.
extern const std::int32_t SETTLE[7][7];

}  // namespace judgement_model
