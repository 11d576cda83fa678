// The AVX-512 kernels of x86-64, 64 bytes at a time: the seed's arithmetic, its EUC-JP check,
// the scans of the readings and the runs of ASCII of every direction through Unicode are those
// of codec/kernels-vector.h over 64-byte vectors, whose tests give mask registers. The set is
// offered only where the processor has AVX-512 F, BW, VL, VBMI and VBMI2, BMI1, BMI2 and
// POPCNT (kernels-x86.cc); everything here is compiled for them by the target pragma below,
// which comes after every header whose functions others share, so that none of those is
// compiled for AVX-512 here and then taken by a file that runs everywhere.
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

    static V add(V a, V b) { return _mm512_add_epi8(a, b); }
    static V sub(V a, V b) { return _mm512_sub_epi8(a, b); }
    static V and_(V a, V b) { return _mm512_and_si512(a, b); }
    static V or_(V a, V b) { return _mm512_or_si512(a, b); }
    static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
    static V half_down(V v) { return _mm512_and_si512(_mm512_srli_epi16(v, 1), splat(0x7F)); }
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

template <Encoding FROM, Encoding TO>
struct Avx512Table {
    static BlockResult run(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room, LineRule lines) {
        return table_block<FROM, TO>(in, n, out, room, lines, wide::AsciiCopy<Avx512>{});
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
    {avx512_sjis_scan, avx512_euc_scan, avx512_sjis_scan, avx512_utf8_scan},
};

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#pragma GCC diagnostic pop
#endif
