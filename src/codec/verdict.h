// What judging a file finds: nothing, or the first character that keeps its conversion from
// being undone exactly or other programs from reading it as the source encoding, or that the
// target encoding cannot hold, with where it stands in the file.
#pragma once

#include <cstdint>

#include "codec/encodings.h"

enum Offence : int {
    WELL_FORMED = 0,
    NOT_A_FIRST_BYTE,  // a byte that begins no character of the encoding
    BAD_SECOND_BYTE,   // a character whose second (or third) byte does not belong to it
    CUT_OFF_AT_END,    // the data ends inside a character
    HAS_CR_LF,         // line ends to be written as CR LF: CR LF already, which would give CR CR LF
    // Line ends read from CR LF: bytes after the first 0x1A, which would be dropped; reported
    // at the mark, with the byte after it.
    DATA_AFTER_END_MARK,
    // Shift_JIS or CP932 that is well-formed EUC-JP as well, where the EUC-JP reading has
    // evidence that the Shift_JIS one lacks (codec/wellformed.h says which). Reported at the
    // first byte of 0x80 or above, with the byte after it.
    LOOKS_LIKE_EUC,
    // Not UTF-8 that is well-formed UTF-8 with at least one character of two bytes or more:
    // reported at the first such character, with its bytes.
    LOOKS_LIKE_UTF8,
    BAD_CONTINUATION,   // UTF-8: a byte that should continue a sequence does not
    OVERLONG_FORM,      // UTF-8: a longer form than the code point needs
    SURROGATE,          // UTF-8: U+D800..U+DFFF encoded
    BEYOND_UNICODE,     // UTF-8: above U+10FFFF
    NO_FORM_IN_TARGET,  // a well-formed character that the target encoding cannot hold
    // A code of the right shape that the encoding leaves unassigned: JIS X 0208's empty cells
    // (0x81AD in Shift_JIS, 0xA2AF in EUC-JP), CP932's gaps. It stands for no character.
    UNASSIGNED_CODE,
    // An EUC-JP source that is Shift_JIS or CP932 by the judgement of codec/judgement.h:
    // reported at the first byte of 0x80 or above, with the byte after it.
    LOOKS_LIKE_SJIS,
    // A source that is UTF-16 or UTF-32 by its byte order mark or its NULs: at the start.
    LOOKS_LIKE_WIDE,
};

// Positions count the file's own bytes, before any line-end translation: the offset from 0,
// the line and the column (in bytes) from 1.
struct Verdict {
    Offence offence = WELL_FORMED;
    std::uint64_t offset = 0;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    // The offending character: one byte (a byte that begins nothing, a character cut off), two
    // (the first byte and the second that does not belong to it; CR LF; 0x1A and the byte
    // after it; the EUC-JP character at the first byte of 0x80 or above), or its whole bytes.
    std::uint8_t bytes[4] = {};
    int byte_count = 0;
    char32_t code_point = 0;  // NO_FORM_IN_TARGET: the character (U+1F600); else 0
    // A LOOKS_LIKE_ verdict of a conversion that converts every byte as it is otherwise: the
    // file is left for it unless --force is given.
    bool forcible = false;
    Encoding source = ENCODING_SHIFT_JIS;  // the encoding the bytes were read as
    // The conversion's target (NO_FORM_IN_TARGET: the encoding that lacks the character); in a
    // recognition, the encoding read, as `source`.
    Encoding target = ENCODING_SHIFT_JIS;

    bool operator==(const Verdict&) const = default;
};
