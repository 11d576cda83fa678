// The kernels of the vector sets, written once over an instruction set `I` that gives vectors
// of I::WIDTH bytes (16, 32 or 64) and the tests and arithmetic on them. A kernel file includes
// this header after its target pragma, so that every function here is compiled for its
// instruction set; all of it lies in an anonymous namespace, each file's copy its own.
//
// What I gives (each a static member function, V a vector of bytes, VMask the result of a
// test, Bits one bit per byte, bit p for byte p):
//   V load(const std::uint8_t*), void store(std::uint8_t*, V), V splat(int), V zero()
//   VMask eq(V, int), in_range(V, lo, hi) (unsigned, lo..hi; not 0..0xFF), high(V) (0x80
//   and above), either, both, but_not(a, b) (a and not b)
//   Bits bits(VMask), high_bits(V) (the bytes of 0x80 and above), VMask from_bits(Bits)
//   V select(VMask, V if_set, V if_clear), masked(VMask, V) (zero where clear)
//   V add, sub, and_, or_, xor_ (bytewise), half_down(V) ((b >> 1) in each byte),
//   std::uint64_t sum_bytes(V) (the sum of its bytes, unsigned),
//   V before(V v, V prior) (byte p is byte p - 1 of v, byte 0 the last byte of prior)
// and, where it has a cheaper form of a step than the general one here, that form:
//   V merge_pairs(V v, Bits firsts, Bits carry, V first, V second) (merge below),
//   V add_one(VMask, V) (1 more where the mask holds), Bits high_or(V, VMask) (the bits of the
//   bytes of 0x80 and above or where the mask holds), V high_but_not(V, VMask) (a vector whose
//   top bits are those of the bytes of 0x80 and above where the mask does not hold).
//
// Each kernel does a block of I::WIDTH bytes at a time what the scalar set does a byte or a
// word at a time; the tests of the kernels hold every set against the scalar one and the rules.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "codec/kernels.h"
#include "codec/rules.h"

