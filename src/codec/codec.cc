#include "codec/codec.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "stream/text_stream.h"

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

// The number of bytes below 0x80 at the front of an 8-byte word, as it lies in memory.
inline std::size_t ascii_prefix(std::uint64_t high) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(high)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(high)) / 8;
    }
}

// Copies the run of bytes 0x00..0x7F at in[i] to out[o], eight at a time while eight bytes of
// input and of room are left; stops at the first byte of 0x80..0xFF or near the end. Each
// word is stored whole and only its ASCII front counts: the rest lies in the room beyond the
// bytes filled and is written over later.
inline void copy_ascii_run(const std::uint8_t* in, std::size_t n, std::size_t& i, std::uint8_t* out,
                           std::size_t room, std::size_t& o) {
    while (i + 8 <= n && o + 8 <= room) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        std::memcpy(out + o, &word, 8);
        std::uint64_t high = word & HIGH_BITS;
        if (high != 0) {
            std::size_t k = ascii_prefix(high);
            i += k;
            o += k;
            return;
        }
        i += 8;
        o += 8;
    }
    while (i < n && o < room && in[i] < 0x80) out[o++] = in[i++];
}

// The bulk path: converts, from the bytes that `source` holds already read and into the room
// that `target` has before its next hand-over, every character that lies whole in the one and
// whose bytes fit whole in the other, exactly as the per-byte loop would; what does not fit is
// left to that loop. No platform call happens here.
template <typename Block>
void convert_buffered(TextStream* source, TextStream* target, Block block) {
    const std::uint8_t* in;
    std::uint8_t* out;
    std::size_t n = buffered_input(source, &in);
    if (n == 0) return;
    std::size_t room = output_room(target, &out);
    if (room == 0) return;
    std::size_t i = 0;
    std::size_t o = 0;
    block(in, n, i, out, room, o);
    take_input(source, i);
    fill_output(target, o);
}

// EUC-JP to Shift_JIS over one buffered block.
void euc_to_sjis_block(const std::uint8_t* in, std::size_t n, std::size_t& i, std::uint8_t* out,
                       std::size_t room, std::size_t& o) {
    for (;;) {
        // 0x00..0x7F: the same byte in both encodings.
        copy_ascii_run(in, n, i, out, room, o);
        if (i + 1 >= n || o + 2 > room || in[i] < 0x80) {
            // The end of the input or of the room; a last 0x8E K still fits in one byte.
            if (i + 1 < n && o < room && in[i] == SS2) {
                out[o++] = in[i + 1];
                i += 2;
                continue;
            }
            return;
        }
        // A run of characters of 0x80..0xFF, each whole in the input with room for two bytes.
        do {
            std::uint8_t f = in[i];
            std::uint8_t s = in[i + 1];
            i += 2;
            if (is_ss2(f)) {
                // 0x8E K: half-width katakana; K is written alone, whatever it is.
                out[o++] = s;
                continue;
            }
            // 0x80..0xFF other than 0x8E, then any byte: EUC-JP 0xA1..0xFE pairs become JIS
            // 0x21..0x7E, then Shift_JIS 0x81..0x9F / 0xE0..0xEF with 0x40..0xFC.
            toggle_high_bits(f, s);
            jis_to_sjis(f, s);
            out[o] = f;
            out[o + 1] = s;
            o += 2;
        } while (i + 1 < n && o + 2 <= room && in[i] >= 0x80);
    }
}

// Shift_JIS to EUC-JP over one buffered block.
void sjis_to_euc_block(const std::uint8_t* in, std::size_t n, std::size_t& i, std::uint8_t* out,
                       std::size_t room, std::size_t& o) {
    for (;;) {
        // 0x00..0x7F: the same byte in both encodings.
        copy_ascii_run(in, n, i, out, room, o);
        if (i >= n || in[i] < 0x80) return;
        // A run of bytes of 0x80..0xFF, each character whole in the input and fitting the room.
        do {
            std::uint8_t b = in[i];
            if (is_halfwidth_kana(b)) {
                // 0xA0..0xDF: half-width katakana, behind SS2 in EUC-JP.
                if (o + 2 > room) return;
                out[o] = SS2;
                out[o + 1] = b;
                o += 2;
                i += 1;
            } else if (is_sjis_lead(b)) {
                // 0x81..0x9F, 0xE0..0xFC with any second byte: JIS, then EUC-JP 0xA1..0xFE.
                if (i + 1 >= n || o + 2 > room) return;
                std::uint8_t f = b;
                std::uint8_t s = in[i + 1];
                sjis_to_jis(f, s);
                toggle_high_bits(f, s);
                out[o] = f;
                out[o + 1] = s;
                o += 2;
                i += 2;
            } else {
                // 0x80, 0xFD, 0xFE, 0xFF mean nothing in Shift_JIS and are dropped.
                i += 1;
            }
        } while (i < n && in[i] >= 0x80);
    }
}

