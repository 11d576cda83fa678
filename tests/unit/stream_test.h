// What the streams' portable tests and their POSIX ones share: reading a stream to its end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "stream/text_stream.h"

namespace stream_test {

inline constexpr std::size_t BLOCK = STREAM_BUFFER_SIZE;

struct Delivered {
    std::string bytes;
    int end = 0;  // the first negative result
};

// Reads until the first negative result, which must then repeat.
inline Delivered read_through(TextStream* stream) {
    Delivered d;
    for (;;) {
        int b = read_byte(stream);
        if (b < 0) {
            d.end = b;
            break;
        }
        EXPECT_LE(b, 255);
        d.bytes += static_cast<char>(b);
    }
    EXPECT_EQ(read_byte(stream), d.end) << "the end is given again";
    EXPECT_EQ(read_byte(stream), d.end) << "the end is given again";
    return d;
}

}  // namespace stream_test