namespace {

namespace wide {

template <typename I>
using Bits = typename I::Bits;

// Bit p set: byte p is the first byte of a pair, for a block whose byte 0 is the second byte of
// a pair begun before when `carry` is 1. `leads` has bit p set when byte p would begin a pair
// if a character began there. Any byte after a byte that begins no pair (a one-byte
// character, or the second byte of a pair) is a character start, and so is byte 0 unless
// carried; so each run of lead bytes begins on a start, and every other byte of it is one.
// Adding the first bit of a run carries through the run and clears it, which clears the runs
// that begin at an even position. Both carries are worked out at once, so that only a choice
// waits for the block before.
template <typename B>
inline B pair_starts(B leads, B carry) {
    constexpr B EVEN = static_cast<B>(0x5555555555555555ULL);
    constexpr B ODD = static_cast<B>(0xAAAAAAAAAAAAAAAAULL);
    auto starts = [](B l) {
        B run_starts = l & ~static_cast<B>(l << 1);
        B even_runs = l & ~static_cast<B>(l + (run_starts & EVEN));
        return static_cast<B>((even_runs & EVEN) | (l & ~even_runs & ODD));
    };
    B uncarried = starts(leads);
    B carried = starts(leads & ~B{1});
    return carry != 0 ? carried : uncarried;
}

template <typename B>
inline std::size_t first_bit(B bits) {
    return static_cast<std::size_t>(std::countr_zero(bits));
}

// The bytes that end a run of ASCII under the line rule: 0x80 and above, CR and 0x1A where
// the rule looks at them.
template <typename I>
inline typename I::VMask run_ends(typename I::V v, LineRule lines) {
    typename I::VMask ends = I::high(v);
    if (lines != LINES_KEPT) ends = I::either(ends, I::eq(v, 0x0D));
    if (lines == LINES_TO_UNIX) ends = I::either(ends, I::eq(v, 0x1A));
    return ends;
}

// The bits of the bytes of 0x80 and above or where `m` holds; by the instruction set's own form
// where it has a cheaper one (I::high_or: the sign bits of the bytes or'd with the mask's).
template <typename I>
inline Bits<I> high_or(typename I::V v, typename I::VMask m) {
    if constexpr (requires { I::high_or(v, m); }) {
        return I::high_or(v, m);
    } else {
        return I::high_bits(v) | I::bits(m);
    }
}

// The bits of run_ends, and with `lf` of the LFs too.
template <typename I>
inline Bits<I> run_end_bits(typename I::V v, LineRule lines, bool lf = false) {
    if (lines == LINES_KEPT && !lf) return I::high_bits(v);
    typename I::VMask m = lf ? I::eq(v, 0x0A) : I::eq(v, 0x0D);
    if (lines != LINES_KEPT && lf) m = I::either(m, I::eq(v, 0x0D));
    if (lines == LINES_TO_UNIX) m = I::either(m, I::eq(v, 0x1A));
    return high_or<I>(v, m);
}

// The same with LF where the rule writes it as CR LF.
template <typename I>
inline Bits<I> copy_ends(typename I::V v, LineRule lines) {
    return run_end_bits<I>(v, lines, lines == LINES_TO_WINDOWS);
}

// 1 more in the bytes where `m` holds; by the instruction set's own form where it has a
// cheaper one (I::add_one).
template <typename I>
inline typename I::V add_one(typename I::VMask m, typename I::V v) {
    if constexpr (requires { I::add_one(m, v); }) {
        return I::add_one(m, v);
    } else {
        return I::add(v, I::masked(m, I::splat(1)));
    }
}

// The LFs of whole vectors, counted in their byte lanes and summed before a lane can overflow:
// a step a vector, where a count of each vector's mask would take several.
template <typename I>
class LaneCount {
  public:
    // Written out, so that the kernel files' target pragmas cover it as they do every
    // function here: an implicit constructor would be compiled without them.
    LaneCount() : counts_(I::zero()) {}
    void add(typename I::V v) {
        counts_ = add_one<I>(I::eq(v, 0x0A), counts_);
        if (++vectors_ == 255) sum();
    }
    // `count` vectors at once, `count` at most 255.
    void add(const typename I::V* v, int count) {
        if (vectors_ + count > 255) sum();
        for (int k = 0; k < count; ++k) counts_ = add_one<I>(I::eq(v[k], 0x0A), counts_);
        vectors_ += count;
    }
    // Most scans of short runs add no vector at all.
    std::uint64_t total() {
        if (vectors_ != 0) sum();
        return total_;
    }

  private:
    void sum() {
        total_ += I::sum_bytes(counts_);
        counts_ = I::zero();
        vectors_ = 0;
    }

    typename I::V counts_;
    int vectors_ = 0;
    std::uint64_t total_ = 0;
};

// Whether the set counts the bits of a mask in one step (I::POPCNT).
template <typename I>
constexpr bool has_popcnt() {
    if constexpr (requires { I::POPCNT; }) {
        return I::POPCNT;
    } else {
        return false;
    }
}

// The bits set in `bits`: one by one where the set has no POPCNT, for the few LFs before a
// stop, which would otherwise call a routine.
template <typename I>
inline std::uint64_t count_bits(Bits<I> bits) {
    if constexpr (has_popcnt<I>()) {
        return static_cast<std::uint64_t>(std::popcount(bits));
    } else {
        std::uint64_t count = 0;
        for (; bits != 0; bits &= bits - 1) ++count;
        return count;
    }
}

// The LFs of the vectors that a scan proves: each mask counted at once where the set has
// POPCNT, else in the byte lanes.
template <typename I>
class LfCount {
  public:
    LfCount() {}  // written out, as LaneCount's
    void add(typename I::V v) {
        if constexpr (has_popcnt<I>()) {
            total_ += static_cast<std::uint64_t>(std::popcount(I::bits(I::eq(v, 0x0A))));
        } else {
            lanes_.add(v);
        }
    }
    // A block of 64 bytes (Block64 below).
    template <typename Block>
    void add_block(const Block& b) {
        if constexpr (has_popcnt<I>()) {
            total_ += static_cast<std::uint64_t>(std::popcount(b.lf()));
        } else {
            lanes_.add(b.v, Block::PARTS);
        }
    }
    std::uint64_t total() { return total_ + lanes_.total(); }

