// The scalar kernels, on every target: the reference of the vector ones. ASCII goes sixteen
// bytes at a time as two 64-bit words; every other character goes to its rule.
#include <bit>
#include <cstring>

#include "codec/kernels.h"
#include "codec/table_block.h"

namespace {

constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7FULL;

// The high bit of each byte of `word` that equals `value`, exactly, whatever the bytes.
std::uint64_t bytes_equal(std::uint64_t word, std::uint8_t value) {
    std::uint64_t x = word ^ (ONES * value);
    return ~(((x & LOW_BITS) + LOW_BITS) | x | LOW_BITS);
}

// How many bytes of a word have their high bit set in `marks` (only high bits set): summed
// into the top byte by one multiplication, with no instruction that not every processor has.
std::uint64_t marked_count(std::uint64_t marks) {
    return (((marks >> 7) & ONES) * ONES) >> 56;
}

// The index in memory of the first byte whose high bit `marks` sets (marks != 0).
std::size_t first_marked(std::uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
    }
}

// The index in memory of the last byte whose high bit `marks` sets (marks != 0).
std::size_t last_marked(std::uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(63 - std::countl_zero(marks)) / 8;
    } else {
        return 7 - static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
}

// The bytes of a word that end a run of ASCII under the line rule: those of 0x80 or above,
// and CR and 0x1A where the rule looks at them.
std::uint64_t run_ends(std::uint64_t word, LineRule lines) {
    std::uint64_t ends = word & HIGH_BITS;
    if (lines != LINES_KEPT) ends |= bytes_equal(word, 0x0D);
    if (lines == LINES_TO_UNIX) ends |= bytes_equal(word, 0x1A);
    return ends;
}

// The same with LF too where line ends are written as CR LF: the bytes that the conversions'
// rule writes otherwise.
std::uint64_t copy_ends(std::uint64_t word, LineRule lines) {
    std::uint64_t ends = run_ends(word, lines);
    if (lines == LINES_TO_WINDOWS) ends |= bytes_equal(word, 0x0A);
    return ends;
}

// ASCII under the line rule, two words at a time, then one, each stored whole; at a byte that
// the rule looks at, the common cases on the spot (a CR LF read as LF, an LF written as CR
// LF, a CR alone), and a stop at any other.
BlockResult ascii_copy(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t room,
                       LineRule lines) {
    std::size_t i = 0;
    std::size_t o = 0;
    for (;;) {
        std::size_t k;
        if (i + 16 <= n && o + 16 <= room) {
            std::uint64_t first;
            std::uint64_t second;
            std::memcpy(&first, in + i, 8);
            std::memcpy(&second, in + i + 8, 8);
            std::memcpy(out + o, &first, 8);
            std::memcpy(out + o + 8, &second, 8);
            std::uint64_t ends = copy_ends(first, lines);
            if (ends != 0) {
                k = first_marked(ends);
            } else {
                ends = copy_ends(second, lines);
                k = ends != 0 ? 8 + first_marked(ends) : 16;
            }
        } else if (i + 8 <= n && o + 8 <= room) {
            std::uint64_t word;
            std::memcpy(&word, in + i, 8);
            std::memcpy(out + o, &word, 8);
            std::uint64_t ends = copy_ends(word, lines);
            k = ends != 0 ? first_marked(ends) : 8;
            if (ends == 0) {
                i += 8;
                o += 8;
                continue;
            }
        } else {
            break;
        }
        i += k;
        o += k;
        if (k == 16) continue;
        std::uint8_t b = in[i];
        if (b >= 0x80 || b == 0x1A || i + 1 >= n || o + 2 > room) break;
        bool before_lf = in[i + 1] == 0x0A;
        if (b == 0x0D && before_lf && lines == LINES_TO_UNIX) {
            out[o++] = 0x0A;
            i += 2;
        } else if (b == 0x0D && !before_lf) {
            out[o++] = 0x0D;  // stored already; a CR alone stays
            i += 1;
        } else if (b == 0x0A) {
            out[o++] = 0x0D;
            out[o++] = 0x0A;
            i += 1;
        } else {
            break;  // CR LF where line ends are to be written so: the rule's offence
        }
    }
    return {i, o};
}