// Closes both streams, source first; a failed close of the target is a failed write.
ConversionStatus finish(TextStream* source, TextStream* target, ConversionStatus status) {
    close_stream(source);
    if (close_stream(target) != 0 && status == STATUS_OK) return STATUS_WRITE;
    return status;
}

inline bool write_pair(TextStream* target, std::uint8_t f, std::uint8_t s) {
    return write_byte(target, f) == 0 && write_byte(target, s) == 0;
}

// Shift_JIS to EUC-JP, one character from its first byte; the per-byte form of the block.
ConversionStatus sjis_to_euc_step(TextStream* source, TextStream* target, std::uint8_t byte) {
    if (is_ascii_byte(byte)) {
        // 0x00..0x7F: the same byte in both encodings.
        return write_byte(target, byte) == 0 ? STATUS_OK : STATUS_WRITE;
    }
    if (is_halfwidth_kana(byte)) {
        // 0xA0..0xDF: half-width katakana, behind SS2 in EUC-JP.
        return write_pair(target, SS2, byte) ? STATUS_OK : STATUS_WRITE;
    }
    if (is_sjis_lead(byte)) {
        // 0x81..0x9F, 0xE0..0xFC: a two-byte character; any second byte is taken.
        int second = read_byte(source);
        if (second < 0) return STATUS_READ;
        std::uint8_t f = byte;
        std::uint8_t s = static_cast<std::uint8_t>(second);
        sjis_to_jis(f, s);
        toggle_high_bits(f, s);
        return write_pair(target, f, s) ? STATUS_OK : STATUS_WRITE;
    }
    // 0x80, 0xFD, 0xFE, 0xFF mean nothing in Shift_JIS and are dropped.
    return STATUS_OK;
}

// EUC-JP to Shift_JIS, one character from its first byte; the per-byte form of the block.
ConversionStatus euc_to_sjis_step(TextStream* source, TextStream* target, std::uint8_t byte) {
    if (is_ascii_byte(byte)) {
        // 0x00..0x7F: the same byte in both encodings.
        return write_byte(target, byte) == 0 ? STATUS_OK : STATUS_WRITE;
    }
    if (is_ss2(byte)) {
        // 0x8E K: half-width katakana; K is written alone, whatever it is.
        int kana = read_byte(source);
        if (kana < 0) return STATUS_READ;
        return write_byte(target, static_cast<std::uint8_t>(kana)) == 0 ? STATUS_OK : STATUS_WRITE;
    }
    // 0x80..0xFF other than 0x8E: the first byte of a pair. 0x8F (JIS X 0212) is no prefix
    // here: it pairs with the byte after it like any other first byte.
    int second = read_byte(source);
    if (second < 0) return STATUS_READ;
    std::uint8_t f = byte;
    std::uint8_t s = static_cast<std::uint8_t>(second);
    toggle_high_bits(f, s);
    jis_to_sjis(f, s);
    return write_pair(target, f, s) ? STATUS_OK : STATUS_WRITE;
}

// Opens the source and then the target, converts until the source ends or a step fails, and
// closes both. Whole characters go straight between the buffers; the one character that
// crosses the end of a chunk or of the room goes through the per-byte calls of `step`.
template <typename Block, typename Step>
ConversionStatus convert_file(const char* source_path, const char* source_mode,
                              const char* target_path, const char* target_mode,
                              ConversionFiles files, Block block, Step step) {
    TextStream* source = open_stream(source_path, source_mode, files.source);
    if (source == nullptr) return STATUS_OPEN_SOURCE;
    TextStream* target = open_stream(target_path, target_mode, files.target);
    if (target == nullptr) {
        close_stream(source);
        return STATUS_OPEN_TARGET;
    }
    ConversionStatus status = STATUS_OK;
    for (;;) {
        convert_buffered(source, target, block);
        int b = read_byte(source);
        if (b == READ_END) break;
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
        status = step(source, target, static_cast<std::uint8_t>(b));
        if (status != STATUS_OK) break;
    }
    return finish(source, target, status);
}

}  // namespace

ConversionStatus convert_to_euc_checked(int translate_line_ends, const char* source_path,
                                        const char* target_path, ConversionFiles files) {
    return convert_file(source_path, translate_line_ends ? "rt" : "rb", target_path, "wb", files,
                        sjis_to_euc_block, sjis_to_euc_step);
}

ConversionStatus convert_to_sjis_checked(int translate_line_ends, const char* source_path,
                                         const char* target_path, ConversionFiles files) {
    return convert_file(source_path, "rb", target_path, translate_line_ends ? "wt" : "wb", files,
                        euc_to_sjis_block, euc_to_sjis_step);
}

ConversionStatus convert_to_euc(int translate_line_ends, const char* source_path,
                                const char* target_path) {
    return convert_to_euc_checked(translate_line_ends, source_path, target_path, {});
}

ConversionStatus convert_to_sjis(int translate_line_ends, const char* source_path,
                                 const char* target_path) {
    return convert_to_sjis_checked(translate_line_ends, source_path, target_path, {});
}
