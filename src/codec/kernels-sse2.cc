// The kernels of x86-64, where every processor has SSE2: 16 bytes at a time, without a branch
// on the bytes. The arithmetic pair's byte arithmetic converts ASCII and JIS X 0208 pairs at once;
// its EUC-JP check proves 64 bytes at a time; every direction through Unicode copies ASCII 16 bytes
// at a time. The blocks lie one after the other; a pair that the end of a block cuts in two is
// finished in the next, which carries one bit for it. A run ends before its first character
// that is anything else, which goes to the character rule, or when fewer than 16 bytes of
// input or of room are left.
#include <emmintrin.h>

#include <bit>

#include "codec/kernels-x86.h"
#include "codec/kernels.h"
#include "codec/table_block.h"

namespace {

constexpr std::size_t BLOCK = 16;
constexpr std::uint32_t EVEN = 0x5555;
constexpr std::uint32_t ODD = 0xAAAA;
constexpr std::uint32_t ALL = 0xFFFF;
constexpr std::uint32_t LAST = 0x8000;

inline __m128i bytes(int value) {
    return _mm_set1_epi8(static_cast<char>(value));
}

inline __m128i load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline std::uint32_t bits_of(__m128i mask) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(mask));
}

// Bit p set: byte p of the block is the first byte of a pair. `leads` has bit p set when byte
// p would begin a pair if a character began there; `carry` is 1 when byte 0 is the second
// byte of a pair begun in the block before. Any byte after a byte that begins no pair (a
// one-byte character, or the second byte of a pair) is a character start, and so is byte 0
// unless carried; so each run of lead bytes begins on a start, and every other byte of it is
// one. Both carries are worked out at once, so that only a choice waits for the block before.
inline std::uint32_t pair_starts(std::uint32_t leads, std::uint32_t carry) {
    auto starts = [](std::uint32_t l) {
        std::uint32_t run_starts = l & ~(l << 1);
        // Adding the first bit of a run carries through the run and clears it: this clears
        // the runs that begin at an even position.
        std::uint32_t even_runs = l & ~(l + (run_starts & EVEN));
        return (even_runs & EVEN) | (l & ~even_runs & ODD);
    };
    std::uint32_t uncarried = starts(leads);
    std::uint32_t carried = starts(leads & ~1U);
    return carry != 0 ? carried : uncarried;
}

// Byte p all ones where bit p of `bits` is set.
inline __m128i byte_mask(std::uint32_t bits) {
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(bits));
    v = _mm_unpacklo_epi8(v, v);
    v = _mm_unpacklo_epi16(v, v);
    v = _mm_unpacklo_epi32(v, v);  // bits 0..7 in bytes 0..7, bits 8..15 in bytes 8..15
    const __m128i select = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    return _mm_cmpeq_epi8(_mm_and_si128(v, select), select);
}

// The converted first bytes where `firsts` is set, the converted second bytes after them (at
// byte 0 too when carried), every other byte as it is.
inline __m128i merge(__m128i v, std::uint32_t firsts, std::uint32_t carry, __m128i first,
                     __m128i second) {
    __m128i first_mask = byte_mask(firsts);
    __m128i second_mask = _mm_or_si128(_mm_slli_si128(first_mask, 1),
                                       _mm_cvtsi32_si128(static_cast<int>((0U - carry) & 0xFF)));
    __m128i pairs =
        _mm_or_si128(_mm_and_si128(first_mask, first), _mm_and_si128(second_mask, second));
    return _mm_or_si128(pairs, _mm_andnot_si128(_mm_or_si128(first_mask, second_mask), v));
}