  private:
    LaneCount<I> lanes_;
    std::uint64_t total_ = 0;
};

// ---- ASCII ----

// The front of in[0..n) that is ASCII without the line rule's bytes, with its LFs.
template <typename I>
std::size_t ascii_runs(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    constexpr std::size_t W = I::WIDTH;
    std::size_t i = 0;
    LfCount<I> lfs;
    std::uint64_t count = 0;
    while (i + W <= n) {
        typename I::V v = I::load(in + i);
        Bits<I> ends = run_end_bits<I>(v, lines);
        if (ends != 0) {
            Bits<I> lf = I::bits(I::eq(v, 0x0A));
            Bits<I> before = static_cast<Bits<I>>((ends & (0 - ends)) - 1);
            count += count_bits<I>(lf & before);
            i += first_bit(ends);
            break;
        }
        lfs.add(v);
        i += W;
    }
    count += lfs.total();
    if (count != 0) {
        found->count += count;
        std::size_t k = i;
        while (in[k - 1] != 0x0A) --k;
        found->line_start = k;
    }
    return i;
}

// The LFs in the byte lanes of up to 255 vectors at a time, then summed.
template <typename I>
std::uint64_t count_lines(const std::uint8_t* in, std::size_t n) {
    constexpr std::size_t W = I::WIDTH;
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (i + W <= n) {
        typename I::V counts = I::zero();
        for (int k = 0; k < 255 && i + W <= n; ++k, i += W) {
            counts = add_one<I>(I::eq(I::load(in + i), 0x0A), counts);
        }
        count += I::sum_bytes(counts);
    }
    for (; i < n; ++i) count += in[i] == 0x0A;
    return count;
}

// ASCII under the line rule from in[i], out[o] on, a block at a time, each block stored whole;
// at a byte that the rule looks at, the common cases on the spot (a CR LF read as LF, an LF
// written as CR LF, a CR alone), and a stop at any other.
template <typename I>
BlockResult ascii_copy_lines(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room, LineRule lines, std::size_t i, std::size_t o) {
    constexpr std::size_t W = I::WIDTH;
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
        Bits<I> ends = 0;
        while (i + W <= n && o + W <= room) {
            typename I::V v = I::load(in + i);
            I::store(out + o, v);
            ends = copy_ends<I>(v, lines);
            if (ends != 0) break;
            i += W;
            o += W;
        }
        if (ends == 0) break;
        std::size_t k = first_bit(ends);
        i += k;
        o += k;
    }
    return {i, o};
}

// The runs of the directions through Unicode: ASCII up to a byte of 0x80 or above, with the
// line ends that the line rule turns into the other kind; its other bytes out of line.
template <typename I>
struct AsciiCopy {
    BlockResult operator()(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room, LineRule lines) const {
        constexpr std::size_t W = I::WIDTH;
        std::size_t i = 0;
        std::size_t o = 0;
        while (i + W <= n && o + W <= room) {
            typename I::V v = I::load(in + i);
            I::store(out + o, v);
            Bits<I> ends = copy_ends<I>(v, lines);
            if (ends == 0) {
                i += W;
                o += W;
                continue;
            }
            std::size_t k = first_bit(ends);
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
            return ascii_copy_lines<I>(in, n, out, room, lines, i, o);
        }
        return {i, o};
    }
};

// ---- The arithmetic pair ----

// The converted first bytes where `firsts` is set, the converted second bytes after them (at
// byte 0 too when carried), every other byte as it is; by the instruction set's own form where
// it has a cheaper one (I::merge_pairs).
template <typename I>
inline typename I::V merge(typename I::V v, Bits<I> firsts, Bits<I> carry, typename I::V first,
                           typename I::V second) {
    if constexpr (requires { I::merge_pairs(v, firsts, carry, first, second); }) {
        return I::merge_pairs(v, firsts, carry, first, second);
    } else {
        Bits<I> seconds = static_cast<Bits<I>>(firsts << 1) | carry;
        return I::select(I::from_bits(firsts), first, I::select(I::from_bits(seconds), second, v));
    }
}

// EUC-JP to Shift_JIS: 0x00..0x7F as they are, 0xA1..0xFE 0xA1..0xFE by the arithmetic.
template <typename I>
std::size_t euc_to_sjis_runs(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room) {
    constexpr std::size_t W = I::WIDTH;
    constexpr Bits<I> LAST = Bits<I>{1} << (W - 1);
    std::size_t i = 0;
    Bits<I> carry = 0;
    typename I::V prior = I::zero();
    while (i + W <= n && i + W <= room) {
        typename I::V v = I::load(in + i);
        // Every byte of 0x80..0xFF begins a pair, 0x8E included.
        Bits<I> firsts = pair_starts<Bits<I>>(I::high_bits(v), carry);
        Bits<I> jis = I::bits(I::in_range(v, 0xA1, 0xFE));
        // A pair whose bytes are not both 0xA1..0xFE; the second byte of the last pair is
        // in the next block, which looks at it.
        Bits<I> not_jis = static_cast<Bits<I>>(~jis);
        Bits<I> cut = firsts & (not_jis | ((not_jis >> 1) & ~LAST));
        Bits<I> carried_cut = carry & not_jis;

        // First byte: ((E - 0xA1) >> 1) + 0x81 -> 0x81..0xAF, then 0xA0..0xAF + 0x40.
        typename I::V first = I::add(I::half_down(I::sub(v, I::splat(0xA1))), I::splat(0x81));
        first = I::add(first, I::masked(I::in_range(first, 0xA0, 0xAF), I::splat(0x40)));
        // Second byte: T + 0x9F after an odd E, T - 3 after an even one, then 1 more from
        // 0x7F on, which Shift_JIS skips.
        typename I::V before = I::before(v, prior);
        typename I::VMask odd = I::eq(I::and_(before, I::splat(1)), 1);
        typename I::V second = I::add(v, I::select(odd, I::splat(0x9F), I::splat(0xFD)));
        second = add_one<I>(I::in_range(second, 0x7F, 0xFF), second);

        I::store(out + i, merge<I>(v, firsts, carry, first, second));
        if (carried_cut != 0) return i - 1;
        if (cut != 0) return i + first_bit(cut);
        carry = firsts >> (W - 1);
        prior = v;
        i += W;
    }
    return i - carry;
}

// Shift_JIS to EUC-JP: 0x00..0x7F as they are, 0x81..0x9F 0xE0..0xEF with 0x40..0x7E
// 0x80..0xFC by the arithmetic. A first byte depends on the byte after it.
template <typename I>
std::size_t sjis_to_euc_runs(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                             std::size_t room) {
    constexpr std::size_t W = I::WIDTH;
    constexpr Bits<I> LAST = Bits<I>{1} << (W - 1);
    std::size_t i = 0;
    Bits<I> carry = 0;
    while (i + W < n && i + W <= room) {
        typename I::V v = I::load(in + i);
        typename I::V next = I::load(in + i + 1);
        // Lead bytes 0x81..0x9F 0xE0..0xFC, with bit 5 flipped one range, 0xA1..0xDC; those of
        // JIS X 0208, 0x81..0x9F 0xE0..0xEF, flipped 0xA1..0xCF.
        typename I::V flipped = I::xor_(v, I::splat(0x20));
        Bits<I> firsts = pair_starts<Bits<I>>(I::bits(I::in_range(flipped, 0xA1, 0xDC)), carry);
        Bits<I> jis_leads = I::bits(I::in_range(flipped, 0xA1, 0xCF));
        Bits<I> trails = I::bits(I::but_not(I::in_range(v, 0x40, 0xFC), I::eq(v, 0x7F)));
        Bits<I> singles =
            static_cast<Bits<I>>(~(firsts | static_cast<Bits<I>>(firsts << 1) | carry));
        Bits<I> not_trails = static_cast<Bits<I>>(~trails);
        // A pair outside JIS X 0208 (its second byte looked at by the next block when this
        // one ends inside it), and a one-byte character of 0x80..0xFF.
        Bits<I> cut = (firsts & (static_cast<Bits<I>>(~jis_leads) | ((not_trails >> 1) & ~LAST))) |
                      (singles & I::high_bits(v));
        Bits<I> carried_cut = carry & not_trails;

        // First byte: 2L - 0x61 for 0x81..0x9F, 2L - 0xE1 for 0xE0..0xEF, 1 more before a
        // second byte of 0x9F or more (the even row).
        typename I::V twice = I::add(v, v);
        typename I::V first =
            I::xor_(I::sub(twice, I::splat(0x61)), I::and_(twice, I::splat(0x80)));
        first = add_one<I>(I::in_range(next, 0x9F, 0xFF), first);
        // Second byte: 0x40..0x7E + 0x61, 0x80..0x9E + 0x60, 0x9F..0xFC + 2.
        typename I::V add =
            I::select(I::in_range(v, 0x9F, 0xFF), I::splat(0x02),
                      I::select(I::in_range(v, 0x80, 0xFF), I::splat(0x60), I::splat(0x61)));
        typename I::V second = I::add(v, add);

        I::store(out + i, merge<I>(v, firsts, carry, first, second));
        if (carried_cut != 0) return i - 1;
        if (cut != 0) return i + first_bit(cut);
        carry = firsts >> (W - 1);
        i += W;
    }
    return i - carry;
}

// ---- The checks, 64 bytes at a time ----

// A block of 64 bytes and the 64 after each of its bytes, and one 64-bit mask of a byte test
// over it: bit p for byte p.
template <typename I>
struct Block64 {
    static constexpr int PARTS = static_cast<int>(64 / I::WIDTH);
    typename I::V v[PARTS];
    typename I::V next[PARTS];

