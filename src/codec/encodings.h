// The list of encodings (codec/encodings.def) as the program uses it: the identifiers, and one
// row of facts per encoding. Code that must do something for every encoding expands the list
// (or walks ENCODINGS) rather than naming them one by one.
#pragma once

#include <cstddef>
#include <optional>

enum EncodingFamily : int {
    FAMILY_SHIFT_JIS,  // lead and trail bytes of Shift_JIS, half-width katakana in single bytes
    FAMILY_EUC_JP,     // pairs of 0xA1..0xFE, 0x8E and 0x8F before the other sets
    FAMILY_UTF8,
    FAMILY_UTF16,
    FAMILY_ISO_2022_JP,
};

// The scan of a kernel set that proves an encoding's text a block at a time.
enum ScanSlot : int {
    SCAN_ASCII,  // its ASCII alone
    SCAN_SJIS,   // Shift_JIS and CP932 alike: only what both read
    SCAN_EUC,
    SCAN_UTF8,
    SCAN_NONE,  // no kernel of its own
};

enum RecognitionKind : int {
    RECOGNITION_NONE_KIND,     // not recognised
    RECOGNITION_READING_KIND,  // a reading of its own
    RECOGNITION_WIDENING,      // the reading of `widens` carried on where that one fails
};

inline constexpr bool ASCII_COMPATIBLE = true;
inline constexpr bool NOT_ASCII_COMPATIBLE = false;
inline constexpr bool STATEFUL = true;
inline constexpr bool STATELESS = false;

// The identifiers, in the list's order.
enum Encoding : int {
#define ENCODING(id, ...) ENCODING_##id,
#include "codec/encodings.def"
#undef ENCODING
};

inline constexpr int ENCODING_COUNT = 0
#define ENCODING(id, ...) +1
#include "codec/encodings.def"
#undef ENCODING
    ;

struct RecognitionPart {
    RecognitionKind kind;
    Encoding widens;  // RECOGNITION_WIDENING: the encoding whose reading this one carries on
};

inline constexpr RecognitionPart RECOGNITION_READING = {RECOGNITION_READING_KIND, Encoding{}};
inline constexpr RecognitionPart RECOGNITION_NONE = {RECOGNITION_NONE_KIND, Encoding{}};

// At most this many names per encoding, its own name included.
inline constexpr std::size_t MAX_ENCODING_NAMES = 6;

struct EncodingRow {
    Encoding id;
    const char* shown;
    EncodingFamily family;
    bool ascii_compatible;
    bool stateful;
    ScanSlot scan;
    RecognitionPart recognition;
    const char* names[MAX_ENCODING_NAMES];  // the first is its own name; nullptr after the last
};

#define RECOGNITION_WIDENS(e) (RecognitionPart{RECOGNITION_WIDENING, ENCODING_##e})
inline constexpr EncodingRow ENCODINGS[ENCODING_COUNT] = {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...) \
    {ENCODING_##id, shown, family, ascii, stateful, scan, recognition, {__VA_ARGS__}},
#include "codec/encodings.def"
#undef ENCODING
};
#undef RECOGNITION_WIDENS

constexpr const EncodingRow& encoding_row(Encoding e) {
    return ENCODINGS[e];
}

// How the texts name an encoding; "?" for a value outside the list.
constexpr const char* encoding_shown(Encoding e) {
    return e >= 0 && e < ENCODING_COUNT ? ENCODINGS[e].shown : "?";
}

// Whether the kernel sets convert between `from` and `to` a block at a time.
constexpr bool has_kernels(Encoding from, Encoding to) {
    return ENCODINGS[from].scan != SCAN_NONE && ENCODINGS[to].scan != SCAN_NONE;
}

// Whether `e` is UTF-8 or UTF-16, on whose other side the Windows side is CP932.
constexpr bool is_unicode_encoding(Encoding e) {
    return ENCODINGS[e].family == FAMILY_UTF8 || ENCODINGS[e].family == FAMILY_UTF16;
}

constexpr EncodingFamily family_of(Encoding e) {
    return ENCODINGS[e].family;
}

// The bits (1u << encoding) of every encoding of the family.
constexpr unsigned family_bits(EncodingFamily family) {
    unsigned bits = 0;
    for (const EncodingRow& row : ENCODINGS) {
        if (row.family == family) bits |= 1u << row.id;
    }
    return bits;
}

// The encoding that widens `e` (reads every text that `e` reads, each character as `e` does),
// if any.
constexpr std::optional<Encoding> widener_of(Encoding e) {
    for (const EncodingRow& row : ENCODINGS) {
        if (row.recognition.kind == RECOGNITION_WIDENING && row.recognition.widens == e) {
            return row.id;
        }
    }
    return std::nullopt;
}

// The encoding that `e` widens, or `e` itself.
constexpr Encoding narrower_of(Encoding e) {
    const RecognitionPart& part = ENCODINGS[e].recognition;
    return part.kind == RECOGNITION_WIDENING ? part.widens : e;
}

// The encoding that `name` names, in any case of its ASCII letters, or none.
std::optional<Encoding> encoding_named(const char* name);
