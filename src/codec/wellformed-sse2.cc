// The check paths of x86-64, where every processor has SSE2: EUC-JP is proved well-formed 64
// bytes at a time, ASCII and two-byte characters mixed, without a branch on the bytes. Each
// kind of byte becomes a 64-bit mask; the first bytes of the pairs come from the runs of high
// bytes, and a few ANDs of the masks tell whether the block holds an offence. The first block
// that holds one, and the last bytes that do not fill a block, go to the byte rule, which
// finds the offence's exact place.
#include <emmintrin.h>

#include <bit>

#include "codec/wellformed.h"

namespace {

constexpr std::size_t BLOCK = 64;
constexpr std::uint64_t EVEN = 0x5555555555555555ULL;
constexpr std::uint64_t ODD = 0xAAAAAAAAAAAAAAAAULL;

inline __m128i bytes(int value) {
    return _mm_set1_epi8(static_cast<char>(value));
}

// One bit per byte of the four vectors, bit p for byte p of the block.
inline std::uint64_t bits_of(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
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
        std::uint64_t even_runs = l & ~(l + (run_starts & EVEN));
        return (even_runs & EVEN) | (l & ~even_runs & ODD);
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
    while (i + BLOCK <= n) {
        const auto* at = reinterpret_cast<const __m128i*>(in + i);
        __m128i v0 = _mm_loadu_si128(at);
        __m128i v1 = _mm_loadu_si128(at + 1);
        __m128i v2 = _mm_loadu_si128(at + 2);
        __m128i v3 = _mm_loadu_si128(at + 3);
        std::uint64_t high = bits_of(v0, v1, v2, v3);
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
                bits_of(below(s0, -34), below(s1, -34), below(s2, -34), below(s3, -34));
            std::uint64_t ss2 =
                bits_of(equal(v0, 0x8E), equal(v1, 0x8E), equal(v2, 0x8E), equal(v3, 0x8E));
            // 0xA1..0xDF less 0x21 is 0x80..0xBE: below -65.
            std::uint64_t kana_bytes =
                bits_of(below(s0, -65), below(s1, -65), below(s2, -65), below(s3, -65));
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
                cr = bits_of(cr0, cr1, cr2, cr3);
                bad |= ((cr << 1) | carry_cr) & bits_of(lf0, lf1, lf2, lf3);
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
        i += BLOCK;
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

constexpr CheckPath PATHS[] = {
    {"sse2", sse2_euc_runs},
    SCALAR_CHECK_PATH,
};

}  // namespace

std::span<const CheckPath> check_paths() {
    return PATHS;
}
