// The AVX-512 kernels of x86-64, 64 bytes at a time: the arithmetic pair's byte arithmetic, its
// EUC-JP check, the scans of the readings and the runs of ASCII of every direction through Unicode
// are those of codec/kernels-vector.h over 64-byte vectors, whose tests give mask registers; the
// directions between UTF-8 and the other encodings have a kernel of their own below, which
// takes their characters of two and three bytes too (on real text about twice as fast as the
// runs of ASCII alone). The set is offered only where the processor has AVX-512 F, BW, VL,
// VBMI and VBMI2, BMI1, BMI2 and POPCNT (kernel_sets-x86.cc); everything here is compiled for them
// by the target pragma below, which comes after every header whose functions others share, so
// that none of those is compiled for AVX-512 here and then taken by a file that runs
// everywhere.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/codec.h"
#include "codec/kernels-x86.h"
#include "codec/kernels.h"
#include "codec/rules.h"
#include "codec/tables.h"
#include "codec/unicode_rules.h"

namespace {

bool has_avx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

}  // namespace

#if defined(__clang__)
#pragma clang attribute push(                                                                    \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))), \
    apply_to = function)
#else
// GCC warns of the vector arguments of the lambdas here as if they were not compiled for the
// target; they are, and none of them is called from another file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// GCC 12 takes the vectors that its AVX-512 intrinsics leave undefined on purpose (the upper
// lanes of a cast) for uninitialised variables.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")
#endif

#include "codec/kernels-vector.h"
#include "codec/table_block.h"

namespace {

struct Avx512 {
    using V = __m512i;
    using VMask = __mmask64;
    using Bits = std::uint64_t;
    static constexpr std::size_t WIDTH = 64;
    static constexpr bool POPCNT = true;  // compiled with it (the target pragma above)

    static V load(const std::uint8_t* at) { return _mm512_loadu_si512(at); }
    static void store(std::uint8_t* at, V v) { _mm512_storeu_si512(at, v); }
    static V splat(int b) { return _mm512_set1_epi8(static_cast<char>(b)); }
    static V zero() { return _mm512_setzero_si512(); }

    static VMask eq(V v, int b) { return _mm512_cmpeq_epi8_mask(v, splat(b)); }
    static VMask in_range(V v, int lo, int hi) {
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat(lo)), splat(hi - lo));
    }
    static VMask high(V v) { return _mm512_movepi8_mask(v); }
    static VMask either(VMask a, VMask b) { return a | b; }
    static VMask both(VMask a, VMask b) { return a & b; }
    static VMask but_not(VMask a, VMask b) { return a & ~b; }

    static Bits bits(VMask m) { return m; }
    static Bits high_bits(V v) { return _mm512_movepi8_mask(v); }
    static VMask from_bits(Bits b) { return b; }
    static V select(VMask m, V if_set, V if_clear) {
        return _mm512_mask_blend_epi8(m, if_clear, if_set);
    }
    static V masked(VMask m, V v) { return _mm512_maskz_mov_epi8(m, v); }
    static V add_one(VMask m, V v) { return _mm512_mask_add_epi8(v, m, v, splat(1)); }

    static V add(V a, V b) { return _mm512_add_epi8(a, b); }
    static V sub(V a, V b) { return _mm512_sub_epi8(a, b); }
    static V and_(V a, V b) { return _mm512_and_si512(a, b); }
    static V or_(V a, V b) { return _mm512_or_si512(a, b); }
    static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
    static V half_down(V v) { return _mm512_and_si512(_mm512_srli_epi16(v, 1), splat(0x7F)); }
    // The eight sums of eight bytes added through memory: GCC 12's reduction leaves a vector
    // undefined on purpose, which its warnings take for a fault.
    static std::uint64_t sum_bytes(V v) {
        alignas(64) std::uint64_t sums[8];
        _mm512_store_si512(sums, _mm512_sad_epu8(v, zero()));
        return sums[0] + sums[1] + sums[2] + sums[3] + sums[4] + sums[5] + sums[6] + sums[7];
    }
    // [prior's last byte, v's bytes 0..62].
    static V before(V v, V prior) {
        const __m512i from = _mm512_set_epi8(
            62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
            40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19,
            18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 127);
        return _mm512_permutex2var_epi8(v, from, prior);
    }
};

std::size_t avx512_ascii_runs(const std::uint8_t* in, std::size_t n, LineRule lines,
                              RunLines* found) {
    return wide::ascii_runs<Avx512>(in, n, lines, found);
}

std::uint64_t avx512_count_lines(const std::uint8_t* in, std::size_t n) {
    return wide::count_lines<Avx512>(in, n);
}

std::size_t avx512_euc_runs(const std::uint8_t* in, std::size_t n, bool cr_lf_rule,
                            RunLines* lines) {
    return cr_lf_rule ? wide::euc_runs<Avx512, true>(in, n, lines)
                      : wide::euc_runs<Avx512, false>(in, n, lines);
}

