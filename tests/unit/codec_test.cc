#include <gtest/gtest.h>

#include "codec/codec.h"

TEST(Codec, Placeholder) { EXPECT_EQ(is_ascii_byte(0x41), 1); }
