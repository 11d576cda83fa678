// The two converters, through real files: the worked examples, the whole JIS X 0208 space,
// the slow reference on random bytes, and every status; through every bulk path where the
// text is long enough to take one.

#include "codec/codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "codec/kernels.h"
#include "codec_test.h"
#include "harness.h"
#include "kernel_case.h"
#include "reference.h"

namespace {

using codec_test::BLOCK;
using codec_test::convert_to_euc;
using codec_test::convert_to_sjis;
using codec_test::Converter;
using codec_test::ConverterCase;
using codec_test::EVERY_CALL;

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) text += static_cast<char>(v);
    return text;
}

struct Outcome {
    ConversionStatus status;
    std::string target;
};

// Converts the file "source" of `dir`, which holds `source`, into a new file, and gives the
// status and the target's bytes. Every call must leave the source as it was and no file open.
// (New files, since ext4 flushes a file that was emptied and written again to the disk at its
// close, which makes many large texts slow.)
Outcome convert_written(const harness::TempDir& dir, Converter convert, int translate,
                        const std::string& source) {
    const std::string source_path = dir / "source";
    const std::string target_path = dir / "target";
    std::filesystem::remove(target_path);
    int handles = harness::open_handle_count({source_path, target_path});
    ConversionStatus status = convert(translate, source_path.c_str(), target_path.c_str());
    EXPECT_EQ(harness::open_handle_count({source_path, target_path}), handles)
        << "both streams are closed on return";
    EXPECT_EQ(harness::read_file(source_path), source) << "the source is never written";
    return {status, harness::read_file(target_path)};
}

// Puts `source` in a new file "source" of `dir`.
void write_source(const harness::TempDir& dir, const std::string& source) {
    std::filesystem::remove(dir / "source");
    harness::write_file(dir / "source", source);
}

// The same as convert_written, with `source` written into the file first.
Outcome convert_in(const harness::TempDir& dir, Converter convert, int translate,
                   const std::string& source) {
    write_source(dir, source);
    return convert_written(dir, convert, translate, source);
}

Outcome convert(Converter convert, int translate, const std::string& source) {
    harness::TempDir dir;
    return convert_in(dir, convert, translate, source);
}

struct Example {
    std::string source;
    std::string written;
    ConversionStatus status = STATUS_OK;
};

// The pairs of the JIS X 0208 space that read the same both ways.
const std::vector<Example> BOTH_WAYS = {
    {bytes({0x81, 0x40}), bytes({0xA1, 0xA1})}, {bytes({0x81, 0x7E}), bytes({0xA1, 0xDF})},
    {bytes({0x81, 0x80}), bytes({0xA1, 0xE0})}, {bytes({0x81, 0x9E}), bytes({0xA1, 0xFE})},
    {bytes({0x81, 0x9F}), bytes({0xA2, 0xA1})}, {bytes({0x82, 0xA0}), bytes({0xA4, 0xA2})},
    {bytes({0x88, 0x9F}), bytes({0xB0, 0xA1})}, {bytes({0x9F, 0xFC}), bytes({0xDE, 0xFE})},
    {bytes({0xE0, 0x40}), bytes({0xDF, 0xA1})}, {bytes({0xEA, 0xA4}), bytes({0xF4, 0xA6})},
    {bytes({0xEF, 0xFC}), bytes({0xFE, 0xFE})},
};

std::vector<Example> to_euc_examples() {
    std::vector<Example> examples = BOTH_WAYS;
    std::vector<Example> more = {
        {bytes({0xB1}), bytes({0x8E, 0xB1})},
        {bytes({0xA0}), bytes({0x8E, 0xA0})},
        {bytes({0x80}), ""},
        {bytes({0xFD}), ""},
        {bytes({0xFE}), ""},
        {bytes({0xFF}), ""},
        {bytes({0xF0, 0x40}), bytes({0xFF, 0xA1})},
        {bytes({0xF0, 0x9F}), bytes({0x00, 0xA1})},
        {bytes({0xFC, 0xFC}), bytes({0x18, 0xFE})},
        {bytes({0x81, 0x7F}), bytes({0xA1, 0xE0})},
        {bytes({0x81, 0x00}), bytes({0xA1, 0x61})},
        {bytes({0x81, 0x3F}), bytes({0xA1, 0xA0})},
        {bytes({0x81, 0xFD}), bytes({0xA2, 0xFF})},
        {bytes({0x81, 0xFE}), bytes({0xA2, 0x00})},
        {bytes({0x81, 0xFF}), bytes({0xA2, 0x01})},
        {bytes({0x81}), "", STATUS_READ},
    };
    examples.insert(examples.end(), more.begin(), more.end());
    return examples;
}

