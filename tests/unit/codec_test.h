// What the converters' portable tests and their POSIX ones share: the streams' block and
// every call of the two converters.
#pragma once

#include <cstddef>

#include "codec/codec.h"
#include "stream/text_stream.h"

namespace codec_test {

inline constexpr std::size_t BLOCK = STREAM_BUFFER_SIZE;

using Converter = ConversionStatus (*)(int, const char*, const char*);

// The arithmetic pair's two directions through the one entry, without verification: /U and /D, with
// the flag of the line ends.
inline Conversion arithmetic_direction(bool to_sjis, int translate) {
    Conversion c{ENCODING_EUC_JP, ENCODING_SHIFT_JIS, LINES_KEPT, VERIFY_FORCE, false};
    c.from = to_sjis ? ENCODING_EUC_JP : ENCODING_SHIFT_JIS;
    c.to = to_sjis ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
    c.lines = translate == 0 ? LINES_KEPT : to_sjis ? LINES_TO_WINDOWS : LINES_TO_UNIX;
    return c;
}

inline ConversionStatus convert_to_euc(int translate, const char* source, const char* target) {
    return convert(arithmetic_direction(false, translate), source, target, {}, nullptr);
}

inline ConversionStatus convert_to_sjis(int translate, const char* source, const char* target) {
    return convert(arithmetic_direction(true, translate), source, target, {}, nullptr);
}

struct ConverterCase {
    const char* name;
    Converter convert;
    int translate;
};

inline constexpr ConverterCase EVERY_CALL[] = {
    {"to EUC", convert_to_euc, 0},
    {"to EUC", convert_to_euc, 1},
    {"to SJIS", convert_to_sjis, 0},
    {"to SJIS", convert_to_sjis, 1},
};

}  // namespace codec_test
