// The conversion of one file between any two of EUC-JP, Shift_JIS, CP932 and UTF-8, and the
// recognition of a file's encoding. EUC-JP and Shift_JIS convert by the byte arithmetic
// below, with no table: a two-byte character costs a few 8-bit additions, shifts and compares;
// every other pair goes through Unicode with tables (codec/unicode_rules.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/judgement.h"
#include "codec/verdict.h"
#include "platform/file.h"

struct ReadTally;

enum ConversionStatus : int {
    STATUS_OK = 0,
    STATUS_OPEN_SOURCE = -1,
    STATUS_OPEN_TARGET = -2,
    STATUS_READ = -3,   // the input ended inside a two-byte character, or a read failed
    STATUS_WRITE = -4,  // a byte was not written into the target, or closing it failed
    // the source is not well-formed in the encoding that the conversion reads, or holds a
    // character that the target lacks (only when the conversion judges it)
    STATUS_NOT_WELL_FORMED = -5,
    // convert_recognised: the file is not in one encoding other than the target (decide says
    // what it is); nothing usable was written.
    STATUS_NOT_CONVERTED = -6,
};

inline constexpr std::uint8_t SS2 = 0x8E;

inline int is_ascii_byte(std::uint8_t b) {
    return b <= 0x7F;
}
inline int is_halfwidth_kana(std::uint8_t b) {
    return b >= 0xA0 && b <= 0xDF;
}
inline int is_sjis_lead(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
inline int is_ss2(std::uint8_t b) {
    return b == SS2;
}

// Every step wraps modulo 256: the bytes are 8-bit and every intermediate is narrowed again.

// Shift_JIS pair to JIS code: lead 0x81..0x9F maps rows 1..62, 0xE0..0xEF rows 63..94 (two rows
// per lead byte); a trail byte of 0x9F or more selects the even row of the two.
inline int sjis_to_jis(std::uint8_t& f, std::uint8_t& s) {
    f = static_cast<std::uint8_t>(f - (f <= 0x9F ? 0x71 : 0xB1));
    f = static_cast<std::uint8_t>(2 * f + 1);
    if (s > 0x7F) s = static_cast<std::uint8_t>(s - 1);  // the trail bytes skip 0x7F
    if (s >= 0x9E) {
        s = static_cast<std::uint8_t>(s - 0x7D);
        f = static_cast<std::uint8_t>(f + 1);
    } else {
        s = static_cast<std::uint8_t>(s - 0x1F);
    }
    return f * 256 + s;
}

// JIS code to Shift_JIS pair: odd rows take trail bytes 0x40..0x9E, even rows 0x9F..0xFC.
inline int jis_to_sjis(std::uint8_t& f, std::uint8_t& s) {
    s = static_cast<std::uint8_t>(s + ((f & 1) ? 0x1F : 0x7D));
    f = static_cast<std::uint8_t>(((f - 0x21) & 0xFF) >> 1);
    f = static_cast<std::uint8_t>(f + 0x81);
    if (s >= 0x7F) s = static_cast<std::uint8_t>(s + 1);
    if (f > 0x9F) f = static_cast<std::uint8_t>(f + 0x40);
    return f * 256 + s;
}

// JIS code (0x21..0x7E) to EUC-JP (0xA1..0xFE) and back: flips bit 7 of each byte.
inline int toggle_high_bits(std::uint8_t& f, std::uint8_t& s) {
    f = static_cast<std::uint8_t>(f + 0x80);
    s = static_cast<std::uint8_t>(s + 0x80);
    return f * 256 + s;
}

// What the caller knows of the two files: the source must still be the file that it listed,
// and the target the temporary file that it made. A source that is another file gives
// STATUS_OPEN_SOURCE, a target that is another file STATUS_OPEN_TARGET, and neither is read
// or written.
// For a filter, the source may be standard input and the target standard output instead
// (their paths are then unused).
// With `tally`, every read of the source adds to it: how much of the file the conversion read.
struct ConversionFiles {
    const platform::FileIdentity* source = nullptr;
    const platform::FileIdentity* target = nullptr;
    bool from_standard_input = false;
    bool to_standard_output = false;
    ReadTally* tally = nullptr;
    // In memory instead (the paths unused): the source's bytes, and the string that the
    // target's are appended to.
    const std::string* source_bytes = nullptr;
    std::string* target_bytes = nullptr;
    // Or the files themselves, held open by the caller (the paths and identities unused): the
    // source read from its first byte, the target (a temporary file of its own) emptied and
    // written from its start. The codec opens nothing then, and closes neither.
    platform::FileHandle source_handle = platform::INVALID_FILE_HANDLE;
    platform::FileHandle target_handle = platform::INVALID_FILE_HANDLE;
};

// ---- The one conversion entry ----

enum LineRule : int {
    LINES_KEPT = 0,        // /C, or --to without /D or /U: line ends and 0x1A as they are
    LINES_TO_WINDOWS = 1,  // /D: every LF written as CR LF
    LINES_TO_UNIX = 2,     // /U: CR LF read as LF, the text ends at its first 0x1A
};

// What the conversion does beside converting.
enum Verification : int {
    // The arithmetic pair only: every byte converted as the arithmetic says, unless the judgement
    // of codec/judgement.h places the file in UTF-8, in the target or in UTF-16 or UTF-32
    // (a LOOKS_LIKE_ verdict, `forcible`); a file that is only damaged converts.
    VERIFY_NONE = 0,
    VERIFY_STRICT = 1,  // a file not well-formed (or with a character the target lacks) is left
    VERIFY_ONLY = 2,    // judged only, nothing written (target_path unused)
    VERIFY_FORCE = 3,   // the arithmetic pair only: every byte converted as the arithmetic says
};

struct Conversion {
    Encoding from = ENCODING_EUC_JP;
    Encoding to = ENCODING_SHIFT_JIS;
    LineRule lines = LINES_KEPT;
    Verification verification = VERIFY_NONE;  // the codec treats NONE as STRICT for any pair
                                              // other than EUC-JP <-> Shift_JIS
    bool bom = false;  // to == UTF-8: write a byte order mark first (a BOM read from UTF-8
                       // input is never carried into another encoding)
};

// Whether the pair converts by the byte arithmetic (EUC-JP <-> Shift_JIS), which alone may
// go without verification; every other pair goes through Unicode and is always judged.
constexpr bool is_arithmetic_pair(Encoding from, Encoding to) {
    return (from == ENCODING_EUC_JP && to == ENCODING_SHIFT_JIS) ||
           (from == ENCODING_SHIFT_JIS && to == ENCODING_EUC_JP);
}

// Converts the file at source_path into target_path (created/emptied as the streams do; with
// VERIFY_ONLY nothing is opened for writing). STATUS_NOT_WELL_FORMED with *verdict filled when
// the source is not well-formed in `from` or holds a character that `to` cannot hold; the
// target is then incomplete and must not be copied back. The verdict is WELL_FORMED with any
// other status.
ConversionStatus convert(const Conversion& conversion, const char* source_path,
                         const char* target_path, ConversionFiles files, Verdict* verdict);

// The conversion in memory: `input` converted as convert converts a file, what it writes
// appended to *output (unused with VERIFY_ONLY), every status and verdict the same.
ConversionStatus convert_bytes(const Conversion& conversion, const std::string& input,
                               std::string* output, Verdict* verdict);

// ---- Judging a file's encoding before touching it (one binary read of the file) ----

struct Recognition {
    bool ascii_only = false;   // bytes 0x00-0x7F only (and no BOM)
    bool utf8_bom = false;     // starts with EF BB BF
    unsigned well_formed = 0;  // bit (1u << Encoding) for each encoding it is well-formed in
    // The EUC-JP reading has evidence that the Shift_JIS and CP932 readings lack (the rule of
    // LOOKS_LIKE_EUC); meaningful when it is well-formed EUC-JP.
    bool euc_evidence = false;
    Verdict first_offence[ENCODING_COUNT];  // for each encoding it is not well-formed in
    Judgement judgement;                    // what the text is, by its evidence (codec/judgement.h)
};

// STATUS_OK with *out filled; STATUS_OPEN_SOURCE / STATUS_READ as for convert. The line rule
// is that of the conversion to come: its offences count as the files' own.
ConversionStatus recognise_file(const char* path, const platform::FileIdentity* expected,
                                LineRule lines, Recognition* out);

// The decision a batch takes from a recognition, written once here so that the batch and
// --check agree: the judgement's (codec/judgement.h), held to the readings that judge
// well-formedness with the line rule of the conversion: which encoding the file is in
// (Shift_JIS when it is well-formed Shift_JIS, CP932 when it needs CP932's extensions; the two
// count as one family), or that it is ASCII, in none, ambiguous between several readings, or
// in an encoding that is not converted (`judgement.lookalike`).
enum RecognisedKind : int {
    RECOGNISED_ASCII,
    RECOGNISED_ONE,
    RECOGNISED_NONE,
    RECOGNISED_SEVERAL,
    RECOGNISED_OTHER,
};
struct Recognised {
    RecognisedKind kind = RECOGNISED_NONE;
    Encoding encoding = ENCODING_SHIFT_JIS;  // RECOGNISED_ONE
    unsigned candidates = 0;  // RECOGNISED_SEVERAL: the judgement's readings (JudgedReading bits)
};
Recognised decide(const Recognition& recognition);

// Whether text found to be in `found` is in the encoding `to` already: the same encoding, or
// one that widens it (CP932 reads every Shift_JIS text the same).
constexpr bool is_in_target(Encoding found, Encoding to) {
    return found == to || widener_of(found) == to;
}

// The reading of text found to be in `found` on its way to `to`: the Shift_JIS family is read
// as CP932 when UTF-8 stands on the other side, as the Windows side always is then.
constexpr Encoding reading_for(Encoding found, Encoding to) {
    return found == ENCODING_SHIFT_JIS && to == ENCODING_UTF8 ? ENCODING_CP932 : found;
}

// The reading that a file recognised as `found` is converted from on its way to `c.to`, or none
// when it needs nothing (ASCII, which every target but UTF-16 holds as it is; text in the
// target already) or is not in one encoding. UTF-8 without a byte order mark, ASCII among it,
// is converted when a mark is asked for.
std::optional<Encoding> source_for(const Recognition& recognition, const Recognised& found,
                                   const Conversion& c);

// Recognition and conversion together, for a conversion whose source is not given
// (conversion.from is unused): what recognise_file and decide find, and the conversion from
// the one encoding found, read as reading_for says, as convert would do it (always judged).
// STATUS_OK or STATUS_NOT_WELL_FORMED (*verdict filled) as convert from that encoding gives them;
// STATUS_NOT_CONVERTED when decide(*recognition) is no RECOGNISED_ONE, or one that is in the
// target already (is_in_target); the failures of opening, reading and writing as convert.
// *recognition is filled with every status but those failures.
//
// With the line ends kept it reads the file once in the common case: the text up to its first
// byte of 0x80 or above is copied, and the conversion from the encoding that the readings find
// in the chunk that holds it goes on while the readings of the other encodings judge the rest
// (the conversion judges its own); only when the whole file says otherwise is it converted
// again, from what it is.
ConversionStatus convert_recognised(const Conversion& conversion, const char* source_path,
                                    const char* target_path, ConversionFiles files,
                                    Recognition* recognition, Verdict* verdict);