inline void store(std::uint8_t* at, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

// EUC-JP to Shift_JIS: 0x00..0x7F as they are, 0xA1..0xFE 0xA1..0xFE by the arithmetic.
// Each block is written whole where it lies; only the count given back says what is done.
inline std::size_t euc_to_sjis_runs(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                    std::size_t room) {
    std::size_t i = 0;
    std::uint32_t carry = 0;
    __m128i before = _mm_setzero_si128();
    while (i + BLOCK <= n && i + BLOCK <= room) {
        __m128i v = load(in + i);
        // Every byte of 0x80..0xFF begins a pair, 0x8E included.
        std::uint32_t firsts = pair_starts(bits_of(v), carry);
        // 0xA1..0xFE: as signed bytes, -95..-2.
        std::uint32_t jis =
            bits_of(_mm_and_si128(_mm_cmpgt_epi8(v, bytes(0xA0)), _mm_cmpgt_epi8(bytes(0xFF), v)));
        // A pair whose bytes are not both 0xA1..0xFE; the second byte of the last pair is
        // in the next block, which looks at it.
        std::uint32_t cut = firsts & (~jis | ((~jis >> 1) & ~LAST)) & ALL;
        std::uint32_t carried_cut = carry & ~jis;

        // First byte: ((E - 0xA1) >> 1) + 0x81 -> 0x81..0xAF, then 0xA0..0xAF + 0x40 ->
        // 0xE0..0xEF. The shift of 16-bit lanes brings a neighbour's bit 0 into bit 7.
        __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_sub_epi8(v, bytes(0xA1)), 1), bytes(0x7F));
        __m128i first = _mm_add_epi8(half, bytes(0x81));
        first = _mm_add_epi8(first, _mm_and_si128(_mm_cmpgt_epi8(first, bytes(0x9F)), bytes(0x40)));
        // Second byte: T + 0x9F after an odd E (0xA1..0xFE -> 0x40..0x9D), T - 3 after an
        // even one (-> 0x9E..0xFB), then 1 more from 0x7F on, which Shift_JIS skips.
        __m128i prior = _mm_or_si128(_mm_slli_si128(v, 1), _mm_srli_si128(before, 15));
        __m128i odd = _mm_cmpeq_epi8(_mm_and_si128(prior, bytes(1)), bytes(1));
        __m128i second =
            _mm_add_epi8(v, _mm_xor_si128(bytes(0xFD), _mm_and_si128(odd, bytes(0x9F ^ 0xFD))));
        second = _mm_sub_epi8(second, _mm_cmpeq_epi8(_mm_max_epu8(second, bytes(0x7F)), second));

        store(out + i, merge(v, firsts, carry, first, second));
        if (carried_cut != 0) return i - 1;
        if (cut != 0) return i + static_cast<std::size_t>(std::countr_zero(cut));
        carry = firsts >> 15;
        before = v;
        i += BLOCK;
    }
    return i - carry;
}

// Shift_JIS to EUC-JP: 0x00..0x7F as they are, 0x81..0x9F 0xE0..0xEF with 0x40..0x7E
// 0x80..0xFC by the arithmetic. A first byte depends on the byte after it, so each block
// needs the byte after its end as well.
inline std::size_t sjis_to_euc_runs(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                    std::size_t room) {
    std::size_t i = 0;
    std::uint32_t carry = 0;
    while (i + BLOCK < n && i + BLOCK <= room) {
        __m128i v = load(in + i);
        __m128i next = load(in + i + 1);
        // Lead bytes 0x81..0x9F 0xE0..0xFC, with bit 5 flipped 0xA1..0xDC: as signed bytes,
        // -95..-36; those of JIS X 0208, 0x81..0x9F 0xE0..0xEF, flipped 0xA1..0xCF: -95..-49.
        __m128i flipped = _mm_xor_si128(v, bytes(0x20));
        __m128i above = _mm_cmpgt_epi8(flipped, bytes(0xA0));
        std::uint32_t firsts =
            pair_starts(bits_of(_mm_and_si128(above, _mm_cmpgt_epi8(bytes(0xDD), flipped))), carry);
        std::uint32_t jis_leads =
            bits_of(_mm_and_si128(above, _mm_cmpgt_epi8(bytes(0xD0), flipped)));
        // Second bytes 0x40..0x7E (64..126) and 0x80..0xFC (-128..-4).
        std::uint32_t trails = bits_of(_mm_or_si128(
            _mm_andnot_si128(_mm_cmpeq_epi8(v, bytes(0x7F)), _mm_cmpgt_epi8(v, bytes(0x3F))),
            _mm_cmpgt_epi8(bytes(0xFD), v)));
        std::uint32_t singles = ~(firsts | (firsts << 1) | carry) & ALL;
        // A pair outside JIS X 0208 (its second byte looked at by the next block when this
        // one ends inside it), and a one-byte character of 0x80..0xFF.
        std::uint32_t cut =
            ((firsts & (~jis_leads | ((~trails >> 1) & ~LAST))) | (singles & bits_of(v))) & ALL;
        std::uint32_t carried_cut = carry & ~trails;

        // First byte: 2L - 0x61 for 0x81..0x9F, 2L - 0xE1 for 0xE0..0xEF, giving 0xA1..0xDD
        // and 0xDF..0xFD, 1 more before a second byte of 0x9F or more (the even row). Bit 7
        // of 2L is bit 6 of L, set for 0xE0..0xEF alone, so the - 0x80 is an xor with it.
        __m128i twice = _mm_add_epi8(v, v);
        __m128i first =
            _mm_xor_si128(_mm_sub_epi8(twice, bytes(0x61)), _mm_and_si128(twice, bytes(0x80)));
        first = _mm_sub_epi8(first, _mm_cmpeq_epi8(_mm_max_epu8(next, bytes(0x9F)), next));
        // Second byte: 0x40..0x7E + 0x61 -> 0xA1..0xDF, 0x80..0x9E + 0x60 -> 0xE0..0xFE,
        // 0x9F..0xFC + 2 -> 0xA1..0xFE.
        __m128i from_9f = _mm_cmpeq_epi8(_mm_max_epu8(v, bytes(0x9F)), v);
        __m128i add = _mm_add_epi8(bytes(0x61), _mm_cmpgt_epi8(_mm_setzero_si128(), v));
        __m128i second = _mm_add_epi8(v, _mm_sub_epi8(add, _mm_and_si128(from_9f, bytes(0x5E))));

        store(out + i, merge(v, firsts, carry, first, second));
        if (carried_cut != 0) return i - 1;
        if (cut != 0) return i + static_cast<std::size_t>(std::countr_zero(cut));
        carry = firsts >> 15;
        i += BLOCK;
    }
    return i - carry;
}