    explicit Block64(const std::uint8_t* at) {
        for (int k = 0; k < PARTS; ++k) {
            v[k] = I::load(at + I::WIDTH * k);
            next[k] = I::load(at + I::WIDTH * k + 1);
        }
    }
    template <typename Test>
    std::uint64_t mask(Test test) const {
        std::uint64_t m = 0;
        for (int k = 0; k < PARTS; ++k) {
            m |= static_cast<std::uint64_t>(I::bits(test(v[k], next[k]))) << (I::WIDTH * k);
        }
        return m;
    }
    std::uint64_t high() const {
        std::uint64_t m = 0;
        for (int k = 0; k < PARTS; ++k) {
            m |= static_cast<std::uint64_t>(I::high_bits(v[k])) << (I::WIDTH * k);
        }
        return m;
    }
    std::uint64_t lf() const {
        return mask([](typename I::V x, typename I::V) { return I::eq(x, 0x0A); });
    }
    // Whether the test holds for any byte: one mask of all the parts.
    template <typename Test>
    bool any(Test test) const {
        typename I::VMask m = test(v[0], next[0]);
        for (int k = 1; k < PARTS; ++k) m = I::either(m, test(v[k], next[k]));
        return I::bits(m) != 0;
    }
};

// Whether a byte of the block is of 0x80 and above and outside lo..hi, one test of all its
// parts; by the bytes' own top bits where the set gives them (I::high_but_not), which spares
// a test of 0x80 and above.
template <typename I>
inline bool any_high_outside(const Block64<I>& b, int lo, int hi) {
    using V = typename I::V;
    if constexpr (requires(V v) { I::high_but_not(v, I::high(v)); }) {
        V outside = I::high_but_not(b.v[0], I::in_range(b.v[0], lo, hi));
        for (int k = 1; k < Block64<I>::PARTS; ++k) {
            outside = I::or_(outside, I::high_but_not(b.v[k], I::in_range(b.v[k], lo, hi)));
        }
        return I::high_bits(outside) != 0;
    } else {
        return b.any([lo, hi](V v, V) { return I::but_not(I::high(v), I::in_range(v, lo, hi)); });
    }
}

// The index just after the last LF of in[0..end) (0 when there is none).
inline std::size_t after_last_lf(const std::uint8_t* in, std::size_t end) {
    for (std::size_t k = end; k > 0; --k) {
        if (in[k - 1] == 0x0A) return k;
    }
    return 0;
}

// The arithmetic pair's EUC-JP check, 64 bytes at a time.
template <typename I, bool CR_LF_RULE>
std::size_t euc_runs(const std::uint8_t* in, std::size_t n, RunLines* lines) {
    using V = typename I::V;
    std::size_t i = 0;
    std::uint64_t carry = 0;       // byte i - 1 begins a pair
    std::uint64_t carry_kana = 0;  // and is 0x8E
    std::uint64_t carry_cr = 0;    // byte i - 1 is CR
    LaneCount<I> lfs;
    while (i + 64 + 1 <= n) {
        Block64<I> b(in + i);
        std::uint64_t high = b.high();
        std::uint64_t firsts = pair_starts<std::uint64_t>(high, carry);
        // The common block: every high byte is 0xA1..0xFE, so each pair is whole when its
        // second byte is high; else 0x8E begins half-width katakana (0xA1..0xDF after it) and
        // every other byte of 0x80..0xA0 or 0xFF begins no character.
        bool outside = any_high_outside<I>(b, 0xA1, 0xFE);
        std::uint64_t kana_firsts = 0;
        std::uint64_t bad;
        if (!outside && carry_kana == 0) {
            bad = ((firsts << 1) | carry) & ~high;
        } else {
            std::uint64_t pair_bytes = b.mask([](V v, V) { return I::in_range(v, 0xA1, 0xFE); });
            std::uint64_t ss2 = b.mask([](V v, V) { return I::eq(v, 0x8E); });
            std::uint64_t kana_bytes = b.mask([](V v, V) { return I::in_range(v, 0xA1, 0xDF); });
            kana_firsts = firsts & ss2;
            std::uint64_t pair_firsts_only = firsts & ~ss2;
            bad = (firsts & ~(pair_bytes | ss2)) |
                  (((pair_firsts_only << 1) | (carry & ~carry_kana)) & ~pair_bytes) |
                  (((kana_firsts << 1) | carry_kana) & ~kana_bytes);
        }
        std::uint64_t cr = 0;
        if constexpr (CR_LF_RULE) {
            // Text with LF line ends has few CRs.
            if (carry_cr != 0 || b.any([](V v, V) { return I::eq(v, 0x0D); })) {
                cr = b.mask([](V v, V) { return I::eq(v, 0x0D); });
                bad |= ((cr << 1) | carry_cr) & b.lf();
            }
        }
        // The second byte of the last pair, and the byte after the last CR, are the next
        // block's to look at.
        if (bad != 0) break;
        lfs.add(b.v, Block64<I>::PARTS);
        carry = firsts >> 63;
        carry_kana = kana_firsts >> 63;
        carry_cr = cr >> 63;
        i += 64;
    }
    std::uint64_t line_count = lfs.total();
    lines->count = line_count;
    lines->line_start = line_count != 0 ? after_last_lf(in, i) : 0;
    // A pair or a CR at the end of the last block proved waits for its next byte.
    return i - static_cast<std::size_t>(carry | carry_cr);
}

// The bytes that begin no single-byte character under the line rule.
template <typename I>
inline typename I::VMask not_single(typename I::V v, LineRule lines) {
    return run_ends<I>(v, lines);
}

// The scan of one encoding, 64 bytes at a time: `judge(block, carry)` says whether the block
// is proved and gives the carry into the next block; a block without bytes of 0x80 or above
// needs only the line rule. `carried` tells how far before the end of the bytes proved the
// character that the carry stands for begins.
template <typename I, typename Judge, typename Carried>
std::size_t scan64(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found,
                   Judge judge, Carried carried) {
    using V = typename I::V;
    std::size_t i = 0;
    std::uint64_t carry = 0;
    LfCount<I> lfs;
    while (i + 64 + 1 <= n) {
        Block64<I> b(in + i);
        if (carry == 0 && b.high() == 0) {
            if (b.mask([lines](V v, V) { return not_single<I>(v, lines); }) != 0) break;
        } else if (!judge(b, &carry)) {
            break;
        }
        lfs.add_block(b);
        i += 64;
    }
    std::uint64_t count = lfs.total();
    i -= carried(in, i, carry);
    if (count != 0) {
        found->count += count;
        std::size_t k = i;
        while (in[k - 1] != 0x0A) --k;
        found->line_start = k;
    }
    return i;
}

// Shift_JIS and CP932 alike: the characters that both have, among them ASCII, half-width
// katakana, JIS X 0208's rows 1, 3 (digits, letters), 4 (hiragana), 5 (katakana) and 16 to
// 83 (the kanji), every cell of them that is assigned. A lead byte takes the byte after it,
// whatever it is; runs of lead bytes alternate first and second bytes from their start.
template <typename I>
std::size_t sjis_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    using V = typename I::V;
    auto judge = [lines](const Block64<I>& b, std::uint64_t* carry) {
        std::uint64_t leads = b.mask([](V v, V) {
            return I::either(I::in_range(v, 0x81, 0x9F), I::in_range(v, 0xE0, 0xFC));
        });
        std::uint64_t firsts = pair_starts<std::uint64_t>(leads, *carry);
        std::uint64_t seconds = (firsts << 1) | *carry;
        std::uint64_t singles = ~(firsts | seconds);
        std::uint64_t bad_trails = b.mask([](V v, V) {
            return I::either(I::either(I::in_range(v, 0x00, 0x3F), I::eq(v, 0x7F)),
                             I::in_range(v, 0xFD, 0xFF));
        });
        std::uint64_t bad_singles = b.mask([lines](V v, V) {
            return I::but_not(not_single<I>(v, lines), I::in_range(v, 0xA1, 0xDF));
        });
        std::uint64_t proved = b.mask([](V v, V next) {
            auto whole = I::either(I::but_not(I::in_range(v, 0x89, 0x9F), I::eq(v, 0x98)),
                                   I::in_range(v, 0xE0, 0xE9));
            auto odd_row = I::in_range(next, 0x00, 0x9E);
            auto odd_whole = I::either(I::eq(v, 0x81), I::eq(v, 0xEA));
            auto even_whole = I::either(I::eq(v, 0x88), I::eq(v, 0x98));
            auto row_3_4 =
                I::either(I::either(I::in_range(next, 0x4F, 0x58), I::in_range(next, 0x60, 0x79)),
                          I::either(I::in_range(next, 0x81, 0x9A), I::in_range(next, 0x9F, 0xF1)));
            auto kana =
                I::either(I::both(I::eq(v, 0x82), row_3_4),
                          I::either(I::both(I::eq(v, 0x83), I::in_range(next, 0x00, 0x96)),
                                    I::both(I::eq(v, 0x98), I::in_range(next, 0x00, 0x72))));
            return I::either(I::either(whole, kana), I::either(I::both(odd_whole, odd_row),
                                                               I::but_not(even_whole, odd_row)));
        });
        std::uint64_t bad = (firsts & ~proved) | (seconds & bad_trails) | (singles & bad_singles);
        if (bad != 0) return false;
        *carry = firsts >> 63;
        return true;
    };
    return scan64<I>(in, n, lines, found, judge,
                     [](const std::uint8_t*, std::size_t, std::uint64_t carry) { return carry; });
}