std::vector<Example> to_sjis_examples() {
    std::vector<Example> examples;
    for (const Example& e : BOTH_WAYS) examples.push_back({e.written, e.source});
    std::vector<Example> more = {
        {bytes({0x8E, 0xB1}), bytes({0xB1})},
        {bytes({0x8E, 0xA0}), bytes({0xA0})},
        {bytes({0x8E, 0x41}), bytes({0x41})},
        {bytes({0x8F, 0xA2, 0xAF, 0x41}), bytes({0x38, 0x41, 0x88, 0xE1})},
        {bytes({0xA1, 0x41}), bytes({0x81, 0xE1})},
        {bytes({0xA1, 0x00}), bytes({0x81, 0xA0})},
        {bytes({0xA1, 0x60}), bytes({0x81, 0x00})},
        {bytes({0xA1, 0x61}), bytes({0x81, 0x00})},
        {bytes({0xA0, 0xA0}), bytes({0x00, 0x9E})},
        {bytes({0x9F, 0xA1}), bytes({0x00, 0x40})},
        {bytes({0x80, 0x80}), bytes({0x30, 0x7D})},
        {bytes({0xFF, 0xFF}), bytes({0xF0, 0x9F})},
        {bytes({0xA1}), "", STATUS_READ},
    };
    examples.insert(examples.end(), more.begin(), more.end());
    return examples;
}

// ---- The forms of a JIS X 0208 character, from the table of forms ----

std::string sjis_form(int row, int cell) {
    int first = row <= 62 ? (row + 0x101) / 2 : (row + 0x181) / 2;
    int second = row % 2 == 1 ? (cell <= 63 ? cell + 0x3F : cell + 0x40) : cell + 0x9E;
    return bytes({first, second});
}

std::string euc_form(int row, int cell) {
    return bytes({0xA0 + row, 0xA0 + cell});
}

// Compares two texts made of two-byte characters and names the first row and cell that differ.
void expect_same_pairs(const std::string& got, const std::string& expected, const char* what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); i += 2) {
        if (got.compare(i, 2, expected, i, 2) != 0) {
            ADD_FAILURE() << what << ": row " << i / 2 / 94 + 1 << " cell " << i / 2 % 94 + 1
                          << " gives " << harness::hex(got.substr(i, 2)) << "instead of "
                          << harness::hex(expected.substr(i, 2));
            return;
        }
    }
}

// The tests that the kernels' bulk paths take part in, once per kernel set.
class CodecKernel : public harness::KernelTest {};
KOTOBANE_EVERY_KERNEL_SET(CodecKernel);

TEST(Codec, WorkedExamplesShiftJisToEuc) {
    for (int translate : {0, 1}) {
        for (const Example& e : to_euc_examples()) {
            Outcome got = convert(convert_to_euc, translate, e.source);
            EXPECT_EQ(got.status, e.status) << harness::hex(e.source) << "flag " << translate;
            EXPECT_EQ(harness::hex(got.target), harness::hex(e.written))
                << harness::hex(e.source) << "flag " << translate;
        }
    }
}

TEST(Codec, WorkedExamplesEucToShiftJis) {
    for (int translate : {0, 1}) {
        for (const Example& e : to_sjis_examples()) {
            Outcome got = convert(convert_to_sjis, translate, e.source);
            EXPECT_EQ(got.status, e.status) << harness::hex(e.source) << "flag " << translate;
            EXPECT_EQ(harness::hex(got.target), harness::hex(e.written))
                << harness::hex(e.source) << "flag " << translate;
        }
    }
}