BlockResult avx512_euc_to_sjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room) {
    return convert_block(in, n, out, room, wide::euc_to_sjis_runs<Avx512>, euc_to_sjis_character);
}

BlockResult avx512_sjis_to_euc(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room) {
    return convert_block(in, n, out, room, wide::sjis_to_euc_runs<Avx512>, sjis_to_euc_character);
}

std::size_t avx512_sjis_scan(const std::uint8_t* in, std::size_t n, LineRule lines,
                             RunLines* found) {
    return wide::sjis_scan<Avx512>(in, n, lines, found);
}

std::size_t avx512_euc_scan(const std::uint8_t* in, std::size_t n, LineRule lines,
                            RunLines* found) {
    return wide::euc_scan<Avx512>(in, n, lines, found);
}

std::size_t avx512_utf8_scan(const std::uint8_t* in, std::size_t n, LineRule lines,
                             RunLines* found) {
    return wide::utf8_scan<Avx512>(in, n, lines, found);
}

std::size_t avx512_sjis_extensions(const std::uint8_t* in, std::size_t n) {
    return wide::sjis_extensions<Avx512>(in, n);
}

// ---- The directions through Unicode with UTF-8 on one side ----
// A block of 64 bytes from a character's start: every character of it that lies whole in the
// block or runs on into the two bytes after it, in one pass without a branch on the bytes but
// for how many characters of two or more bytes it holds. Those characters are gathered into
// the low lanes (compress), their code points or codes worked out in 16-bit lanes and read
// through the tables (gather, eight lanes at a time, only as many as they fill), and spread
// back over their places (expand), two bytes each: a pair of Shift_JIS gets its code point,
// low byte first, over its two bytes; a character of UTF-8 its code, high byte first, over
// its lead byte and first continuation. Each place then works out the bytes that it writes,
// one or two (a pair of Shift_JIS writes the first two bytes of its UTF-8 at its first byte
// and the last at its second), in two vectors, which are packed into the output (compress).
// A block that holds a character which it cannot take (an offence, a character that the
// target lacks, one that only the rule writes, the line rule's offences and end mark) is
// written up to that character, which goes to the rule.

inline __mmask64 range64(__m512i v, int lo, int hi) {
    return Avx512::in_range(v, lo, hi);
}
inline __mmask64 equal64(__m512i v, int b) {
    return Avx512::eq(v, b);
}
inline __m512i bytes64(int b) {
    return _mm512_set1_epi8(static_cast<char>(b));
}
inline __m512i words(int w) {
    return _mm512_set1_epi16(static_cast<short>(w));
}
inline __mmask32 word_range(__m512i v, int lo, int hi) {
    return _mm512_cmple_epu16_mask(_mm512_sub_epi16(v, words(lo)), words(hi - lo));
}

// The bytes of a block's characters gathered into its low bytes, as 32 words.
inline __m512i gathered_words(std::uint64_t places, __m512i v) {
    return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_compress_epi8(places, v)));
}

// A batch of blocks goes through three passes, so that no block's work waits long on another
// step of its own: the first sorts each block's bytes out and writes the table indices of its
// characters into one row for the batch; the second reads the tables for the whole row,
// eight lanes a gather; the third writes each block. BATCH blocks at most.
constexpr std::size_t BATCH = 16;
constexpr std::size_t ROW = BATCH * 32 + 8;  // 32 characters a block at most, and a gather's spill

// The 16-bit entries of `table` for the first `count` words of `index` into `entries`: each
// index an entry's own, whose dword read begins with it (so never the table's last entry,
// which the callers leave to the rule), or with ENDING the index after it, whose dword read
// ends with it (so never before the table's first). The row's words past `count` up to the
// next eight must be safe indices.
template <bool ENDING>
inline void read_table(const std::uint16_t* index, std::size_t count, const std::uint16_t* table,
                       std::uint16_t* entries) {
    for (std::size_t j = 0; j < count; j += 8) {
        __m256i at =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(index + j)));
        if constexpr (ENDING) at = _mm256_sub_epi32(at, _mm256_set1_epi32(1));
        __m256i read = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), at, 2);
        read = ENDING ? _mm256_srli_epi32(read, 16)
                      : _mm256_and_si256(read, _mm256_set1_epi32(0xFFFF));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(entries + j), _mm256_cvtepi32_epi16(read));
    }
}

// The line rule on the bytes of a block: what becomes of each, and what only the rule takes
// (the end mark, CR LF where line ends are to be written as CR LF). A CR or LF that is part of
// a character is an offence before it, so the bytes need not be told apart here.
struct LineEnds {
    std::uint64_t dropped = 0;  // a CR before an LF, read as that LF
    std::uint64_t doubled = 0;  // an LF written as CR LF
    std::uint64_t rule = 0;
};