constexpr std::size_t CHECK_BLOCK = 64;
constexpr std::uint64_t EVEN64 = 0x5555555555555555ULL;
constexpr std::uint64_t ODD64 = 0xAAAAAAAAAAAAAAAAULL;

// One bit per byte of the four vectors, bit p for byte p of the block.
inline std::uint64_t bits_of64(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
    auto part = [](__m128i m) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(m)));
    };
    return part(m0) | (part(m1) << 16) | (part(m2) << 32) | (part(m3) << 48);
}

// The first bytes of pairs among the high bytes `high` of a block, whose byte 0 is the second
// byte of a pair begun before when `carry` is 1. Every high byte at the start of a character
// begins a pair and takes the byte after it, so each run of high bytes is a row of pairs from
// its first byte on: a run that starts at an even position has its first bytes at the even
// positions, one that starts at an odd position at the odd ones. Adding a run's first bit
// carries through the run and clears it, which picks out the runs that start even. Both
// carries are worked out at once, so that only a choice waits for the block before.
inline std::uint64_t pair_firsts(std::uint64_t high, std::uint64_t carry) {
    auto firsts = [](std::uint64_t l) {
        std::uint64_t run_starts = l & ~(l << 1);
        std::uint64_t even_runs = l & ~(l + (run_starts & EVEN64));
        return (even_runs & EVEN64) | (l & ~even_runs & ODD64);
    };
    std::uint64_t uncarried = firsts(high);
    std::uint64_t carried = firsts(high & ~std::uint64_t{1});
    return carry != 0 ? carried : uncarried;
}

// The LFs counted so far in the byte lanes of `counts`, added to `total`: each lane holds at
// most 255, so the lanes are summed before they can overflow.
inline std::uint64_t lane_sum(__m128i counts) {
    __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

// The index just after the last LF of in[0..end), end a multiple of 16 (0 when there is none).
inline std::size_t after_last_lf(const std::uint8_t* in, std::size_t end) {
    for (std::size_t j = end; j >= 16; j -= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j - 16));
        auto m = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, bytes(0x0A))));
        if (m != 0) return j - 16 + static_cast<std::size_t>(32 - std::countl_zero(m));
    }
    return 0;
}

