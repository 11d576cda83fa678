// What the converters' portable tests and their POSIX ones share: the streams' block and
// every call of the two converters.
#pragma once

#include <cstddef>

#include "codec/codec.h"
#include "stream/text_stream.h"

namespace codec_test {

inline constexpr std::size_t BLOCK = STREAM_BUFFER_SIZE;

using Converter = ConversionStatus (*)(int, const char*, const char*);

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