template <LineRule LINES>
inline LineEnds line_ends(__m512i v, __m512i next) {
    LineEnds e;
    if constexpr (LINES == LINES_TO_UNIX) {
        e.dropped = equal64(v, 0x0D) & equal64(next, 0x0A);
        e.rule = equal64(v, 0x1A);
    } else if constexpr (LINES == LINES_TO_WINDOWS) {
        e.doubled = equal64(v, 0x0A);
        e.rule = equal64(v, 0x0D) & equal64(next, 0x0A);
    }
    return e;
}

// The places' bytes packed into out (room for 128): slot 0 of each place in `first` where
// `kept` says, then slot 1 in `second` where `kept_second` says. Gives how many.
inline std::size_t put_places(std::uint8_t* out, __m512i first, __m512i second, std::uint64_t kept,
                              std::uint64_t kept_second) {
    struct Layout {
        alignas(64) std::uint8_t order[2][64];  // slot 0 of place p from first, slot 1 from second
        constexpr Layout() : order{} {
            for (int j = 0; j < 128; ++j) {
                order[j / 64][j % 64] = static_cast<std::uint8_t>(j / 2 + (j % 2 == 1 ? 64 : 0));
            }
        }
    };
    static constexpr Layout LAYOUT;
    constexpr std::uint64_t EVEN = 0x5555555555555555ULL;
    constexpr std::uint64_t ODD = 0xAAAAAAAAAAAAAAAAULL;
    std::uint64_t low = _pdep_u64(kept, EVEN) | _pdep_u64(kept_second, ODD);
    std::uint64_t high = _pdep_u64(kept >> 32, EVEN) | _pdep_u64(kept_second >> 32, ODD);
    __m512i a = _mm512_permutex2var_epi8(first, _mm512_load_si512(LAYOUT.order[0]), second);
    __m512i b = _mm512_permutex2var_epi8(first, _mm512_load_si512(LAYOUT.order[1]), second);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(low, a));
    std::size_t written = static_cast<std::size_t>(std::popcount(low));
    _mm512_storeu_si512(out + written, _mm512_maskz_compress_epi8(high, b));
    return written + static_cast<std::size_t>(std::popcount(high));
}

// The places before the first in `stop`, every place when there is none.
inline std::uint64_t before_first(std::uint64_t stop) {
    return stop != 0 ? _bzhi_u64(~0ULL, static_cast<unsigned>(std::countr_zero(stop))) : ~0ULL;
}

// A block of ASCII alone: copied, with the CRs before LFs left out.
inline std::size_t put_ascii(std::uint8_t* out, __m512i v, std::uint64_t dropped) {
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(~dropped, v));
    return 64 - static_cast<std::size_t>(std::popcount(dropped));
}

// The bytes shifted by one place: byte p of `ahead` is byte p + 1 of v, of `behind` byte p - 1.
struct Neighbours {
    __m512i ahead;
    __m512i behind;
};

inline Neighbours neighbours(__m512i v) {
    struct Layout {
        alignas(64) std::uint8_t ahead[64];
        alignas(64) std::uint8_t behind[64];
        constexpr Layout() : ahead{}, behind{} {
            for (int j = 0; j < 64; ++j) {
                ahead[j] = static_cast<std::uint8_t>((j + 1) % 64);
                behind[j] = static_cast<std::uint8_t>((j + 63) % 64);
            }
        }
    };
    static constexpr Layout LAYOUT;
    return {_mm512_permutexvar_epi8(_mm512_load_si512(LAYOUT.ahead), v),
            _mm512_permutexvar_epi8(_mm512_load_si512(LAYOUT.behind), v)};
}

