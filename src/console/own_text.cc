/*
 * Converts Shift_JIS text one character at a time and writes the result to a stream as UTF-8 or
 * EUC-JP. ASCII and half-width katakana are worked out from the byte alone; a two-byte character
 * is computed for EUC-JP but looked up in a table for UTF-8. The writer runs the converter over
 * the whole text twice, first to check it and then to fill a block that it writes out.
 */
#include "console/own_text.h"

#include <cstdint>

#include "codec/codec.h"
#include "console/own_text_table.h"

namespace {

// A binary search over the half-open range [low, high), so the table must stay in ascending order
// of `sjis`; a code out of order could be missed.
const OwnCharacter* find_character(unsigned code) {
    std::size_t low = 0;
    std::size_t high = sizeof OWN_CHARACTERS / sizeof OWN_CHARACTERS[0];
    while (low < high) {
        std::size_t middle = low + (high - low) / 2;
        if (OWN_CHARACTERS[middle].sjis == code) return &OWN_CHARACTERS[middle];
        if (OWN_CHARACTERS[middle].sjis < code) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

// A code point of the Basic Multilingual Plane (beyond ASCII) in UTF-8: two or three bytes.
int put_utf_8(unsigned code, unsigned char* out) {
    if (code < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 2;
    }
    // For example, 0x30A2 gives E3 82 A2.
    out[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 3;
}

}  // namespace

int convert_own_character(const unsigned char* text, std::size_t length, OwnTextEncoding to,
                          unsigned char out[MAX_OWN_CHARACTER_BYTES], std::size_t* taken) {
    unsigned char first = text[0];
    if (first <= 0x7F) {
        out[0] = first;
        *taken = 1;
        return 1;
    }
    if (first >= 0xA1 && first <= 0xDF) {
        // half-width katakana: SS2 and the byte in EUC-JP, U+FF61.. in Unicode
        *taken = 1;
        if (to == OWN_TEXT_EUC_JP) {
            out[0] = SS2;
            out[1] = first;
            return 2;
        }
        // For example, 0xB1 becomes U+FF71, written as EF BD B1.
        return put_utf_8(0xFF61 + (first - 0xA1), out);
    }
    // JIS X 0208 only: its 94 rows lead with 0x81..0x9F and 0xE0..0xEF.
    bool row_lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xEF);
    if (!row_lead || length < 2) return -1;
    unsigned char second = text[1];
    if (second < 0x40 || second == 0x7F || second > 0xFC) return -1;
    *taken = 2;
    if (to == OWN_TEXT_EUC_JP) {
        std::uint8_t f = first;
        std::uint8_t s = second;
        sjis_to_jis(f, s);
        toggle_high_bits(f, s);
        out[0] = f;
        out[1] = s;
        return 2;
    }
    // The key is the lead byte above the second: 0x83 0x41 looks up 0x8341.
    const OwnCharacter* character = find_character(first * 256u + second);
    if (character == nullptr) return -1;
    return put_utf_8(character->unicode, out);
}

OwnTextResult write_converted_text(const char* text, std::size_t length, OwnTextEncoding to,
                                   std::FILE* stream) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    unsigned char block[4096];
    std::size_t taken = 0;
    // A first pass writes nothing, so that a text that cannot be converted goes out whole as
    // its bytes rather than half converted.
    for (std::size_t at = 0; at < length; at += taken) {
        // Each result overwrites the last at the start of `block`; only `taken` matters here.
        if (convert_own_character(in + at, length - at, to, block, &taken) < 0) {
            return OWN_TEXT_NOT_CONVERTED;
        }
    }
    std::size_t filled = 0;
    for (std::size_t at = 0; at < length; at += taken) {
        // Flushing once fewer than three bytes are free keeps the next character inside the block.
        // At most three bytes come from one, so 1024 bytes need 3072 and never flush here.
        if (sizeof block - filled < MAX_OWN_CHARACTER_BYTES) {
            if (std::fwrite(block, 1, filled, stream) != filled) return OWN_TEXT_FAILED;
            filled = 0;
        }
        // The first pass accepted these same characters, so -1 cannot reach this cast and wrap
        // `filled`.
        filled += static_cast<std::size_t>(
            convert_own_character(in + at, length - at, to, block + filled, &taken));
    }
    // An empty text makes no write and still counts as written.
    if (filled > 0 && std::fwrite(block, 1, filled, stream) != filled) return OWN_TEXT_FAILED;
    return OWN_TEXT_WRITTEN;
}
