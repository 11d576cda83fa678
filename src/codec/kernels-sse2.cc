// The kernels of x86-64, where every processor has SSE2: 16 bytes at a time, without a branch
// on the bytes. The arithmetic pair's byte arithmetic, its EUC-JP check, the scans of the
// readings and the runs of ASCII of every direction through Unicode are those of
// codec/kernels-vector.h over 16-byte vectors, whose tests give vectors of bytes of all ones or
// none; where SSE2 has a cheaper form of a step than the template's general one (a pair's two
// bytes merged with one mask and a shift, a range that ends at 0xFF by an unsigned maximum), it
// gives it here.
#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/codec.h"
#include "codec/kernels-vector.h"
#include "codec/kernels-x86.h"
#include "codec/kernels.h"
#include "codec/rules.h"
#include "codec/table_block.h"
#include "codec/unicode_rules.h"

namespace {

struct Sse2 {
    using V = __m128i;
    using VMask = __m128i;  // all ones in the bytes where the test holds
    using Bits = std::uint32_t;
    static constexpr std::size_t WIDTH = 16;

    static V load(const std::uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    static void store(std::uint8_t* at, V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
    }
    static V splat(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static V zero() { return _mm_setzero_si128(); }

    static VMask eq(V v, int b) { return _mm_cmpeq_epi8(v, splat(b)); }
    // The range moved to the bottom of the signed bytes, where one signed compare bounds it; one
    // that reaches 0xFF by the unsigned maximum.
    static VMask in_range(V v, int lo, int hi) {
        if (lo == 0x80 && hi == 0xFF) return high(v);
        if (hi == 0xFF) return _mm_cmpeq_epi8(_mm_max_epu8(v, splat(lo)), v);
        return _mm_cmpgt_epi8(splat(hi - lo - 127), _mm_add_epi8(v, splat(-128 - lo)));
    }
    static VMask high(V v) { return _mm_cmpgt_epi8(zero(), v); }
    static VMask either(VMask a, VMask b) { return _mm_or_si128(a, b); }
    static VMask both(VMask a, VMask b) { return _mm_and_si128(a, b); }
    static VMask but_not(VMask a, VMask b) { return _mm_andnot_si128(b, a); }

    static Bits bits(VMask m) { return static_cast<Bits>(_mm_movemask_epi8(m)); }
    static Bits high_bits(V v) { return static_cast<Bits>(_mm_movemask_epi8(v)); }
    static Bits high_or(V v, VMask m) { return bits(_mm_or_si128(v, m)); }
    // v where the mask does not hold: its top bits are the bytes of 0x80 and above outside it.
    static V high_but_not(V v, VMask m) { return _mm_andnot_si128(m, v); }
    // Byte p all ones where bit p is set: bits 0..7 spread over bytes 0..7 and 8..15 over the
    // rest, each byte keeping its own bit.
    static VMask from_bits(Bits b) {
        __m128i v = _mm_cvtsi32_si128(static_cast<int>(b));
        v = _mm_unpacklo_epi8(v, v);
        v = _mm_unpacklo_epi16(v, v);
        v = _mm_unpacklo_epi32(v, v);
        const __m128i select =
            _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
        return _mm_cmpeq_epi8(_mm_and_si128(v, select), select);
    }
    // Without a blend: the bits where the two differ, taken where the mask is set (two steps
    // for two constants).
    static V select(VMask m, V if_set, V if_clear) {
        return _mm_xor_si128(if_clear, _mm_and_si128(m, _mm_xor_si128(if_set, if_clear)));
    }
    static V masked(VMask m, V v) { return _mm_and_si128(m, v); }
    // 1 more where the mask is set: the mask is -1 there.
    static V add_one(VMask m, V v) { return _mm_sub_epi8(v, m); }

    static V add(V a, V b) { return _mm_add_epi8(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
    static V half_down(V v) { return _mm_and_si128(_mm_srli_epi16(v, 1), splat(0x7F)); }
    static std::uint64_t sum_bytes(V v) {
        __m128i sums = _mm_sad_epu8(v, zero());
        return static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
    // [prior's last byte, v's bytes 0..14].
    static V before(V v, V prior) {
        return _mm_or_si128(_mm_slli_si128(v, 1), _mm_srli_si128(prior, 15));
    }

    // The arithmetic's merge with one mask: the second bytes' mask is the first bytes' shifted
    // by a byte, with byte 0 set when it is carried.
    static V merge_pairs(V v, Bits firsts, Bits carry, V first, V second) {
        __m128i first_mask = from_bits(firsts);
        __m128i second_mask =
            _mm_or_si128(_mm_slli_si128(first_mask, 1),
                         _mm_cvtsi32_si128(static_cast<int>((0U - carry) & 0xFF)));
        __m128i pairs =
            _mm_or_si128(_mm_and_si128(first_mask, first), _mm_and_si128(second_mask, second));
        return _mm_or_si128(pairs, _mm_andnot_si128(_mm_or_si128(first_mask, second_mask), v));
    }
};

std::size_t sse2_ascii_runs(const std::uint8_t* in, std::size_t n, LineRule lines,
                            RunLines* found) {
    return wide::ascii_runs<Sse2>(in, n, lines, found);
}

std::uint64_t sse2_count_lines(const std::uint8_t* in, std::size_t n) {
    return wide::count_lines<Sse2>(in, n);
}

std::size_t sse2_euc_runs(const std::uint8_t* in, std::size_t n, bool cr_lf_rule, RunLines* lines) {
    return cr_lf_rule ? wide::euc_runs<Sse2, true>(in, n, lines)
                      : wide::euc_runs<Sse2, false>(in, n, lines);
}

BlockResult sse2_euc_to_sjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room) {
    return convert_block(in, n, out, room, wide::euc_to_sjis_runs<Sse2>, euc_to_sjis_character);
}

BlockResult sse2_sjis_to_euc(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room) {
    return convert_block(in, n, out, room, wide::sjis_to_euc_runs<Sse2>, sjis_to_euc_character);
}

std::size_t sse2_sjis_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    return wide::sjis_scan<Sse2>(in, n, lines, found);
}

std::size_t sse2_euc_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    return wide::euc_scan<Sse2>(in, n, lines, found);
}

std::size_t sse2_utf8_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    return wide::utf8_scan<Sse2>(in, n, lines, found);
}

std::size_t sse2_sjis_extensions(const std::uint8_t* in, std::size_t n) {
    return wide::sjis_extensions<Sse2>(in, n);
}

template <Encoding FROM, Encoding TO>
struct Sse2Table {
    static BlockResult run(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room, LineRule lines) {
        return table_block<FROM, TO>(in, n, out, room, lines, wide::AsciiCopy<Sse2>{});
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