// Shift_JIS, CP932 or EUC-JP to UTF-8. Through the tables go the pairs whose bytes are both
// in their ranges, but the table's last cell (never assigned); EUC-JP's half-width katakana
// pairs by arithmetic. Shift_JIS's one-byte katakana (three bytes of UTF-8 from one), CP932's
// user-defined area and EUC-JP's JIS X 0212 go to the rule. A pair begun at the last place of
// a block writes its last byte at the next block's first.
template <Encoding FROM, LineRule LINES>
BlockResult family_to_utf8(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room) {
    constexpr bool EUC = FROM == ENCODING_EUC_JP;
    constexpr bool CP932 = FROM == ENCODING_CP932;
    const std::uint16_t* table = CP932 ? tables::CP932 : tables::JIS_X_0208;
    struct Sorted {
        std::uint64_t pairs;  // the first bytes of the pairs through the table (or kana)
        std::uint64_t bad;    // the characters that the rule takes, and whatever follows
        std::uint64_t kana;   // EUC-JP: those of the pairs that are half-width katakana
        std::size_t lane;     // where its pairs begin in the row
    };
    Sorted sorted[BATCH];
    alignas(64) std::uint16_t index[ROW];
    alignas(64) std::uint16_t points[ROW];
    std::size_t i = 0;
    std::size_t o = 0;
    std::uint64_t carry = 0;  // byte 0 of the block is the second byte of a pair begun before
    int carried_last = 0;     // the last UTF-8 byte of that pair
    for (;;) {
        std::size_t blocks = std::min({BATCH, n > i + 65 ? (n - i - 1) / 64 : std::size_t{0},
                                       room > o + 129 ? (room - o - 1) / 128 : std::size_t{0}});
        if (blocks == 0) break;
        // Sorting.
        std::size_t lanes = 0;
        std::size_t sorted_count = 0;
        std::uint64_t carried = carry;
        while (sorted_count < blocks) {
            const std::uint8_t* at = in + i + 64 * sorted_count;
            __m512i v = _mm512_loadu_si512(at);
            __m512i next = _mm512_loadu_si512(at + 1);
            std::uint64_t high = _mm512_movepi8_mask(v);
            Sorted& b = sorted[sorted_count++];
            b.lane = lanes;
            b.kana = 0;
            if constexpr (EUC) {
                std::uint64_t firsts = wide::pair_starts<std::uint64_t>(high, carried);
                std::uint64_t jis = range64(v, 0xA1, 0xFE) & range64(next, 0xA1, 0xFE) &
                                    ~(equal64(v, 0xFE) & equal64(next, 0xFE));
                b.kana = firsts & equal64(v, 0x8E) & range64(next, 0xA1, 0xDF);
                b.pairs = (firsts & jis) | b.kana;
            } else {
                std::uint64_t leads =
                    range64(v, 0x81, 0x9F) | range64(v, 0xE0, CP932 ? 0xFC : 0xEF);
                std::uint64_t firsts = wide::pair_starts<std::uint64_t>(leads, carried);
                std::uint64_t trails = range64(next, 0x40, 0xFC) & ~equal64(next, 0x7F);
                std::uint64_t last = equal64(v, CP932 ? 0xFC : 0xEF) & equal64(next, 0xFC);
                b.pairs = firsts & trails & ~last;
                if constexpr (CP932) b.pairs &= ~range64(v, 0xF0, 0xF9);
            }
            b.bad =
                (high & ~b.pairs & ~((b.pairs << 1) | carried)) | line_ends<LINES>(v, next).rule;
            if (b.pairs != 0) {
                __m512i l = gathered_words(b.pairs, v);
                __m512i t = gathered_words(b.pairs, next);
                __m512i x;
                if constexpr (EUC) {
                    x = _mm512_add_epi16(
                        _mm512_mullo_epi16(_mm512_sub_epi16(l, words(0xA1)), words(94)),
                        _mm512_sub_epi16(t, words(0xA1)));
                    x = _mm512_mask_mov_epi16(x, _mm512_cmpeq_epi16_mask(l, words(0x8E)),
                                              _mm512_setzero_si512());
                } else {
                    // Lead slots: 0x81.. from 0, 0xE0.. from 31, 0xFA.. (CP932) from 47; trail
                    // slots 0x40.. from 0, 0x80.. from 63.
                    __m512i slot = _mm512_sub_epi16(l, words(0x81));
                    slot = _mm512_mask_sub_epi16(slot, _mm512_cmpge_epu16_mask(l, words(0xE0)),
                                                 slot, words(0x40));
                    if constexpr (CP932) {
                        slot = _mm512_mask_sub_epi16(slot, _mm512_cmpge_epu16_mask(l, words(0xFA)),
                                                     slot, words(10));
                    }
                    __m512i trail = _mm512_sub_epi16(t, words(0x40));
                    trail = _mm512_mask_sub_epi16(trail, _mm512_cmpgt_epu16_mask(t, words(0x7F)),
                                                  trail, words(1));
                    x = _mm512_add_epi16(_mm512_mullo_epi16(slot, words(188)), trail);
                }
                // Safe indices past the block's own, where the next block's come.
                unsigned count = static_cast<unsigned>(std::popcount(b.pairs));
                _mm512_storeu_si512(index + lanes,
                                    _mm512_maskz_mov_epi16(_bzhi_u32(~0U, count), x));
                lanes += count;
            }
            carried = b.pairs >> 63;
            if (b.bad != 0) break;
        }
        // Reading the table; the row's spill past the last index reads entry 0.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + lanes), _mm_setzero_si128());
        read_table<false>(index, lanes, table, points);
        // Writing.
        for (std::size_t k = 0; k < sorted_count; ++k) {
            const Sorted& b = sorted[k];
            const std::uint8_t* at = in + i;
            __m512i v = _mm512_loadu_si512(at);
            __m512i next = _mm512_loadu_si512(at + 1);
            LineEnds ends = line_ends<LINES>(v, next);
            std::uint64_t bad = b.bad;
            if ((b.pairs | carry | bad | ends.doubled) == 0 && _mm512_movepi8_mask(v) == 0) {
                o += put_ascii(out + o, v, ends.dropped);
                i += 64;
                continue;
            }
            std::uint64_t three = 0;  // places of pairs that write three bytes
            __m512i b0 =
                _mm512_mask_mov_epi8(v, carry, _mm512_set1_epi8(static_cast<char>(carried_last)));
            __m512i b1 = _mm512_setzero_si512();
            if (b.pairs != 0) {
                unsigned count = static_cast<unsigned>(std::popcount(b.pairs));
                __mmask32 lanes_here = _bzhi_u32(~0U, count);
                __m512i c = _mm512_maskz_loadu_epi16(lanes_here, points + b.lane);
                if constexpr (EUC) {
                    if (b.kana != 0) {
                        __m512i t = gathered_words(b.pairs, next);
                        c = _mm512_mask_add_epi16(
                            c, static_cast<__mmask32>(_pext_u64(b.kana, b.pairs)), t,
                            words(unicode::KATAKANA_BASE & 0xFFFF));
                    }
                }
                __mmask32 none =
                    _mm512_mask_cmpeq_epi16_mask(lanes_here, c, _mm512_setzero_si512());
                bad |= _pdep_u64(none, b.pairs);
                // Over each pair, its code point: the low byte at its first byte, the high
                // byte at its second.
                __m512i placed = _mm512_maskz_expand_epi8(b.pairs | (b.pairs << 1), c);
                Neighbours near = neighbours(placed);
                // At the first byte of a pair; a pair at the last place has its high byte in
                // the last lane of c.
                __m512i hi = _mm512_mask_mov_epi8(
                    near.ahead, 1ULL << 63,
                    _mm512_permutexvar_epi8(_mm512_set1_epi8(static_cast<char>(2 * count - 1)), c));
                __m512i lo = placed;
                three = b.pairs & _mm512_cmpge_epu8_mask(hi, bytes64(0x08));
                // Three bytes: E0 | hi >> 4, 80 | (hi & 0F) << 2 | lo >> 6, 80 | lo & 3F; two:
                // C0 | hi << 2 | lo >> 6, 80 | lo & 3F. Shifts within bytes by 16-bit shifts and
                // a mask.
                __m512i lo_top = _mm512_and_si512(_mm512_srli_epi16(lo, 6), bytes64(0x03));
                __m512i hi_low = _mm512_and_si512(_mm512_slli_epi16(hi, 2), bytes64(0x3C));
                __m512i mid = _mm512_or_si512(_mm512_or_si512(hi_low, lo_top), bytes64(0x80));
                __m512i lead3 = _mm512_or_si512(
                    _mm512_and_si512(_mm512_srli_epi16(hi, 4), bytes64(0x0F)), bytes64(0xE0));
                __m512i lead2 = _mm512_or_si512(mid, bytes64(0x40));  // C0 | hi << 2 | lo >> 6
                __m512i last =
                    _mm512_or_si512(_mm512_and_si512(near.behind, bytes64(0x3F)), bytes64(0x80));
                b0 = _mm512_mask_mov_epi8(b0, b.pairs, _mm512_mask_mov_epi8(lead2, three, lead3));
                b0 = _mm512_mask_mov_epi8(b0, b.pairs << 1, last);
                b1 = mid;
                carried_last =
                    0x80 | (_mm_extract_epi8(_mm512_extracti32x4_epi32(placed, 3), 15) & 0x3F);
            }
            b0 = _mm512_mask_mov_epi8(b0, ends.doubled, bytes64(0x0D));
            b1 = _mm512_mask_mov_epi8(b1, ends.doubled, bytes64(0x0A));
            std::uint64_t taken = before_first(bad);
            o += put_places(out + o, b0, b1, ~ends.dropped & taken, (three | ends.doubled) & taken);
            if (bad != 0) return {i + static_cast<std::size_t>(std::countr_zero(bad)), o};
            carry = b.pairs >> 63;
            i += 64;
        }
    }
    if (carry != 0) {  // the second byte of the last block's last pair
        out[o++] = static_cast<std::uint8_t>(carried_last);
        i += 1;
    }
    return {i, o};
}

