// The conversion in memory against the reference model of the arithmetic pair and against the
// same conversion of a file: every byte, the line ends at the blocks' ends (the streams' chunks
// and the pipeline's working area), the verdicts; and the conversion through handles that the
// caller holds, which opens and closes nothing.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/pipeline.h"
#include "codec_test.h"
#include "harness.h"
#include "platform/file.h"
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
    const std::size_t sizes[] = {0,
                                 1,
                                 7,
                                 4095,
                                 PIPELINE_AREA - 1,
                                 PIPELINE_AREA + 2,
                                 3 * PIPELINE_AREA + 1,
                                 STREAM_BUFFER_SIZE - 1,
                                 STREAM_BUFFER_SIZE + 3};
    for (std::size_t size : sizes) {
        std::string text = random_text(rng, size);
        for (bool to_sjis : {false, true}) {
            for (int translate : {0, 1}) {
                Conversion c = codec_test::arithmetic_direction(to_sjis, translate);
                reference::Outcome want = to_sjis ? reference::to_sjis(translate, text)
                                                  : reference::to_euc(translate, text);
                std::string out;
                ConversionStatus status = convert_bytes(c, text, &out, nullptr);
                EXPECT_EQ(status, want.status) << size << " " << to_sjis << translate;
                // What was converted before a character cut off by the end too.
                EXPECT_TRUE(out == want.bytes) << size << " " << to_sjis << translate;
            }
        }
    }
}

// The arithmetic pair's bytes, malformed ones and a character cut off by the end included, as
// the reference model gives them with the line rule on the source's bytes (/U: CR LF folded
// and the text ended at 0x1A before the bytes are paired) and on the target's (/D: LF written
// as CR LF after the arithmetic), where a CR, a CR LF, a mark or a character falls on the last
// byte of a piece of the pipeline's working area or of a stream's chunk.
TEST(ConvertBytes, TheLineRuleStandsWhereTheArithmeticPairHasIt) {
    // The working area takes the source from its first CR on, a piece at a time: byte
    // `first_cr` + PIPELINE_AREA - 1 is the last of the first piece.
    const std::size_t first_cr = 5;
    const std::size_t piece_end = first_cr + PIPELINE_AREA - 1;
    const std::string tails[] = {"\r\n",       "\r\r\n",   "\r\x1a", "\r\x1atail",
                                 "\r\x82\n",   "\x82\r\n", "\x82\r", "\xa1\n",
                                 "\xa1\x6b\n", "\x1a",     "\r",     "\x8e\r\n"};
    std::vector<std::string> texts;
    for (const std::string& tail : tails) {
        for (std::size_t at : {piece_end - 1, piece_end, piece_end + 1, STREAM_BUFFER_SIZE - 1,
                               STREAM_BUFFER_SIZE}) {
            std::string text(at, 'a');
            text[first_cr] = '\r';
            text += tail;
            text += "b\xa4\xa2\r\nc";
            texts.push_back(text);
            texts.push_back(text.substr(0, at + tail.size()));  // the tail last
        }
    }
    for (const std::string& text : texts) {
        for (bool to_sjis : {false, true}) {
            for (int translate : {0, 1}) {
                Conversion c = codec_test::arithmetic_direction(to_sjis, translate);
                reference::Outcome want = to_sjis ? reference::to_sjis(translate, text)
                                                  : reference::to_euc(translate, text);
                reference::Outcome got;
                got.status = convert_bytes(c, text, &got.bytes, nullptr);
                ASSERT_TRUE(got == want) << text.size() << " bytes, ending "
                                         << harness::hex(text.substr(text.size() - 12)) << ", "
                                         << (to_sjis ? "/D" : "/U") << translate;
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

// A conversion of files that the caller holds open goes through their handles alone: no name
// is given, so any file opened by one would fail it. The source is read from its first byte
// and the target emptied first, whatever their positions; both stay open. A recognition that
// reads the source twice (ASCII that a byte order mark is asked for: converted again from
// UTF-8) does so through the same handles.
TEST(ConvertBytes, ThroughTheHandlesThatTheCallerHolds) {
    harness::TempDir dir;
    const std::string source = dir / "source";
    const std::string target = dir / "target";
    const std::string text = "a\xa4\xa2\r\n\xb0\xa1\n";  // EUC-JP
    struct Case {
        Encoding from, to;
        LineRule lines;
        bool recognised;
        bool bom;
    };
    const Case cases[] = {{ENCODING_EUC_JP, ENCODING_SHIFT_JIS, LINES_TO_WINDOWS, false, false},
                          {ENCODING_EUC_JP, ENCODING_SHIFT_JIS, LINES_KEPT, false, false},
                          {ENCODING_EUC_JP, ENCODING_UTF16LE, LINES_TO_UNIX, false, false},
                          {ENCODING_EUC_JP, ENCODING_UTF8, LINES_KEPT, true, false},
                          {ENCODING_UTF8, ENCODING_UTF8, LINES_KEPT, true, true}};
    for (const Case& k : cases) {
        Conversion c;
        c.from = k.from;
        c.to = k.to;
        c.lines = k.lines;
        c.bom = k.bom;
        std::string input = k.from == ENCODING_UTF8 ? std::string("plain\n") : text;
        harness::write_file(source, input);
        harness::write_file(target, "what an earlier conversion left, longer than the text");
        platform::FileHandle in = platform::open_for_reading(source.c_str());
        platform::FileHandle out = platform::open_for_writing(target.c_str());
        ASSERT_NE(in, platform::INVALID_FILE_HANDLE);
        ASSERT_NE(out, platform::INVALID_FILE_HANDLE);
        unsigned char moved[3];
        ASSERT_EQ(platform::read_file(in, moved, sizeof moved), 3);
        ASSERT_EQ(platform::write_file(out, moved, sizeof moved), 3);
        ConversionFiles files;
        files.source_handle = in;
        files.target_handle = out;
        ReadTally tally;
        files.tally = &tally;
        Verdict verdict;
        Recognition recognition;
        ConversionStatus status =
            k.recognised ? convert_recognised(c, nullptr, nullptr, files, &recognition, &verdict)
                         : convert(c, nullptr, nullptr, files, &verdict);
        EXPECT_EQ(status, STATUS_OK) << verdict.offence;
        std::string want;
        if (k.recognised) {
            Conversion given = c;
            given.from = k.from;
            given.verification = VERIFY_STRICT;
            ASSERT_EQ(convert_bytes(given, input, &want, nullptr), STATUS_OK);
        } else {
            ASSERT_EQ(convert_bytes(c, input, &want, nullptr), STATUS_OK);
        }
        EXPECT_EQ(harness::hex(harness::read_file(target)), harness::hex(want))
            << encoding_shown(k.from) << " to " << encoding_shown(k.to);
        EXPECT_TRUE(tally.counted && tally.reached_end);
        EXPECT_EQ(tally.bytes, input.size());
        platform::FileIdentity still;
        EXPECT_EQ(platform::identity_of(in, &still), 0) << "the source is still open";
        EXPECT_EQ(platform::identity_of(out, &still), 0) << "the target is still open";
        EXPECT_EQ(platform::close_file(in), 0);
        EXPECT_EQ(platform::close_file(out), 0);
    }
}

}  // namespace
