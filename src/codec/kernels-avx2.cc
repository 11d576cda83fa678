// The AVX2 kernels of x86-64, 32 bytes at a time: the arithmetic pair's byte arithmetic, its EUC-JP
// check, the scans of the readings and the runs of ASCII of every direction through Unicode are
// those of codec/kernels-vector.h over 32-byte vectors. The set is offered only where the processor
// has AVX2, BMI1, BMI2 and POPCNT (kernel_sets-x86.cc); everything here is compiled for them by the
// target pragma below, which comes after every header whose functions others share, so that
// none of those is compiled for AVX2 here and then taken by a file that runs everywhere.
#include <immintrin.h>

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

bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

}  // namespace

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
// GCC warns of the vector arguments of the lambdas here as if they were not compiled for the
// target; they are, and none of them is called from another file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif

#include "codec/kernels-vector.h"
#include "codec/table_block.h"

namespace {

struct Avx2 {
    using V = __m256i;
    using VMask = __m256i;  // all ones in the bytes where the test holds
    using Bits = std::uint32_t;
    static constexpr std::size_t WIDTH = 32;
    static constexpr bool POPCNT = true;  // compiled with it (the target pragma above)

    static V load(const std::uint8_t* at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    static void store(std::uint8_t* at, V v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
    }
    static V splat(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static V zero() { return _mm256_setzero_si256(); }

    static VMask eq(V v, int b) { return _mm256_cmpeq_epi8(v, splat(b)); }
    // The range moved to the bottom of the signed bytes, where one signed compare bounds it.
    static VMask in_range(V v, int lo, int hi) {
        return _mm256_cmpgt_epi8(splat(hi - lo - 127), _mm256_add_epi8(v, splat(-128 - lo)));
    }
    static VMask high(V v) { return _mm256_cmpgt_epi8(zero(), v); }
    static VMask either(VMask a, VMask b) { return _mm256_or_si256(a, b); }
    static VMask both(VMask a, VMask b) { return _mm256_and_si256(a, b); }
    static VMask but_not(VMask a, VMask b) { return _mm256_andnot_si256(b, a); }

    static Bits bits(VMask m) { return static_cast<Bits>(_mm256_movemask_epi8(m)); }
    static Bits high_bits(V v) { return static_cast<Bits>(_mm256_movemask_epi8(v)); }
    static Bits high_or(V v, VMask m) { return bits(_mm256_or_si256(v, m)); }
    // v where the mask does not hold: its top bits are the bytes of 0x80 and above outside it.
    static V high_but_not(V v, VMask m) { return _mm256_andnot_si256(m, v); }
    // Byte p all ones where bit p is set: each byte takes the byte of the bits that holds its
    // bit, and keeps that bit alone.
    static VMask from_bits(Bits b) {
        __m256i v = _mm256_set1_epi32(static_cast<int>(b));
        const __m256i spread = _mm256_setr_epi64x(0x0000000000000000, 0x0101010101010101,
                                                  0x0202020202020202, 0x0303030303030303);
        v = _mm256_shuffle_epi8(v, spread);
        const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
        return _mm256_cmpeq_epi8(_mm256_and_si256(v, select), select);
    }
    static V select(VMask m, V if_set, V if_clear) {
        return _mm256_blendv_epi8(if_clear, if_set, m);
    }
    static V masked(VMask m, V v) { return _mm256_and_si256(m, v); }
    // 1 more where the mask is set: the mask is -1 there.
    static V add_one(VMask m, V v) { return _mm256_sub_epi8(v, m); }

    static V add(V a, V b) { return _mm256_add_epi8(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    static V half_down(V v) { return _mm256_and_si256(_mm256_srli_epi16(v, 1), splat(0x7F)); }
    static std::uint64_t sum_bytes(V v) {
        __m256i sums = _mm256_sad_epu8(v, zero());
        __m128i both =
            _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(both)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(both, 8)));
    }
    // [prior's last byte, v's bytes 0..30]: each 128-bit lane joined with the one before it.
    static V before(V v, V prior) {
        return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(prior, v, 0x21), 15);
    }
};

std::size_t avx2_ascii_runs(const std::uint8_t* in, std::size_t n, LineRule lines,
                            RunLines* found) {
    return wide::ascii_runs<Avx2>(in, n, lines, found);
}

std::uint64_t avx2_count_lines(const std::uint8_t* in, std::size_t n) {
    return wide::count_lines<Avx2>(in, n);
}

std::size_t avx2_euc_runs(const std::uint8_t* in, std::size_t n, bool cr_lf_rule, RunLines* lines) {
    return cr_lf_rule ? wide::euc_runs<Avx2, true>(in, n, lines)
                      : wide::euc_runs<Avx2, false>(in, n, lines);
}

BlockResult avx2_euc_to_sjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room) {
    return convert_block(in, n, out, room, wide::euc_to_sjis_runs<Avx2>, euc_to_sjis_character);
}

BlockResult avx2_sjis_to_euc(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room) {
    return convert_block(in, n, out, room, wide::sjis_to_euc_runs<Avx2>, sjis_to_euc_character);
}

std::size_t avx2_sjis_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    return wide::sjis_scan<Avx2>(in, n, lines, found);
}

std::size_t avx2_euc_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    return wide::euc_scan<Avx2>(in, n, lines, found);
}

std::size_t avx2_utf8_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    return wide::utf8_scan<Avx2>(in, n, lines, found);
}

std::size_t avx2_sjis_extensions(const std::uint8_t* in, std::size_t n) {
    return wide::sjis_extensions<Avx2>(in, n);
}

template <Encoding FROM, Encoding TO>
struct Avx2Table {
    static BlockResult run(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room, LineRule lines) {
        return table_block<FROM, TO>(in, n, out, room, lines, wide::AsciiCopy<Avx2>{});
    }
};

}  // namespace

const Kernels AVX2_KERNELS = {
    "avx2",
    has_avx2,
    avx2_euc_to_sjis,
    avx2_sjis_to_euc,
    avx2_euc_runs,
    avx2_ascii_runs,
    avx2_count_lines,
    table_converters<Avx2Table>(),
    scans_by_encoding({avx2_ascii_runs, avx2_sjis_scan, avx2_euc_scan, avx2_utf8_scan}),
    avx2_sjis_extensions,
};

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#pragma GCC diagnostic pop
#endif