// UTF-8 to Shift_JIS, CP932 or EUC-JP. Through the tables go the characters of two and three
// bytes, well-formed; what the tables give for them is written here when it is a JIS X 0208
// cell (as the target writes it), half-width katakana or a character of CP932 alone (but its
// last); everything else (JIS X 0212, the user-defined area, a character that the target
// lacks, four bytes) goes to the rule. A character whose lead byte is at the last place of a
// block writes its second byte at the next block's first.
template <Encoding TO, LineRule LINES>
BlockResult utf8_to_family(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room) {
    struct Sorted {
        std::uint64_t whole;  // the lead bytes of the characters through the tables
        std::uint64_t three;  // the lead bytes of three
        std::uint64_t bad;
        std::uint64_t called;  // the continuations at the block's start of a character before
        std::size_t lane;
    };
    Sorted sorted[BATCH];
    alignas(64) std::uint16_t points[ROW];
    alignas(64) std::uint16_t blocks_of[ROW];
    alignas(64) std::uint16_t entries[ROW];
    std::size_t i = 0;
    std::size_t o = 0;
    std::uint64_t called = 0;
    bool carried = false;  // place 0 writes `carried_low`, the second byte of a character before
    int carried_low = 0;
    for (;;) {
        std::size_t blocks = std::min({BATCH, n > i + 66 ? (n - i - 2) / 64 : std::size_t{0},
                                       room > o + 129 ? (room - o - 1) / 128 : std::size_t{0}});
        if (blocks == 0) break;
        // Sorting.
        std::size_t lanes = 0;
        std::size_t sorted_count = 0;
        std::uint64_t called_in = called;
        while (sorted_count < blocks) {
            const std::uint8_t* at = in + i + 64 * sorted_count;
            __m512i v = _mm512_loadu_si512(at);
            __m512i next = _mm512_loadu_si512(at + 1);
            __m512i after = _mm512_loadu_si512(at + 2);
            std::uint64_t high = _mm512_movepi8_mask(v);
            std::uint64_t continuations = range64(v, 0x80, 0xBF);
            std::uint64_t two = range64(v, 0xC2, 0xDF);
            std::uint64_t three = range64(v, 0xE0, 0xEF);
            // Each lead byte with the continuations that it calls for, the first of them in
            // the range that it allows (no overlong form, no surrogate).
            std::uint64_t next_continues = range64(next, 0x80, 0xBF);
            std::uint64_t whole =
                (two & next_continues) | (three & next_continues & range64(after, 0x80, 0xBF) &
                                          ~(equal64(v, 0xE0) & range64(next, 0x80, 0x9F)) &
                                          ~(equal64(v, 0xED) & range64(next, 0xA0, 0xBF)));
            std::uint64_t wanted = ((two | three) << 1) | (three << 2) | called_in;
            Sorted& b = sorted[sorted_count++];
            b.whole = whole;
            b.three = three;
            b.called = called_in;
            b.lane = lanes;
            b.bad = (high & ~continuations & ~whole) | (continuations & ~wanted) |
                    line_ends<LINES>(v, next).rule;
            if (whole != 0) {
                __m512i x = gathered_words(whole, v);
                __m512i y = _mm512_and_si512(gathered_words(whole, next), words(0x3F));
                __m512i z = _mm512_and_si512(gathered_words(whole, after), words(0x3F));
                __m512i c =
                    _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(x, words(0x1F)), 6), y);
                __m512i c3 = _mm512_or_si512(
                    _mm512_or_si512(_mm512_slli_epi16(x, 12), _mm512_slli_epi16(y, 6)), z);
                c = _mm512_mask_mov_epi16(c, _mm512_cmpge_epu16_mask(x, words(0xE0)), c3);
                // Past the block's own, safe points (the index of block 0, and its first entries).
                unsigned count = static_cast<unsigned>(std::popcount(whole));
                _mm512_storeu_si512(points + lanes,
                                    _mm512_mask_mov_epi16(words(0x80), _bzhi_u32(~0U, count), c));
                lanes += count;
            }
            // The continuations of the block's last characters that lie past it.
            called_in = ((two | three) >> 63) | ((three >> 63) << 1) | ((three >> 62) & 1);
            if (b.bad != 0) break;
        }
        // Reading the tables: a block of 64 by the index (the point >> 6 is at least 2), then
        // the entry in the block (entry 1 of block 0, which is none, where the index has none).
        _mm_storeu_si128(reinterpret_cast<__m128i*>(points + lanes), _mm_set1_epi16(0x80));
        for (std::size_t j = 0; j < lanes; j += 8) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + j));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks_of + j), _mm_srli_epi16(c, 6));
        }
        read_table<true>(blocks_of, lanes, tables::WRITE_INDEX, blocks_of);
        for (std::size_t j = 0; j < lanes; j += 8) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + j));
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks_of + j));
            __m128i at =
                _mm_add_epi16(_mm_slli_epi16(block, 6), _mm_and_si128(c, _mm_set1_epi16(0x3F)));
            at = _mm_mask_mov_epi16(at, _mm_cmpeq_epi16_mask(block, _mm_setzero_si128()),
                                    _mm_set1_epi16(1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entries + j), at);
        }
        read_table<true>(entries, lanes, tables::WRITE_BLOCKS, entries);
        // Writing.
        for (std::size_t k = 0; k < sorted_count; ++k) {
            const Sorted& b = sorted[k];
            const std::uint8_t* at = in + i;
            __m512i v = _mm512_loadu_si512(at);
            __m512i next = _mm512_loadu_si512(at + 1);
            std::uint64_t high = _mm512_movepi8_mask(v);
            LineEnds ends = line_ends<LINES>(v, next);
            std::uint64_t bad = b.bad;
            if ((high | bad | ends.doubled) == 0) {
                o += put_ascii(out + o, v, ends.dropped);
                i += 64;
                called = 0;
                carried = false;
                continue;
            }
            std::uint64_t single = 0;  // characters that write one byte
            __m512i b0 = v;
            if (carried)
                b0 = _mm512_mask_mov_epi8(b0, 1, _mm512_set1_epi8(static_cast<char>(carried_low)));
            std::uint64_t kept_carried = carried ? 1 : 0;
            if (b.whole != 0) {
                unsigned count = static_cast<unsigned>(std::popcount(b.whole));
                __mmask32 lanes_here = _bzhi_u32(~0U, count);
                __m512i c = _mm512_maskz_loadu_epi16(lanes_here, points + b.lane);
                __m512i e = _mm512_maskz_loadu_epi16(lanes_here, entries + b.lane);
                __mmask32 kana = lanes_here & word_range(c, 0xFF61, 0xFF9F);
                __mmask32 user = 0;
                if constexpr (TO == ENCODING_CP932) {
                    // The user-defined area, which CP932 writes by arithmetic.
                    user = word_range(c, unicode::USER_DEFINED_FIRST, unicode::USER_DEFINED_LAST);
                }
                e = _mm512_maskz_mov_epi16(~kana & ~user, e);
                __mmask32 done = kana | _mm512_cmpge_epu16_mask(e, words(0x8140));
                __m512i code = e;
                if constexpr (TO == ENCODING_CP932) {
                    // A character of CP932 alone, but the last of them, whose entry ends the table.
                    __mmask32 own = lanes_here & word_range(e, unicode::CP932_OWN_ENTRY,
                                                            unicode::CP932_OWN_ENTRY +
                                                                tables::CP932_OWN_COUNT - 2);
                    if (own != 0) {
                        alignas(64) std::uint16_t k_words[40];
                        alignas(64) std::uint16_t own_codes[40];
                        __m512i kk =
                            _mm512_maskz_sub_epi16(own, e, words(unicode::CP932_OWN_ENTRY));
                        _mm512_store_si512(k_words, kk);
                        _mm_store_si128(reinterpret_cast<__m128i*>(k_words + 32),
                                        _mm_setzero_si128());
                        read_table<false>(k_words, count, tables::CP932_OWN, own_codes);
                        code = _mm512_mask_mov_epi16(code, own, _mm512_load_si512(own_codes));
                        done |= own;
                    }
                }
                __m512i kana_byte = _mm512_sub_epi16(c, words(unicode::KATAKANA_BASE & 0xFFFF));
                if constexpr (TO == ENCODING_EUC_JP) {
                    // The cell from its Shift_JIS code by the pair's arithmetic (sjis_to_jis),
                    // with the high bits set; katakana after 0x8E.
                    __m512i f = _mm512_srli_epi16(code, 8);
                    __m512i s = _mm512_and_si512(code, words(0xFF));
                    __mmask32 low_lead = _mm512_cmple_epu16_mask(f, words(0x9F));
                    f = _mm512_sub_epi16(
                        f, _mm512_mask_blend_epi16(low_lead, words(0xB1), words(0x71)));
                    f = _mm512_add_epi16(_mm512_add_epi16(f, f), words(1));
                    s = _mm512_mask_sub_epi16(s, _mm512_cmpgt_epu16_mask(s, words(0x7F)), s,
                                              words(1));
                    __mmask32 even = _mm512_cmpge_epu16_mask(s, words(0x9E));
                    f = _mm512_mask_add_epi16(f, even, f, words(1));
                    s = _mm512_sub_epi16(s,
                                         _mm512_mask_blend_epi16(even, words(0x1F), words(0x7D)));
                    code = _mm512_or_si512(
                        _mm512_slli_epi16(
                            _mm512_and_si512(_mm512_add_epi16(f, words(0x80)), words(0xFF)), 8),
                        _mm512_and_si512(_mm512_add_epi16(s, words(0x80)), words(0xFF)));
                    code = _mm512_mask_mov_epi16(code, kana,
                                                 _mm512_or_si512(words(0x8E00), kana_byte));
                } else {
                    code = _mm512_mask_mov_epi16(code, kana, _mm512_slli_epi16(kana_byte, 8));
                    single = _pdep_u64(kana, b.whole);
                }
                bad |= _pdep_u64(lanes_here & ~done, b.whole);
                // Over each character's lead byte and first continuation, its code, high byte
                // first.
                const __m512i swap =
                    _mm512_set_epi8(62, 63, 60, 61, 58, 59, 56, 57, 54, 55, 52, 53, 50, 51, 48, 49,
                                    46, 47, 44, 45, 42, 43, 40, 41, 38, 39, 36, 37, 34, 35, 32, 33,
                                    30, 31, 28, 29, 26, 27, 24, 25, 22, 23, 20, 21, 18, 19, 16, 17,
                                    14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
                __m512i swapped = _mm512_permutexvar_epi8(swap, code);
                b0 = _mm512_mask_expand_epi8(b0, b.whole | (b.whole << 1), swapped);
                // The second byte of a character at the last place, for the next block's first.
                carried_low = _mm_extract_epi8(
                    _mm512_castsi512_si128(_mm512_permutexvar_epi8(
                        _mm512_set1_epi8(static_cast<char>(2 * count - 1)), swapped)),
                    0);
            }
            std::uint64_t taken = before_first(bad);
            std::uint64_t kept =
                ((~high & ~ends.dropped) | b.whole | ((b.whole & ~single) << 1) | kept_carried) &
                taken;
            if constexpr (LINES == LINES_TO_WINDOWS) {
                b0 = _mm512_mask_mov_epi8(b0, ends.doubled, bytes64(0x0D));
                o += put_places(out + o, b0, bytes64(0x0A), kept, ends.doubled & taken);
            } else {
                _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(kept, b0));
                o += static_cast<std::size_t>(std::popcount(kept));
            }
            if (bad != 0) return {i + static_cast<std::size_t>(std::countr_zero(bad)), o};
            called = (b.whole >> 63) | ((b.three >> 63) << 1) | ((b.three >> 62) & 1);
            carried = ((b.whole & ~single) >> 63) != 0;
            i += 64;
        }
    }
    // The continuations of the last block's last character, and the second byte that one at
    // its last place writes.
    if (carried) out[o++] = static_cast<std::uint8_t>(carried_low);
    i += static_cast<std::size_t>(std::popcount(called));
    return {i, o};
}

