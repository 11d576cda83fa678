// The kernels: every bulk path of the converters and every bulk scan of the checks, one table
// per instruction set. Each kernel does at once only what the character rules (codec/rules.h,
// codec/unicode_rules.h) would do one character at a time, and stops at the first character
// that it cannot prove simple, does not lie whole in the bytes at hand, or does not fit the
// room; the rules take that one.
//
// The scalar set (kernels-scalar.cc) runs on every target and is the reference of the others.
// A target with vector units adds its sets in source files of its own, which CMake picks: on
// x86-64 kernels-sse2.cc (every processor has SSE2), kernels-avx2.cc and kernels-avx512.cc,
// each an instance of the one template of kernels-vector.h, listed and chosen at run time by
// what the processor has in kernel_sets-x86.cc; elsewhere kernel_sets-scalar.cc lists the
// scalar set alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/codec.h"
#include "codec/rules.h"

// The LFs in the bytes that a scan proved, and where the last line among them begins: the
// index just after its last LF (0 when there is none).
struct RunLines {
    std::uint64_t count = 0;
    std::size_t line_start = 0;
};

// The arithmetic pair's byte arithmetic, a block at a time: the front of in[0..n) converted into
// out[0..room).
using BlockConverter = BlockResult (*)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                       std::size_t room);

// Proves a front of in[0..n) well-formed EUC-JP as the arithmetic pair's check reads it, from the
// start of a character, and gives its length: it ends at the end of a character and, with the CR LF
// rule, not with a CR.
using EucRunScanner = std::size_t (*)(const std::uint8_t* in, std::size_t n, bool cr_lf_rule,
                                      RunLines* lines);

// The length of the front of in[0..n) that is ASCII and holds no byte that the line rule looks
// at (CR unless LINES_KEPT, 0x1A with LINES_TO_UNIX), with the LFs in it.
using AsciiScanner = std::size_t (*)(const std::uint8_t* in, std::size_t n, LineRule lines,
                                     RunLines* found);

// The LFs in in[0..n).
using LineCounter = std::uint64_t (*)(const std::uint8_t* in, std::size_t n);

// Over Shift_JIS or CP932 text that another reading proves well-formed, from the start of a
// character: the front of in[0..n) in which no character begins with a lead byte of what only
// CP932 has (0x87, NEC's row 13; 0xED and 0xEE, NEC's selection of IBM's; 0xF0..0xF9, the
// user-defined area; 0xFA..0xFC, IBM's), ending at the end of a character. A lead byte takes
// the byte after it, whatever it is.
using SjisExtensionScanner = std::size_t (*)(const std::uint8_t* in, std::size_t n);

// A direction through Unicode, a block at a time: the front of in[0..n) read as one encoding
// and written as another into out[0..room), under the line rule; it stops before the first
// character that is an offence, as before one cut off by the end of the input.
using TableConverter = BlockResult (*)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                       std::size_t room, LineRule lines);

// Every direction through Unicode: [from][to].
using TableConverters = std::array<std::array<TableConverter, ENCODING_COUNT>, ENCODING_COUNT>;

// The scan of an encoding without a kernel: it proves nothing.
inline std::size_t prove_nothing(const std::uint8_t*, std::size_t, LineRule, RunLines*) {
    return 0;
}

// A kernel set's scans, one per slot of the list of encodings (codec/encodings.h).
struct Scans {
    AsciiScanner ascii;
    AsciiScanner sjis;
    AsciiScanner euc;
    AsciiScanner utf8;
};

// The scan of each encoding, by the slot that its row names.
constexpr std::array<AsciiScanner, ENCODING_COUNT> scans_by_encoding(const Scans& scans) {
    std::array<AsciiScanner, ENCODING_COUNT> by_encoding{};
    for (const EncodingRow& row : ENCODINGS) {
        switch (row.scan) {
            case SCAN_ASCII:
                by_encoding[row.id] = scans.ascii;
                break;
            case SCAN_SJIS:
                by_encoding[row.id] = scans.sjis;
                break;
            case SCAN_EUC:
                by_encoding[row.id] = scans.euc;
                break;
            case SCAN_UTF8:
                by_encoding[row.id] = scans.utf8;
                break;
            case SCAN_NONE:
                by_encoding[row.id] = prove_nothing;
                break;
        }
    }
    return by_encoding;
}

struct Kernels {
    const char* name;
    // Whether this processor runs the set: null for a set that every processor of the target
    // runs.
    bool (*supported)();
    BlockConverter euc_to_sjis;
    BlockConverter sjis_to_euc;
    EucRunScanner euc_runs;
    AsciiScanner ascii_runs;
    LineCounter count_lines;
    // [from][to]; none for the arithmetic pair (EUC-JP <-> Shift_JIS), which converts by its
    // arithmetic.
    TableConverters table;
    // [encoding]: for the readings through Unicode, the front of the bytes proved well-formed
    // in it, as AsciiScanner says with "ASCII" widened to characters of the encoding (the
    // scalar set proves ASCII alone). Shift_JIS's proves only what CP932 has as well.
    std::array<AsciiScanner, ENCODING_COUNT> valid;
    SjisExtensionScanner sjis_extensions;
};

// The scalar set: ASCII 16 bytes at a time (two words), everything else by the rules.
extern const Kernels SCALAR_KERNELS;

// Every set of this build, the best first, the scalar one last, whether or not this processor
// runs it (the tests name each one, and skip those that it cannot run).
std::span<const Kernels> built_kernel_sets();
bool runs_here(const Kernels& set);

// Every set that this target and this processor can run, the best first, the scalar one last.
std::span<const Kernels> kernel_sets();

// The set that the converters and the checks take: the best one, unless select_kernels chose
// another (the tests and the benchmark hold each against the others). A check takes the set
// that is selected when it is made.
const Kernels& kernels();
void select_kernels(const Kernels& set);
// The set of that name, or nullptr.
const Kernels* kernels_named(const char* name);