// The lines are counted in the vector lanes, block by block, and where the last one begins is
// looked for once, backwards from the end of the bytes proved.
template <bool CR_LF_RULE>
std::size_t euc_runs(const std::uint8_t* in, std::size_t n, RunLines* lines) {
    constexpr int BLOCKS_PER_SUM = 63;  // 4 LFs a lane a block, at most 255 a lane
    std::size_t i = 0;
    std::uint64_t carry = 0;       // byte i - 1 begins a pair
    std::uint64_t carry_kana = 0;  // and is 0x8E
    std::uint64_t carry_cr = 0;    // byte i - 1 is CR
    std::uint64_t line_count = 0;
    __m128i lf_counts = _mm_setzero_si128();
    int blocks_counted = 0;
    auto equal = [](__m128i v, int value) { return _mm_cmpeq_epi8(v, bytes(value)); };
    auto below = [](__m128i s, int limit) { return _mm_cmpgt_epi8(bytes(limit), s); };
    while (i + CHECK_BLOCK <= n) {
        const auto* at = reinterpret_cast<const __m128i*>(in + i);
        __m128i v0 = _mm_loadu_si128(at);
        __m128i v1 = _mm_loadu_si128(at + 1);
        __m128i v2 = _mm_loadu_si128(at + 2);
        __m128i v3 = _mm_loadu_si128(at + 3);
        std::uint64_t high = bits_of64(v0, v1, v2, v3);
        std::uint64_t firsts = pair_firsts(high, carry);
        // 0xA1..0xFE less 0x21 is 0x80..0xDD: as signed bytes, below -34. A high byte that is
        // not one has its top bit left in `outside`.
        auto shifted = [](__m128i v) { return _mm_add_epi8(v, bytes(0xDF)); };
        __m128i s0 = shifted(v0), s1 = shifted(v1), s2 = shifted(v2), s3 = shifted(v3);
        auto high_outside = [](__m128i v, __m128i s) {
            return _mm_and_si128(v, _mm_cmpgt_epi8(s, bytes(-35)));
        };
        __m128i outside = _mm_or_si128(_mm_or_si128(high_outside(v0, s0), high_outside(v1, s1)),
                                       _mm_or_si128(high_outside(v2, s2), high_outside(v3, s3)));
        std::uint64_t kana_firsts = 0;
        std::uint64_t bad;
        if (_mm_movemask_epi8(outside) == 0 && carry_kana == 0) {
            // Every high byte is 0xA1..0xFE: each pair is whole when its second byte is high.
            bad = ((firsts << 1) | carry) & ~high;
        } else {
            // 0x8E begins a pair of half-width katakana, 0xA1..0xDF after it; every other
            // byte of 0x80..0xA0 or 0xFF begins no character.
            std::uint64_t pair_bytes =
                bits_of64(below(s0, -34), below(s1, -34), below(s2, -34), below(s3, -34));
            std::uint64_t ss2 =
                bits_of64(equal(v0, 0x8E), equal(v1, 0x8E), equal(v2, 0x8E), equal(v3, 0x8E));
            // 0xA1..0xDF less 0x21 is 0x80..0xBE: below -65.
            std::uint64_t kana_bytes =
                bits_of64(below(s0, -65), below(s1, -65), below(s2, -65), below(s3, -65));
            kana_firsts = firsts & ss2;
            std::uint64_t pair_firsts_only = firsts & ~ss2;
            bad = (firsts & ~(pair_bytes | ss2)) |
                  (((pair_firsts_only << 1) | (carry & ~carry_kana)) & ~pair_bytes) |
                  (((kana_firsts << 1) | carry_kana) & ~kana_bytes);
        }
        __m128i lf0 = equal(v0, 0x0A), lf1 = equal(v1, 0x0A);
        __m128i lf2 = equal(v2, 0x0A), lf3 = equal(v3, 0x0A);
        std::uint64_t cr = 0;
        if constexpr (CR_LF_RULE) {
            // Text with LF line ends has few CRs: the masks only for a block that has one.
            __m128i cr0 = equal(v0, 0x0D), cr1 = equal(v1, 0x0D);
            __m128i cr2 = equal(v2, 0x0D), cr3 = equal(v3, 0x0D);
            __m128i any_cr = _mm_or_si128(_mm_or_si128(cr0, cr1), _mm_or_si128(cr2, cr3));
            if (_mm_movemask_epi8(any_cr) != 0 || carry_cr != 0) {
                cr = bits_of64(cr0, cr1, cr2, cr3);
                bad |= ((cr << 1) | carry_cr) & bits_of64(lf0, lf1, lf2, lf3);
            }
        }
        // The second byte of the last pair, and the byte after the last CR, are the next
        // block's to look at.
        if (bad != 0) break;
        lf_counts =
            _mm_sub_epi8(lf_counts, _mm_add_epi8(_mm_add_epi8(lf0, lf1), _mm_add_epi8(lf2, lf3)));
        if (++blocks_counted == BLOCKS_PER_SUM) {
            line_count += lane_sum(lf_counts);
            lf_counts = _mm_setzero_si128();
            blocks_counted = 0;
        }
        carry = firsts >> 63;
        carry_kana = kana_firsts >> 63;
        carry_cr = cr >> 63;
        i += CHECK_BLOCK;
    }
    line_count += lane_sum(lf_counts);
    lines->count = line_count;
    lines->line_start = line_count != 0 ? after_last_lf(in, i) : 0;
    // A pair or a CR at the end of the last block proved waits for its next byte.
    return i - static_cast<std::size_t>(carry | carry_cr);
}

std::size_t sse2_euc_runs(const std::uint8_t* in, std::size_t n, bool cr_lf_rule, RunLines* lines) {
    return cr_lf_rule ? euc_runs<true>(in, n, lines) : euc_runs<false>(in, n, lines);
}

BlockResult sse2_euc_to_sjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room) {
    return convert_block(in, n, out, room, euc_to_sjis_runs, euc_to_sjis_character);
}

BlockResult sse2_sjis_to_euc(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room) {
    return convert_block(in, n, out, room, sjis_to_euc_runs, sjis_to_euc_character);
}

// The bytes of a block that end a run of ASCII under the line rule: those of 0x80 or above,
// and CR and 0x1A where the rule looks at them.
inline std::uint32_t run_ends(__m128i v, LineRule lines) {
    __m128i ends = v;
    if (lines != LINES_KEPT) ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, bytes(0x0D)));
    if (lines == LINES_TO_UNIX) ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, bytes(0x1A)));
    return bits_of(ends);
}