// The runs of a direction with a kernel above: the kernel, then ASCII in blocks where fewer
// bytes are left than it takes.
template <Encoding FROM, Encoding TO>
struct UnicodeRuns {
    template <LineRule LINES>
    static BlockResult kernel(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                              std::size_t room) {
        if constexpr (TO == ENCODING_UTF8) {
            return family_to_utf8<FROM, LINES>(in, n, out, room);
        } else {
            return utf8_to_family<TO, LINES>(in, n, out, room);
        }
    }
    BlockResult operator()(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room, LineRule lines) const {
        BlockResult done = lines == LINES_TO_UNIX      ? kernel<LINES_TO_UNIX>(in, n, out, room)
                           : lines == LINES_TO_WINDOWS ? kernel<LINES_TO_WINDOWS>(in, n, out, room)
                                                       : kernel<LINES_KEPT>(in, n, out, room);
        if (done.taken < n && in[done.taken] < 0x80) {
            BlockResult more = wide::AsciiCopy<Avx512>{}(
                in + done.taken, n - done.taken, out + done.written, room - done.written, lines);
            done.taken += more.taken;
            done.written += more.written;
        }
        return done;
    }
};

template <Encoding FROM, Encoding TO>
constexpr bool has_unicode_kernel() {
    bool family_from =
        FROM == ENCODING_SHIFT_JIS || FROM == ENCODING_CP932 || FROM == ENCODING_EUC_JP;
    bool family_to = TO == ENCODING_SHIFT_JIS || TO == ENCODING_CP932 || TO == ENCODING_EUC_JP;
    return (family_from && TO == ENCODING_UTF8) || (FROM == ENCODING_UTF8 && family_to);
}

template <Encoding FROM, Encoding TO>
struct Avx512Table {
    static BlockResult run(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room, LineRule lines) {
        if constexpr (has_unicode_kernel<FROM, TO>()) {
            return table_block<FROM, TO>(in, n, out, room, lines, UnicodeRuns<FROM, TO>{});
        } else {
            return table_block<FROM, TO>(in, n, out, room, lines, wide::AsciiCopy<Avx512>{});
        }
    }
};

}  // namespace

const Kernels AVX512_KERNELS = {
    "avx512",
    has_avx512,
    avx512_euc_to_sjis,
    avx512_sjis_to_euc,
    avx512_euc_runs,
    avx512_ascii_runs,
    avx512_count_lines,
    table_converters<Avx512Table>(),
    scans_by_encoding({avx512_ascii_runs, avx512_sjis_scan, avx512_euc_scan, avx512_utf8_scan}),
    avx512_sjis_extensions,
};

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#pragma GCC diagnostic pop
#endif