// The same scan without the copy, with the LFs of the words proved.
std::size_t scalar_ascii_runs(const std::uint8_t* in, std::size_t n, LineRule lines,
                              RunLines* found) {
    std::size_t i = 0;
    std::size_t end = 0;  // of the bytes proved
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        std::uint64_t ends = run_ends(word, lines);
        std::size_t good = ends != 0 ? first_marked(ends) : 8;
        std::uint64_t lf = bytes_equal(word, 0x0A);
        if (good < 8) {
            // Only the LFs before the end: the bytes of a word lie in memory order.
            for (std::size_t k = 0; k < good; ++k) {
                if (in[i + k] == 0x0A) {
                    ++found->count;
                    found->line_start = i + k + 1;
                }
            }
            end = i + good;
            break;
        }
        if (lf != 0) {
            found->count += marked_count(lf);
            found->line_start = i + last_marked(lf) + 1;
        }
        i += 8;
        end = i;
    }
    return end;
}

std::uint64_t scalar_count_lines(const std::uint8_t* in, std::size_t n) {
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        count += marked_count(bytes_equal(word, 0x0A));
    }
    for (; i < n; ++i) count += in[i] == 0x0A;
    return count;
}

BlockResult scalar_euc_to_sjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room) {
    return convert_block(in, n, out, room, ascii_words, euc_to_sjis_character);
}

BlockResult scalar_sjis_to_euc(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room) {
    return convert_block(in, n, out, room, ascii_words, sjis_to_euc_character);
}

// The arithmetic pair's EUC-JP check: ASCII eight bytes at a time; the check takes everything else
// a character at a time. With the CR LF rule a word that holds a CR goes to the byte rule, which
// looks at the byte after it.
std::size_t scalar_euc_runs(const std::uint8_t* in, std::size_t n, bool cr_lf_rule,
                            RunLines* lines) {
    return scalar_ascii_runs(in, n, cr_lf_rule ? LINES_TO_WINDOWS : LINES_KEPT, lines);
}

template <Encoding FROM, Encoding TO>
struct ScalarTable {
    static BlockResult run(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           std::size_t room, LineRule lines) {
        return table_block<FROM, TO>(in, n, out, room, lines, ascii_copy);
    }
};

// A character at a time.
std::size_t scalar_sjis_extensions(const std::uint8_t* in, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t b = in[i];
        if (!is_sjis_lead(b)) {
            ++i;
            continue;
        }
        if (b == 0x87 || b == 0xED || b == 0xEE || b >= 0xF0 || i + 1 == n) break;
        i += 2;
    }
    return i;
}

}  // namespace

const Kernels SCALAR_KERNELS = {
    "scalar",
    nullptr,
    scalar_euc_to_sjis,
    scalar_sjis_to_euc,
    scalar_euc_runs,
    scalar_ascii_runs,
    scalar_count_lines,
    table_converters<ScalarTable>(),
    scans_by_encoding({scalar_ascii_runs, scalar_ascii_runs, scalar_ascii_runs, scalar_ascii_runs}),
    scalar_sjis_extensions,
};

namespace {

// Set by select_kernels only; the converters run on the one thread of the main flow.
const Kernels* selected = nullptr;

}  // namespace

bool runs_here(const Kernels& set) {
    return set.supported == nullptr || set.supported();
}

const Kernels& kernels() {
    return selected != nullptr ? *selected : kernel_sets().front();
}

void select_kernels(const Kernels& set) {
    selected = &set;
}

const Kernels* kernels_named(const char* name) {
    for (const Kernels& set : kernel_sets()) {
        if (std::strcmp(set.name, name) == 0) return &set;
    }
    return nullptr;
}