// The bytes that end a run of ASCII copied under the line rule: those of 0x80 or above, and
// CR, LF and 0x1A where the rule writes them otherwise.
inline std::uint32_t copy_ends(__m128i v, LineRule lines) {
    std::uint32_t ends = run_ends(v, lines);
    if (lines == LINES_TO_WINDOWS) ends |= bits_of(_mm_cmpeq_epi8(v, bytes(0x0A)));
    return ends;
}

// ASCII under the line rule from in[i], out[o] on, 16 bytes at a time, each block stored
// whole; at a byte that the rule looks at, the common cases on the spot (a CR LF read as LF,
// an LF written as CR LF, a CR alone), and a stop at any other.
BlockResult ascii_copy_lines(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room, LineRule lines, std::size_t i, std::size_t o) {
    for (;;) {
        std::uint8_t b = in[i];
        if (b >= 0x80 || b == 0x1A || i + 1 >= n || o + 2 > room) break;
        bool before_lf = in[i + 1] == 0x0A;
        if (b == 0x0D && before_lf && lines == LINES_TO_UNIX) {
            out[o++] = 0x0A;
            i += 2;
        } else if (b == 0x0D && !before_lf) {
            out[o++] = 0x0D;
            i += 1;
        } else if (b == 0x0A) {
            out[o++] = 0x0D;
            out[o++] = 0x0A;
            i += 1;
        } else {
            break;  // CR LF where line ends are to be written so: the rule's offence
        }
        std::uint32_t ends = 0;
        while (i + BLOCK <= n && o + BLOCK <= room) {
            __m128i v = load(in + i);
            store(out + o, v);
            ends = copy_ends(v, lines);
            if (ends != 0) break;
            i += BLOCK;
            o += BLOCK;
        }
        if (ends == 0) break;
        std::size_t k = static_cast<std::size_t>(std::countr_zero(ends));
        i += k;
        o += k;
    }
    return {i, o};
}

// The common cases inline: ASCII up to a byte of 0x80 or above, with the line ends that the
// line rule turns into the other kind; its other bytes out of line.
struct AsciiCopy {
    BlockResult operator()(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room, LineRule lines) const {
        std::size_t i = 0;
        std::size_t o = 0;
        while (i + BLOCK <= n && o + BLOCK <= room) {
            __m128i v = load(in + i);
            store(out + o, v);
            std::uint32_t ends = copy_ends(v, lines);
            if (ends == 0) {
                i += BLOCK;
                o += BLOCK;
                continue;
            }
            std::size_t k = static_cast<std::size_t>(std::countr_zero(ends));
            i += k;
            o += k;
            std::uint8_t b = in[i];
            if (b >= 0x80) break;
            if (i + 1 < n && o + 2 <= room) {
                if (b == 0x0D && lines == LINES_TO_UNIX && in[i + 1] == 0x0A) {
                    out[o++] = 0x0A;
                    i += 2;
                    continue;
                }
                if (b == 0x0A) {  // with line ends to be written as CR LF
                    out[o++] = 0x0D;
                    out[o++] = 0x0A;
                    i += 1;
                    continue;
                }
            }
            return ascii_copy_lines(in, n, out, room, lines, i, o);
        }
        return {i, o};
    }
};

// The same scan without the copy, with the LFs of the blocks proved, counted in the byte
// lanes and summed before a lane can overflow; where the last line begins is looked for once,
// backwards from the end of the bytes proved.
std::size_t sse2_ascii_runs(const std::uint8_t* in, std::size_t n, LineRule lines,
                            RunLines* found) {
    constexpr int BLOCKS_PER_SUM = 255;
    std::size_t i = 0;
    std::uint64_t count = 0;
    __m128i counts = _mm_setzero_si128();
    int blocks_counted = 0;
    while (i + BLOCK <= n) {
        __m128i v = load(in + i);
        std::uint32_t ends = run_ends(v, lines);
        __m128i lf = _mm_cmpeq_epi8(v, bytes(0x0A));
        if (ends != 0) {
            int good = std::countr_zero(ends);
            for (std::uint32_t before = bits_of(lf) & ((1U << good) - 1); before != 0;
                 before &= before - 1) {
                ++count;
            }
            i += static_cast<std::size_t>(good);
            break;
        }
        counts = _mm_sub_epi8(counts, lf);
        if (++blocks_counted == BLOCKS_PER_SUM) {
            count += lane_sum(counts);
            counts = _mm_setzero_si128();
            blocks_counted = 0;
        }
        i += BLOCK;
    }
    count += lane_sum(counts);
    if (count != 0) {
        found->count += count;
        std::size_t k = i;
        while (in[k - 1] != 0x0A) --k;
        found->line_start = k;
    }
    return i;
}