// Shift_JIS proved elsewhere: the characters up to the first whose lead byte is one of what
// only CP932 has (0x87, 0xED, 0xEE, 0xF0..0xFC), 64 bytes at a time.
template <typename I>
std::size_t sjis_extensions(const std::uint8_t* in, std::size_t n) {
    using V = typename I::V;
    constexpr int PARTS = static_cast<int>(64 / I::WIDTH);
    std::size_t i = 0;
    std::uint64_t carry = 0;
    while (i + 64 <= n) {
        std::uint64_t leads = 0;
        std::uint64_t met = 0;
        for (int k = 0; k < PARTS; ++k) {
            V v = I::load(in + i + I::WIDTH * k);
            auto lead = I::either(I::in_range(v, 0x81, 0x9F), I::in_range(v, 0xE0, 0xFC));
            auto extension = I::either(I::either(I::eq(v, 0x87), I::in_range(v, 0xED, 0xEE)),
                                       I::in_range(v, 0xF0, 0xFC));
            leads |= static_cast<std::uint64_t>(I::bits(lead)) << (I::WIDTH * k);
            met |= static_cast<std::uint64_t>(I::bits(extension)) << (I::WIDTH * k);
        }
        std::uint64_t firsts = pair_starts<std::uint64_t>(leads, carry);
        if ((firsts & met) != 0) break;
        carry = firsts >> 63;
        i += 64;
    }
    return i - static_cast<std::size_t>(carry);
}