TEST_P(CodecKernel, WholeJisSpaceAndHalfWidthKatakanaBothWays) {
    std::string sjis, euc;
    for (int row = 1; row <= 94; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            sjis += sjis_form(row, cell);
            euc += euc_form(row, cell);
        }
    }
    std::string kana_sjis, kana_euc;
    for (int k = 0xA1; k <= 0xDF; ++k) {
        kana_sjis += static_cast<char>(k);
        kana_euc += bytes({0x8E, k});
    }
    harness::TempDir dir;
    for (int translate : {0, 1}) {
        Outcome to_euc = convert_in(dir, convert_to_euc, translate, sjis);
        EXPECT_EQ(to_euc.status, STATUS_OK);
        expect_same_pairs(to_euc.target, euc, "Shift_JIS to EUC-JP");
        Outcome to_sjis = convert_in(dir, convert_to_sjis, translate, euc);
        EXPECT_EQ(to_sjis.status, STATUS_OK);
        expect_same_pairs(to_sjis.target, sjis, "EUC-JP to Shift_JIS");

        Outcome kana_to_euc = convert_in(dir, convert_to_euc, translate, kana_sjis);
        EXPECT_EQ(kana_to_euc.status, STATUS_OK);
        EXPECT_EQ(harness::hex(kana_to_euc.target), harness::hex(kana_euc));
        Outcome kana_to_sjis = convert_in(dir, convert_to_sjis, translate, kana_euc);
        EXPECT_EQ(kana_to_sjis.status, STATUS_OK);
        EXPECT_EQ(harness::hex(kana_to_sjis.target), harness::hex(kana_sjis));
    }
}

// Each converter undoes the other on the whole space; the one pair outside it that comes back
// otherwise is 0x81 0x7F, which takes the way of 0x81 0x80.
TEST_P(CodecKernel, RoundTrip) {
    std::string sjis;
    for (int row = 1; row <= 94; ++row) {
        for (int cell = 1; cell <= 94; ++cell) sjis += sjis_form(row, cell);
    }
    for (int k = 0xA0; k <= 0xDF; ++k) sjis += static_cast<char>(k);
    harness::TempDir dir;
    Outcome there = convert_in(dir, convert_to_euc, 0, sjis);
    ASSERT_EQ(there.status, STATUS_OK);
    Outcome back = convert_in(dir, convert_to_sjis, 0, there.target);
    ASSERT_EQ(back.status, STATUS_OK);
    EXPECT_TRUE(back.target == sjis) << "the round trip changed the text";

    Outcome odd_there = convert_in(dir, convert_to_euc, 0, bytes({0x81, 0x7F}));
    EXPECT_EQ(harness::hex(odd_there.target), harness::hex(bytes({0xA1, 0xE0})));
    Outcome odd_back = convert_in(dir, convert_to_sjis, 0, odd_there.target);
    EXPECT_EQ(harness::hex(odd_back.target), harness::hex(bytes({0x81, 0x80})));
}

// The reference must itself give the worked examples, or comparing with it proves nothing.
TEST(Codec, ReferenceGivesTheWorkedExamples) {
    for (int translate : {0, 1}) {
        for (const Example& e : to_euc_examples()) {
            reference::Outcome got = reference::to_euc(translate, e.source);
            EXPECT_EQ(got.status, e.status) << harness::hex(e.source);
            EXPECT_EQ(harness::hex(got.bytes), harness::hex(e.written)) << harness::hex(e.source);
        }
        for (const Example& e : to_sjis_examples()) {
            reference::Outcome got = reference::to_sjis(translate, e.source);
            EXPECT_EQ(got.status, e.status) << harness::hex(e.source);
            EXPECT_EQ(harness::hex(got.bytes), harness::hex(e.written)) << harness::hex(e.source);
        }
    }
}

