// What the well-formedness check of a file finds: nothing, or the first character that keeps
// its conversion from being undone exactly or other programs from reading it as the source
// encoding, with where it stands in the file.
#pragma once

#include <cstdint>

// The encoding that a direction reads; the values are those of the direction (/U reads
// Shift_JIS, /D reads EUC-JP).
enum SourceEncoding : int {
    SOURCE_SHIFT_JIS = 0,
    SOURCE_EUC_JP = 1,
};

enum Offence : int {
    WELL_FORMED = 0,
    NOT_A_FIRST_BYTE,  // a byte that begins no character of the encoding
    BAD_SECOND_BYTE,   // a two-byte character whose second byte does not belong to it
    CUT_OFF_AT_END,    // the data ends after the first byte of a two-byte character
    HAS_CR_LF,         // EUC-JP with line ends translated: CR LF, which would give CR CR LF
    // Shift_JIS with line ends translated: bytes after the first 0x1A, which would be dropped;
    // reported at the mark, with the byte after it.
    DATA_AFTER_END_MARK,
    // Shift_JIS that is well-formed EUC-JP as well and has a byte of 0x80 or above: EUC-JP
    // already. Reported at that first byte of 0x80 or above, with the byte after it.
    LOOKS_LIKE_EUC,
};

// Positions count the file's own bytes, before any line-end translation: the offset from 0,
// the line and the column (in bytes) from 1.
struct Verdict {
    Offence offence = WELL_FORMED;
    std::uint64_t offset = 0;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    // The offending character: one byte (a byte that begins nothing, a character cut off) or
    // two (the first byte and the second that does not belong to it; CR LF; 0x1A and the byte
    // after it; the EUC-JP character at the first byte of 0x80 or above).
    std::uint8_t bytes[2] = {};
    int byte_count = 0;

    bool operator==(const Verdict&) const = default;
};