// EUC-JP: ASCII, half-width katakana, JIS X 0208's rows 1, 4, 5 and 16 to 84, assigned cells.
// Every byte of 0x80 and above at the start of a character begins a pair (0x8F, a triple, is
// never proved here).
template <typename I>
std::size_t euc_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    using V = typename I::V;
    auto judge = [lines](const Block64<I>& b, std::uint64_t* carry) {
        std::uint64_t high = b.high();
        std::uint64_t firsts = pair_starts<std::uint64_t>(high, *carry);
        std::uint64_t seconds = (firsts << 1) | *carry;
        std::uint64_t singles = ~(firsts | seconds);
        std::uint64_t pair_bytes = b.mask([](V v, V) { return I::in_range(v, 0xA1, 0xFE); });
        std::uint64_t bad_singles = b.mask([lines](V v, V) { return not_single<I>(v, lines); });
        std::uint64_t proved = b.mask([](V v, V next) {
            auto whole = I::either(I::either(I::eq(v, 0xA1), I::in_range(v, 0xB0, 0xCE)),
                                   I::in_range(v, 0xD0, 0xF3));
            auto partial =
                I::either(I::either(I::both(I::eq(v, 0x8E), I::in_range(next, 0x00, 0xDF)),
                                    I::both(I::eq(v, 0xA4), I::in_range(next, 0x00, 0xF3))),
                          I::either(I::both(I::eq(v, 0xA5), I::in_range(next, 0x00, 0xF6)),
                                    I::both(I::eq(v, 0xCF), I::in_range(next, 0x00, 0xD3))));
            return I::either(whole, partial);
        });
        std::uint64_t bad = (firsts & ~proved) | (seconds & ~pair_bytes) | (singles & bad_singles);
        if (bad != 0) return false;
        *carry = firsts >> 63;
        return true;
    };
    return scan64<I>(in, n, lines, found, judge,
                     [](const std::uint8_t*, std::size_t, std::uint64_t carry) { return carry; });
}