std::uint64_t sse2_count_lines(const std::uint8_t* in, std::size_t n) {
    constexpr int BLOCKS_PER_SUM = 255;
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (i + BLOCK <= n) {
        __m128i counts = _mm_setzero_si128();
        for (int k = 0; k < BLOCKS_PER_SUM && i + BLOCK <= n; ++k, i += BLOCK) {
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(load(in + i), bytes(0x0A)));
        }
        count += lane_sum(counts);
    }
    for (; i < n; ++i) count += in[i] == 0x0A;
    return count;
}

// ---- The scans of the readings through Unicode (codec/wellformed.h) ----
// Each proves whole blocks of 16 bytes that hold only characters which it can prove at once:
// ASCII but the line rule's bytes, and the most common characters of its encoding, assigned
// codes all; the reading takes the first block that holds anything else, a character at a
// time. A character that the end of a block cuts goes on in the next, which carries it.

// Bytes lo..hi, unsigned, in two instructions: the range moved to the bottom of the signed
// bytes, where one signed compare bounds it.
inline __m128i in_range(__m128i v, int lo, int hi) {
    return _mm_cmpgt_epi8(bytes(hi - lo - 127), _mm_add_epi8(v, bytes(-128 - lo)));
}
inline __m128i at_most(__m128i v, int hi) {
    return in_range(v, 0, hi);
}
inline __m128i at_least(__m128i v, int lo) {
    return in_range(v, lo, 0xFF);
}
inline __m128i equal(__m128i v, int value) {
    return _mm_cmpeq_epi8(v, bytes(value));
}
inline __m128i either(__m128i a, __m128i b) {
    return _mm_or_si128(a, b);
}
inline __m128i both(__m128i a, __m128i b) {
    return _mm_and_si128(a, b);
}

// The LFs of the blocks proved, counted in the byte lanes and summed before one can overflow,
// and the index just after the last of them, looked for once at the end.
class LineTally {
  public:
    void add(__m128i v0, __m128i v1, __m128i v2, __m128i v3) {
        __m128i lf = _mm_add_epi8(
            _mm_add_epi8(_mm_cmpeq_epi8(v0, bytes(0x0A)), _mm_cmpeq_epi8(v1, bytes(0x0A))),
            _mm_add_epi8(_mm_cmpeq_epi8(v2, bytes(0x0A)), _mm_cmpeq_epi8(v3, bytes(0x0A))));
        counts_ = _mm_sub_epi8(counts_, lf);
        if (++blocks_ == 63) {  // 4 a lane a block, at most 255 a lane
            count_ += lane_sum(counts_);
            counts_ = _mm_setzero_si128();
            blocks_ = 0;
        }
    }
    void report(const std::uint8_t* in, std::size_t end, RunLines* found) {
        count_ += lane_sum(counts_);
        if (count_ == 0) return;
        found->count += count_;
        std::size_t k = end;
        while (in[k - 1] != 0x0A) --k;
        found->line_start = k;
    }

  private:
    __m128i counts_ = _mm_setzero_si128();
    int blocks_ = 0;
    std::uint64_t count_ = 0;
};

// A block of 64 bytes and the 64 after each of its bytes, and one 64-bit mask of a byte test
// over it: bit p for byte p.
struct Block64 {
    __m128i v[4];
    __m128i next[4];

    explicit Block64(const std::uint8_t* at) {
        for (int k = 0; k < 4; ++k) {
            v[k] = load(at + 16 * k);
            next[k] = load(at + 16 * k + 1);
        }
    }
    template <typename Test>
    std::uint64_t mask(Test test) const {
        return bits_of64(test(v[0], next[0]), test(v[1], next[1]), test(v[2], next[2]),
                         test(v[3], next[3]));
    }
    std::uint64_t high() const { return bits_of64(v[0], v[1], v[2], v[3]); }
};

// The bytes that begin no single-byte character under the line rule: 0x80 and above, CR and
// 0x1A where the rule looks at them.
inline __m128i not_single(__m128i v, LineRule lines) {
    __m128i ends = _mm_cmplt_epi8(v, _mm_setzero_si128());
    if (lines != LINES_KEPT) ends = either(ends, equal(v, 0x0D));
    if (lines == LINES_TO_UNIX) ends = either(ends, equal(v, 0x1A));
    return ends;
}

