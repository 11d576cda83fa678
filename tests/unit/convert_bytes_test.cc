// The conversion in memory against the reference model of the arithmetic pair and against the
// same conversion of a file: every byte, the line ends at the blocks' ends, the verdicts.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codec/codec.h"
#include "harness.h"
#include "reference.h"
#include "stream/text_stream.h"

namespace {

std::string random_text(std::mt19937& rng, std::size_t size) {
    static const unsigned char awkward[] = {0x0A, 0x0D, 0x1A, 0x41, 0x81, 0x8E, 0x8F,
                                            0xA1, 0xA4, 0xB0, 0xE0, 0xFE, 0xFF, 0x00};
    std::string text(size, 'a');
    for (char& c : text) {
        unsigned r = rng() % 8;
        c = static_cast<char>(r < 3 ? awkward[rng() % sizeof awkward] : 0x20 + rng() % 0x5F);
    }
    return text;
}

TEST(ConvertBytes, TheArithmeticPairAsTheReferenceSays) {
    std::mt19937 rng(27);
    const std::size_t sizes[] = {0, 1, 7, 4095, STREAM_BUFFER_SIZE - 1, STREAM_BUFFER_SIZE + 3};
    for (std::size_t size : sizes) {
        std::string text = random_text(rng, size);
        for (bool to_sjis : {false, true}) {
            for (int translate : {0, 1}) {
                Conversion c;
                c.from = to_sjis ? ENCODING_EUC_JP : ENCODING_SHIFT_JIS;
                c.to = to_sjis ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
                c.lines = translate == 0 ? LINES_KEPT : to_sjis ? LINES_TO_WINDOWS : LINES_TO_UNIX;
                reference::Outcome want = to_sjis ? reference::to_sjis(translate, text)
                                                  : reference::to_euc(translate, text);
                std::string out;
                ConversionStatus status = convert_bytes(c, text, &out, nullptr);
                EXPECT_EQ(status, want.status) << size << " " << to_sjis << translate;
                if (status == STATUS_OK) {
                    EXPECT_TRUE(out == want.bytes) << size << " " << to_sjis << translate;
                }
            }
        }
    }
}

// The same verdict and bytes as the conversion of a file, strict, through Unicode and not.
TEST(ConvertBytes, TheSameAsAFile) {
    std::mt19937 rng(2027);
    harness::TempDir dir;
    const std::string source = dir / "source";
    const std::string target = dir / "target";
    const Encoding pairs[][2] = {{ENCODING_EUC_JP, ENCODING_SHIFT_JIS},
                                 {ENCODING_CP932, ENCODING_UTF8},
                                 {ENCODING_UTF16LE, ENCODING_EUC_JIS_2004},
                                 {ENCODING_ISO_2022_JP, ENCODING_UTF8}};
    for (const auto& pair : pairs) {
        for (LineRule lines : {LINES_KEPT, LINES_TO_WINDOWS, LINES_TO_UNIX}) {
            for (std::size_t size : {std::size_t{3}, std::size_t{5000}}) {
                std::string text = random_text(rng, size);
                Conversion c;
                c.from = pair[0];
                c.to = pair[1];
                c.lines = lines;
                c.verification = VERIFY_STRICT;
                harness::write_file(source, text);
                Verdict from_file;
                ConversionStatus file_status =
                    convert(c, source.c_str(), target.c_str(), {}, &from_file);
                Verdict in_memory;
                std::string out;
                EXPECT_EQ(convert_bytes(c, text, &out, &in_memory), file_status);
                EXPECT_TRUE(in_memory == from_file)
                    << in_memory.offence << " at " << in_memory.offset;
                if (file_status == STATUS_OK) {
                    EXPECT_TRUE(out == harness::read_file(target));
                }
            }
        }
    }
}

}  // namespace