// UTF-8: every well-formed sequence. Each byte of 0x80..0xBF must be one that a lead byte
// before it calls for, and each one called for must be such a byte; the lead bytes whose
// second byte has a narrower range (0xE0, 0xED, 0xF0, 0xF4) are held against `next`.
template <typename I>
std::size_t utf8_scan(const std::uint8_t* in, std::size_t n, LineRule lines, RunLines* found) {
    using V = typename I::V;
    auto judge = [lines](const Block64<I>& b, std::uint64_t* called) {
        std::uint64_t continuations = b.mask([](V v, V) { return I::in_range(v, 0x80, 0xBF); });
        std::uint64_t two = b.mask([](V v, V) { return I::in_range(v, 0xC2, 0xDF); });
        std::uint64_t three = b.mask([](V v, V) { return I::in_range(v, 0xE0, 0xEF); });
        std::uint64_t four = b.mask([](V v, V) { return I::in_range(v, 0xF0, 0xF4); });
        std::uint64_t narrow = b.mask([](V v, V next) {
            return I::either(I::either(I::both(I::eq(v, 0xE0), I::in_range(next, 0x00, 0x9F)),
                                       I::both(I::eq(v, 0xED), I::in_range(next, 0xA0, 0xFF))),
                             I::either(I::both(I::eq(v, 0xF0), I::in_range(next, 0x00, 0x8F)),
                                       I::both(I::eq(v, 0xF4), I::in_range(next, 0x90, 0xFF))));
        });
        std::uint64_t bad_singles = b.mask([lines](V v, V) { return not_single<I>(v, lines); });
        std::uint64_t wanted =
            *called | ((two | three | four) << 1) | ((three | four) << 2) | (four << 3);
        std::uint64_t singles = ~(two | three | four | continuations);
        std::uint64_t bad = (wanted ^ continuations) | narrow | (singles & bad_singles);
        if (bad != 0) return false;
        *called =
            (((two | three | four) >> 63) & 1) | (((three | four) >> 62) & 3) | ((four >> 61) & 7);
        return true;
    };
    auto carried = [](const std::uint8_t* at, std::size_t end, std::uint64_t called) {
        if (called == 0) return std::size_t{0};
        std::size_t back = 1;
        while ((at[end - back] & 0xC0) == 0x80) ++back;
        return back;
    };
    return scan64<I>(in, n, lines, found, judge, carried);
}

}  // namespace wide

}  // namespace
