#include "codec/codec.h"

#include "stream/text_stream.h"

namespace {

// Closes both streams, source first; a failed close of the target is a failed write.
ConversionStatus finish(TextStream* source, TextStream* target, ConversionStatus status) {
    close_stream(source);
    if (close_stream(target) != 0 && status == STATUS_OK) return STATUS_WRITE;
    return status;
}

inline bool write_pair(TextStream* target, std::uint8_t f, std::uint8_t s) {
    return write_byte(target, f) == 0 && write_byte(target, s) == 0;
}

}  // namespace

ConversionStatus convert_to_euc(int translate_line_ends, const char* source_path,
                                const char* target_path) {
    TextStream* source = open_stream(source_path, translate_line_ends ? "rt" : "rb");
    if (source == nullptr) return STATUS_OPEN_SOURCE;
    TextStream* target = open_stream(target_path, "wb");
    if (target == nullptr) {
        close_stream(source);
        return STATUS_OPEN_TARGET;
    }
    ConversionStatus status = STATUS_OK;
    for (;;) {
        int b = read_byte(source);
        if (b == READ_END) break;
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
        std::uint8_t byte = static_cast<std::uint8_t>(b);
        if (is_ascii_byte(byte)) {
            // 0x00..0x7F: the same byte in both encodings.
            if (write_byte(target, byte) != 0) status = STATUS_WRITE;
        } else if (is_halfwidth_kana(byte)) {
            // 0xA0..0xDF: half-width katakana, behind SS2 in EUC-JP.
            if (!write_pair(target, SS2, byte)) status = STATUS_WRITE;
        } else if (is_sjis_lead(byte)) {
            // 0x81..0x9F, 0xE0..0xFC: a two-byte character; any second byte is taken.
            int second = read_byte(source);
            if (second < 0) {
                status = STATUS_READ;
                break;
            }
            std::uint8_t f = byte;
            std::uint8_t s = static_cast<std::uint8_t>(second);
            sjis_to_jis(f, s);
            toggle_high_bits(f, s);
            if (!write_pair(target, f, s)) status = STATUS_WRITE;
        }
        // 0x80, 0xFD, 0xFE, 0xFF mean nothing in Shift_JIS and are dropped.
        if (status != STATUS_OK) break;
    }
    return finish(source, target, status);
}

ConversionStatus convert_to_sjis(int translate_line_ends, const char* source_path,
                                 const char* target_path) {
    TextStream* source = open_stream(source_path, "rb");
    if (source == nullptr) return STATUS_OPEN_SOURCE;
    TextStream* target = open_stream(target_path, translate_line_ends ? "wt" : "wb");
    if (target == nullptr) {
        close_stream(source);
        return STATUS_OPEN_TARGET;
    }
    ConversionStatus status = STATUS_OK;
    for (;;) {
        int b = read_byte(source);
        if (b == READ_END) break;
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
        std::uint8_t byte = static_cast<std::uint8_t>(b);
        if (is_ascii_byte(byte)) {
            // 0x00..0x7F: the same byte in both encodings.
            if (write_byte(target, byte) != 0) status = STATUS_WRITE;
        } else if (is_ss2(byte)) {
            // 0x8E K: half-width katakana; K is written alone, whatever it is.
            int kana = read_byte(source);
            if (kana < 0) {
                status = STATUS_READ;
                break;
            }
            if (write_byte(target, static_cast<std::uint8_t>(kana)) != 0) status = STATUS_WRITE;
        } else {
            // 0x80..0xFF other than 0x8E: the first byte of a pair. 0x8F (JIS X 0212) is no
            // prefix here: it pairs with the byte after it like any other first byte.
            int second = read_byte(source);
            if (second < 0) {
                status = STATUS_READ;
                break;
            }
            std::uint8_t f = byte;
            std::uint8_t s = static_cast<std::uint8_t>(second);
            toggle_high_bits(f, s);
            jis_to_sjis(f, s);
            if (!write_pair(target, f, s)) status = STATUS_WRITE;
        }
        if (status != STATUS_OK) break;
    }
    return finish(source, target, status);
}
