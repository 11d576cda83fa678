// The line rule on bytes: CR LF read as LF (and the text ended at its first 0x1A), LF written as
// CR LF. The one place where it is done on bytes, a block at a time: the streams' text modes
// use it, and so do the conversions whose line rule stands on the source's bytes or on the
// target's. It knows nothing of characters.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace line_ends {

inline constexpr unsigned char CR = 0x0D;
inline constexpr unsigned char LF = 0x0A;
inline constexpr unsigned char END_MARK = 0x1A;

// The index of the first 0x1A in in[0..n), or n when there is none.
inline std::size_t find_mark(const unsigned char* in, std::size_t n) {
    const void* mark = std::memchr(in, END_MARK, n);
    return mark != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - in)
                           : n;
}

// The index of the first CR in in[0..n), or n when there is none.
inline std::size_t find_cr(const unsigned char* in, std::size_t n) {
    const void* cr = std::memchr(in, CR, n);
    return cr != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - in) : n;
}

struct Moved {
    std::size_t taken;
    std::size_t written;
};

// in[0..n) copied into `out` with every CR LF as one LF and every other byte as it is (so CR CR
// LF gives CR LF), from CR to CR by memchr, the runs between them moved as a whole. `out` may be
// `in` itself or lie before it. A CR that is the last byte is not taken: the byte after it,
// which the caller has, decides.
inline Moved fold_cr_lf(const unsigned char* in, std::size_t n, unsigned char* out) {
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < n) {
        std::size_t run_end = i + find_cr(in + i, n - i);
        if (out + o != in + i) std::memmove(out + o, in + i, run_end - i);
        o += run_end - i;
        i = run_end;
        if (i == n || i + 1 == n) break;
        if (in[i + 1] == LF) {
            out[o++] = LF;
            i += 2;
        } else {
            out[o++] = CR;
            i += 1;
        }
    }
    return {i, o};
}

// 0x80 in each byte of `word` that is LF, 0 in every other: exact, with no carry from one byte
// into the next.
inline std::uint64_t lf_bytes(std::uint64_t word) {
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t x = word ^ (0x0101010101010101u * LF);
    return ~(((x & LOW7) + LOW7) | x | LOW7);
}

// The front of in[0..n) written into out[0..room) with each LF as CR LF, as far as it fits. Eight
// bytes at a time where the bytes of a word lie in memory from its low end up: each run between
// two LFs of a word is copied as eight bytes, of which the ones past the LF are written over next
// (a line of text is some tens of bytes, too short for memchr's start-up to pay). The last bytes,
// and the last of the room, one by one.
inline Moved expand_lf(const unsigned char* in, std::size_t n, unsigned char* out,
                       std::size_t room) {
    std::size_t i = 0;
    std::size_t o = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // A word of eight LFs takes sixteen bytes, and its copies reach eight bytes further.
        constexpr std::size_t WORST = 32;
        for (; i + 16 <= n && room - o >= WORST; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, in + i, 8);
            std::uint64_t lfs = lf_bytes(word);
            std::size_t start = 0;
            while (lfs != 0) {
                std::size_t at = static_cast<std::size_t>(std::countr_zero(lfs)) >> 3;
                std::memcpy(out + o, in + i + start, 8);
                o += at - start;
                out[o++] = CR;
                out[o++] = LF;
                start = at + 1;
                lfs &= lfs - 1;
            }
            std::memcpy(out + o, in + i + start, 8);
            o += 8 - start;
        }
    }
    for (; i < n; ++i) {
        if (room - o < (in[i] == LF ? 2u : 1u)) break;
        if (in[i] == LF) out[o++] = CR;
        out[o++] = in[i];
    }
    return {i, o};
}

}  // namespace line_ends