// Random bytes of sizes around the blocks of the streams: rich in line ends and high bytes;
// the same with a CR planted at the end of each block, or with one end-of-file mark; and long
// runs of ASCII with a high byte or a line end now and then.
TEST_P(CodecKernel, AgreesWithReferenceOnRandomBytes) {
    std::mt19937 random(20261220);
    const std::size_t most = 5 * BLOCK - BLOCK / 8;
    std::vector<std::size_t> sizes = {0,
                                      1,
                                      2,
                                      3,
                                      BLOCK - 2,
                                      BLOCK - 1,
                                      BLOCK,
                                      BLOCK + 1,
                                      BLOCK + 2,
                                      2 * BLOCK - 1,
                                      2 * BLOCK,
                                      2 * BLOCK + 1,
                                      2 * BLOCK + 2,
                                      3 * BLOCK - 1,
                                      3 * BLOCK,
                                      3 * BLOCK + 1,
                                      most};
    std::uniform_int_distribution<std::size_t> any_size(1, most);
    for (int i = 0; i < 20; ++i) sizes.push_back(any_size(random));

    harness::TempDir dir;
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 15);
    std::uniform_int_distribution<int> mostly_ascii(0, 59);
    for (std::size_t size : sizes) {
        for (int variant = 0; variant < 4; ++variant) {
            std::string source;
            for (std::size_t i = 0; i < size; ++i) {
                int b;
                if (variant == 3) {
                    int kind = mostly_ascii(random);
                    b = kind == 0   ? 0x80 + any_byte(random) % 128
                        : kind == 1 ? '\r'
                        : kind == 2 ? '\n'
                                    : 'a' + kind % 26;
                } else {
                    int kind = pick(random);
                    b = kind == 0 ? '\r' : kind == 1 ? '\n' : any_byte(random);
                }
                if (b == 0x1A) b = 0x1B;  // the marks are placed below
                source += static_cast<char>(b);
            }
            for (std::size_t edge = BLOCK - 1; variant == 1 && edge < size; edge += BLOCK) {
                source[edge] = '\r';
            }
            if (variant == 2 && size > 0) {
                source[std::uniform_int_distribution<std::size_t>(0, size - 1)(random)] = '\x1a';
            }
            // One file and one reference outcome for every path.
            write_source(dir, source);
            for (int translate : {0, 1}) {
                const reference::Outcome want_euc = reference::to_euc(translate, source);
                const reference::Outcome want_sjis = reference::to_sjis(translate, source);
                Outcome got = convert_written(dir, convert_to_euc, translate, source);
                EXPECT_EQ(got.status, want_euc.status)
                    << "to EUC, size " << size << " v" << variant;
                EXPECT_TRUE(got.target == want_euc.bytes)
                    << "to EUC, size " << size << " variant " << variant << " flag " << translate;

                got = convert_written(dir, convert_to_sjis, translate, source);
                EXPECT_EQ(got.status, want_sjis.status)
                    << "to SJIS, size " << size << " v" << variant;
                EXPECT_TRUE(got.target == want_sjis.bytes)
                    << "to SJIS, size " << size << " variant " << variant << " flag " << translate;
            }
        }
    }
}

struct EdgeCase {
    Converter convert;
    int translate;
    std::string source;
    std::string written;
    ConversionStatus status;
};