// The scan of one encoding, 64 bytes at a time: `judge(block, carry)` gives the bytes of the
// block that are not proved (none: the block is proved) and the carry into the next block; a
// block without bytes of 0x80 or above needs only the line rule. `carried` tells how far
// before the end of the bytes proved the character that the carry stands for begins.
template <typename Judge, typename Carried>
std::size_t scan64(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found,
                   Judge judge, Carried carried) {
    constexpr std::size_t BLOCK64 = 64;
    LineTally tally;
    std::size_t i = 0;
    std::uint64_t carry = 0;
    while (i + BLOCK64 + 1 <= n) {
        Block64 b(in + i);
        if (carry == 0 && b.high() == 0) {
            if (b.mask([lines](__m128i v, __m128i) { return not_single(v, lines); }) != 0) break;
        } else if (!judge(b, &carry)) {
            break;
        }
        tally.add(b.v[0], b.v[1], b.v[2], b.v[3]);
        i += BLOCK64;
    }
    i -= carried(in, i, carry);
    tally.report(in, i, found);
    return i;
}

// Shift_JIS and CP932 alike: the characters that both have, among them ASCII, half-width
// katakana, JIS X 0208's rows 1, 3 (digits, letters), 4 (hiragana), 5 (katakana) and 16 to
// 83 (the kanji), every cell of them that is assigned. A lead byte takes the byte after it,
// whatever it is; runs of lead bytes alternate first and second bytes from their start
// (pair_firsts).
std::size_t sse2_sjis_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    auto judge = [lines](const Block64& b, std::uint64_t* carry) {
        std::uint64_t leads = b.mask([](__m128i v, __m128i) {
            return either(in_range(v, 0x81, 0x9F), in_range(v, 0xE0, 0xFC));
        });
        std::uint64_t firsts = pair_firsts(leads, *carry);
        std::uint64_t seconds = (firsts << 1) | *carry;
        std::uint64_t singles = ~(firsts | seconds);
        std::uint64_t bad_trails = b.mask([](__m128i v, __m128i) {
            return either(either(at_most(v, 0x3F), equal(v, 0x7F)), at_least(v, 0xFD));
        });
        std::uint64_t bad_singles = b.mask([lines](__m128i v, __m128i) {
            return _mm_andnot_si128(in_range(v, 0xA1, 0xDF), not_single(v, lines));
        });
        // The first bytes proved, with the second byte after each in `next`: the lead bytes
        // whose two rows are whole, and those whose rows are whole on one side or hold kana.
        std::uint64_t proved = b.mask([](__m128i v, __m128i next) {
            __m128i whole = either(_mm_andnot_si128(equal(v, 0x98), in_range(v, 0x89, 0x9F)),
                                   in_range(v, 0xE0, 0xE9));
            __m128i odd_row = at_most(next, 0x9E);  // trail bytes 0x40..0x9E: the odd row
            __m128i odd_whole = either(equal(v, 0x81), equal(v, 0xEA));
            __m128i even_whole = either(equal(v, 0x88), equal(v, 0x98));
            // Row 3's digits and letters, row 4's hiragana; row 5's katakana; row 47's kanji.
            __m128i row_3_4 =
                either(either(in_range(next, 0x4F, 0x58), in_range(next, 0x60, 0x79)),
                       either(in_range(next, 0x81, 0x9A), in_range(next, 0x9F, 0xF1)));
            __m128i kana = either(both(equal(v, 0x82), row_3_4),
                                  either(both(equal(v, 0x83), at_most(next, 0x96)),
                                         both(equal(v, 0x98), at_most(next, 0x72))));
            return either(either(whole, kana),
                          either(both(odd_whole, odd_row), _mm_andnot_si128(odd_row, even_whole)));
        });
        std::uint64_t bad = (firsts & ~proved) | (seconds & bad_trails) | (singles & bad_singles);
        if (bad != 0) return false;
        *carry = firsts >> 63;
        return true;
    };
    return scan64(in, n, lines, found, judge,
                  [](const std::uint8_t*, std::size_t, std::uint64_t carry) { return carry; });
}

// EUC-JP: ASCII, half-width katakana, JIS X 0208's rows 1, 4, 5 and 16 to 84, assigned cells.
// Every byte of 0x80 and above at the start of a character begins a pair (0x8F, a triple, is
// never proved here).
std::size_t sse2_euc_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    auto judge = [lines](const Block64& b, std::uint64_t* carry) {
        std::uint64_t high = b.high();
        std::uint64_t firsts = pair_firsts(high, *carry);
        std::uint64_t seconds = (firsts << 1) | *carry;
        std::uint64_t singles = ~(firsts | seconds);
        std::uint64_t pair_bytes =
            b.mask([](__m128i v, __m128i) { return in_range(v, 0xA1, 0xFE); });
        std::uint64_t bad_singles =
            b.mask([lines](__m128i v, __m128i) { return not_single(v, lines); });
        std::uint64_t proved = b.mask([](__m128i v, __m128i next) {
            __m128i whole =
                either(either(equal(v, 0xA1), in_range(v, 0xB0, 0xCE)), in_range(v, 0xD0, 0xF3));
            __m128i partial = either(either(both(equal(v, 0x8E), at_most(next, 0xDF)),
                                            both(equal(v, 0xA4), at_most(next, 0xF3))),
                                     either(both(equal(v, 0xA5), at_most(next, 0xF6)),
                                            both(equal(v, 0xCF), at_most(next, 0xD3))));
            return either(whole, partial);
        });
        std::uint64_t bad = (firsts & ~proved) | (seconds & ~pair_bytes) | (singles & bad_singles);
        if (bad != 0) return false;
        *carry = firsts >> 63;
        return true;
    };
    return scan64(in, n, lines, found, judge,
                  [](const std::uint8_t*, std::size_t, std::uint64_t carry) { return carry; });
}

