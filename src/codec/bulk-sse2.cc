// The bulk paths of x86-64, where every processor has SSE2: ASCII and JIS X 0208 pairs are
// converted 16 bytes at a time, both kinds together and without a branch on the bytes. The
// blocks lie one after the other; a pair that the end of a block cuts in two is finished in
// the next, which carries one bit for it. The run ends before its first character that is
// anything else (half-width katakana, a byte that Shift_JIS drops, a malformed pair), which
// goes to the character rule, or when fewer than 16 bytes of input or of room are left.
#include <emmintrin.h>

#include <bit>

#include "codec/bulk.h"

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

BlockResult sse2_euc_to_sjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room) {
    return convert_block(in, n, out, room, euc_to_sjis_runs, euc_to_sjis_character);
}

BlockResult sse2_sjis_to_euc(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room) {
    return convert_block(in, n, out, room, sjis_to_euc_runs, sjis_to_euc_character);
}

constexpr BulkPath PATHS[] = {
    {"sse2", sse2_euc_to_sjis, sse2_sjis_to_euc},
    SCALAR_BULK_PATH,
};

}  // namespace

std::span<const BulkPath> bulk_paths() {
    return PATHS;
}