TEST(Codec, EdgeCases) {
    std::string ascii;
    for (int b = 0; b <= 0x7F; ++b) ascii += static_cast<char>(b);
    const std::string ascii_wt = ascii.substr(0, 0x0A) + "\r" + ascii.substr(0x0A);
    const EdgeCase cases[] = {
        // Empty sources.
        {convert_to_euc, 0, "", "", STATUS_OK},
        {convert_to_euc, 1, "", "", STATUS_OK},
        {convert_to_sjis, 0, "", "", STATUS_OK},
        {convert_to_sjis, 1, "", "", STATUS_OK},
        // ASCII passes as it is, apart from what the stream modes do.
        {convert_to_euc, 0, ascii, ascii, STATUS_OK},
        {convert_to_euc, 1, ascii, ascii.substr(0, 0x1A), STATUS_OK},
        {convert_to_sjis, 0, ascii, ascii, STATUS_OK},
        {convert_to_sjis, 1, ascii, ascii_wt, STATUS_OK},
        // Meaningless Shift_JIS bytes vanish; their neighbours convert as usual.
        {convert_to_euc, 1,
         "A\x80\x82\xa0\xfd"
         "B\xfe\xb1\xff",
         "A\xa4\xa2"
         "B\x8e\xb1",
         STATUS_OK},
        // A lead byte takes a line end or a mark as its second byte.
        {convert_to_euc, 0, "\x82\x0a", "\xa3\x6b", STATUS_OK},
        {convert_to_euc, 1, "\x82\x0a", "\xa3\x6b", STATUS_OK},
        {convert_to_euc, 1, "\x82\x0d\x0a", "\xa3\x6b", STATUS_OK},
        {convert_to_euc, 0, "\x82\x0d\x0a", "\xa3\x6e\x0a", STATUS_OK},
        {convert_to_euc, 1, "x\x82\x1a\x82\xa0", "x", STATUS_READ},
        {convert_to_euc, 0, "x\x82\x1a", "x\xa3\x7b", STATUS_OK},
        {convert_to_euc, 0, "x\x82", "x", STATUS_READ},
        // Line ends on the way to EUC-JP, and the end at the first mark.
        {convert_to_euc, 1, "a\r\nb\nc\r\rd\r", "a\nb\nc\r\rd\r", STATUS_OK},
        {convert_to_euc, 1, "\x82\xa0\r\n\x1a\x82\xa0\r\n", "\xa4\xa2\n", STATUS_OK},
        {convert_to_euc, 0, "\x82\xa0\r\n\x1a\x82\xa0", "\xa4\xa2\r\n\x1a\xa4\xa2", STATUS_OK},
        // A high EUC-JP byte at the end finds no partner.
        {convert_to_sjis, 0, "x\xa4", "x", STATUS_READ},
        {convert_to_sjis, 1, "\x8e", "", STATUS_READ},
        {convert_to_sjis, 0, "\x80", "", STATUS_READ},
        {convert_to_sjis, 0, "\xff", "", STATUS_READ},
        {convert_to_sjis, 0, "\x8f\xa1\xa1", "\x38\x40", STATUS_READ},
        // The byte after SS2 goes alone, and the target's mode treats an LF as any LF.
        {convert_to_sjis, 1, "\x8e\x0a", "\r\n", STATUS_OK},
        {convert_to_sjis, 0, "\x8e\x0a", "\n", STATUS_OK},
        // Line ends on the way to Shift_JIS: a CR is an ordinary byte.
        {convert_to_sjis, 1, "\xa4\xa2\r\n\n", "\x82\xa0\r\r\n\r\n", STATUS_OK},
        {convert_to_sjis, 0, "\xa4\xa2\r\n\n", "\x82\xa0\r\n\n", STATUS_OK},
        {convert_to_sjis, 1, "a\x1a\nb", "a\x1a\r\nb", STATUS_OK},
        {convert_to_sjis, 0, "a\x1a\nb", "a\x1a\nb", STATUS_OK},
    };
    for (const EdgeCase& c : cases) {
        Outcome got = convert(c.convert, c.translate, c.source);
        const char* name = c.convert == convert_to_euc ? "to EUC " : "to SJIS ";
        EXPECT_EQ(got.status, c.status) << name << harness::hex(c.source) << "flag " << c.translate;
        EXPECT_EQ(harness::hex(got.target), harness::hex(c.written))
            << name << harness::hex(c.source) << "flag " << c.translate;
    }
}

// ---- Statuses ----

TEST(Codec, MissingSourceLeavesTargetAlone) {
    harness::TempDir dir;
    const std::string target = dir / "target";
    for (const ConverterCase& c : EVERY_CALL) {
        harness::write_file(target, "kept");
        int handles = harness::open_handle_count({target});
        EXPECT_EQ(c.convert(c.translate, (dir / "missing").c_str(), target.c_str()),
                  STATUS_OPEN_SOURCE)
            << c.name;
        EXPECT_EQ(harness::open_handle_count({target}), handles) << c.name;
        EXPECT_EQ(harness::read_file(target), "kept") << c.name;
    }
}

TEST(Codec, TargetThatDoesNotOpenClosesSource) {
    harness::TempDir dir;
    const std::string source = dir / "source";
    harness::write_file(source, "\x82\xa0\xa4\xa2");
    ASSERT_TRUE(std::filesystem::create_directory(dir / "directory"));
    for (const ConverterCase& c : EVERY_CALL) {
        for (const std::string& target : {dir / "directory", dir / "none" + "/target"}) {
            int handles = harness::open_handle_count({source});
            EXPECT_EQ(c.convert(c.translate, source.c_str(), target.c_str()), STATUS_OPEN_TARGET)
                << c.name << " " << target;
            EXPECT_EQ(harness::open_handle_count({source}), handles)
                << c.name << ": the source stays open";
        }
    }
    EXPECT_EQ(harness::read_file(source), "\x82\xa0\xa4\xa2");
}

}  // namespace