// UTF-8: every well-formed sequence. Each byte of 0x80..0xBF must be one that a lead byte
// before it calls for, and each one called for must be such a byte; the lead bytes whose
// second byte has a narrower range (0xE0, 0xED, 0xF0, 0xF4) are held against `next`.
std::size_t sse2_utf8_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    auto judge = [lines](const Block64& b, std::uint64_t* called) {
        std::uint64_t continuations =
            b.mask([](__m128i v, __m128i) { return in_range(v, 0x80, 0xBF); });
        std::uint64_t two = b.mask([](__m128i v, __m128i) { return in_range(v, 0xC2, 0xDF); });
        std::uint64_t three = b.mask([](__m128i v, __m128i) { return in_range(v, 0xE0, 0xEF); });
        std::uint64_t four = b.mask([](__m128i v, __m128i) { return in_range(v, 0xF0, 0xF4); });
        std::uint64_t narrow = b.mask([](__m128i v, __m128i next) {
            return either(either(both(equal(v, 0xE0), at_most(next, 0x9F)),
                                 both(equal(v, 0xED), at_least(next, 0xA0))),
                          either(both(equal(v, 0xF0), at_most(next, 0x8F)),
                                 both(equal(v, 0xF4), at_least(next, 0x90))));
        });
        std::uint64_t bad_singles =
            b.mask([lines](__m128i v, __m128i) { return not_single(v, lines); });
        std::uint64_t wanted =
            *called | ((two | three | four) << 1) | ((three | four) << 2) | (four << 3);
        std::uint64_t singles = ~(two | three | four | continuations);
        std::uint64_t bad = (wanted ^ continuations) | narrow | (singles & bad_singles);
        if (bad != 0) return false;
        // The continuations that the last three bytes call for, from bit 0 of the next block.
        *called =
            (((two | three | four) >> 63) & 1) | (((three | four) >> 62) & 3) | ((four >> 61) & 7);
        return true;
    };
    // A sequence that the last block proved begins: back to its lead byte.
    auto carried = [](const std::uint8_t* at, std::size_t end, std::uint64_t called) {
        if (called == 0) return std::size_t{0};
        std::size_t back = 1;
        while ((at[end - back] & 0xC0) == 0x80) ++back;
        return back;
    };
    return scan64(in, n, lines, found, judge, carried);
}

// Shift_JIS proved elsewhere: the characters up to the first whose lead byte is one of what
// only CP932 has, 64 bytes at a time.
std::size_t sse2_sjis_extensions(const std::uint8_t* in, std::size_t n) {
    std::size_t i = 0;
    std::uint64_t carry = 0;
    while (i + 64 <= n) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k) v[k] = load(in + i + 16 * k);
        auto leads = [](__m128i x) {
            return either(in_range(x, 0x81, 0x9F), in_range(x, 0xE0, 0xFC));
        };
        auto extensions = [](__m128i x) {
            return either(either(equal(x, 0x87), in_range(x, 0xED, 0xEE)), at_least(x, 0xF0));
        };
        std::uint64_t firsts =
            pair_firsts(bits_of64(leads(v[0]), leads(v[1]), leads(v[2]), leads(v[3])), carry);
        std::uint64_t met =
            bits_of64(extensions(v[0]), extensions(v[1]), extensions(v[2]), extensions(v[3]));
        if ((firsts & met) != 0) break;
        carry = firsts >> 63;
        i += 64;
    }
    return i - static_cast<std::size_t>(carry);
}

template <Encoding FROM, Encoding TO>
struct Sse2Table {
    static BlockResult run(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room, LineRule lines) {
        return table_block<FROM, TO>(in, n, out, room, lines, AsciiCopy{});
    }
};

}  // namespace

const Kernels SSE2_KERNELS = {
    "sse2",
    nullptr,
    sse2_euc_to_sjis,
    sse2_sjis_to_euc,
    sse2_euc_runs,
    sse2_ascii_runs,
    sse2_count_lines,
    table_converters<Sse2Table>(),
    scans_by_encoding({sse2_ascii_runs, sse2_sjis_scan, sse2_euc_scan, sse2_utf8_scan}),
    sse2_sjis_extensions,
};
