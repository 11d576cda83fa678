// The one conversion entry and the recognition, through real files: the seed's pair behind
// convert gives what the reference model gives, with the same verdicts as the check; a
// recognition reads a file once and decide picks its encoding.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "codec/codec.h"
#include "codec/wellformed.h"
#include "harness.h"
#include "reference.h"

namespace {

struct SeedCase {
    Encoding from;
    LineRule lines;
};

const SeedCase SEED_CASES[] = {
    {ENCODING_EUC_JP, LINES_KEPT},
    {ENCODING_EUC_JP, LINES_TO_WINDOWS},
    {ENCODING_SHIFT_JIS, LINES_KEPT},
    {ENCODING_SHIFT_JIS, LINES_TO_UNIX},
};

Encoding other_of(Encoding from) {
    return from == ENCODING_EUC_JP ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
}

class Convert : public ::testing::Test {
  protected:
    harness::TempDir dir;
    std::string source = dir / "source";
    std::string target = dir / "target";

    ConversionStatus run(const Conversion& c, Verdict* verdict) {
        std::filesystem::remove(target);
        return convert(c, source.c_str(), target.c_str(), {}, verdict);
    }
};

// Random bytes of every class: the arithmetic converts them all, as the model says; strictly,
// the verdict is the check's, and the bytes those of the plain conversion when well-formed.
TEST_F(Convert, SeedPairAsTheModelAndTheCheckSay) {
    std::mt19937 rng(18);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        std::size_t size = round < 20 ? static_cast<std::size_t>(round) : 3000 + round * 17;
        while (text.size() < size) {
            text += kind(rng) == 0 ? static_cast<char>(any(rng))
                                   : "a\xA4\xA2\x82\xA0\r\n"[any(rng) % 7];
        }
        harness::write_file(source, text);
        for (const SeedCase& k : SEED_CASES) {
            int translate = k.lines != LINES_KEPT;
            bool to_sjis = k.from == ENCODING_EUC_JP;
            reference::Outcome want =
                to_sjis ? reference::to_sjis(translate, text) : reference::to_euc(translate, text);
            Conversion c{k.from, other_of(k.from), k.lines, VERIFY_NONE, false};
            Verdict verdict;
            ConversionStatus status = run(c, &verdict);
            EXPECT_EQ(status, want.status) << round;
            EXPECT_TRUE(harness::read_file(target) == want.bytes) << round;
            EXPECT_EQ(verdict, Verdict{});

            Verdict judged = reference::judge(k.from, translate, text);
            judged.source = judged.offence == WELL_FORMED ? ENCODING_SHIFT_JIS : k.from;
            judged.target = judged.offence == WELL_FORMED ? ENCODING_SHIFT_JIS : other_of(k.from);
            ConversionStatus wanted =
                judged.offence == WELL_FORMED ? STATUS_OK : STATUS_NOT_WELL_FORMED;
            for (Verification v : {VERIFY_STRICT, VERIFY_ONLY}) {
                c.verification = v;
                EXPECT_EQ(run(c, &verdict), wanted) << round << " " << v;
                EXPECT_EQ(verdict.offence, judged.offence) << round << " " << v;
                EXPECT_EQ(verdict.offset, judged.offset) << round << " " << v;
                EXPECT_TRUE(verdict == judged) << round << " " << v;
                if (v == VERIFY_STRICT && wanted == STATUS_OK) {
                    EXPECT_TRUE(harness::read_file(target) == want.bytes) << round;
                }
                if (v == VERIFY_ONLY) {
                    EXPECT_FALSE(std::filesystem::exists(target)) << "nothing is written";
                }
            }
        }
    }
}

TEST_F(Convert, MissingSourceIsNoVerdict) {
    Verdict verdict;
    for (Verification v : {VERIFY_NONE, VERIFY_STRICT, VERIFY_ONLY}) {
        Conversion c{ENCODING_EUC_JP, ENCODING_SHIFT_JIS, LINES_KEPT, v, false};
        EXPECT_EQ(convert(c, (dir / "missing").c_str(), target.c_str(), {}, &verdict),
                  STATUS_OPEN_SOURCE);
        EXPECT_EQ(verdict, Verdict{});
    }
}

}  // namespace

namespace {

class Recognise : public ::testing::Test {
  protected:
    harness::TempDir dir;
    std::string file = dir / "file";

    Recognition of(const std::string& text, LineRule lines = LINES_KEPT) {
        std::filesystem::remove(file);
        harness::write_file(file, text);
        Recognition r;
        EXPECT_EQ(recognise_file(file.c_str(), nullptr, lines, &r), STATUS_OK);
        return r;
    }
};

TEST_F(Recognise, AsciiEucJpAndShiftJis) {
    Recognition ascii = of("plain\r\n");
    EXPECT_TRUE(ascii.ascii_only);
    EXPECT_EQ(decide(ascii).kind, RECOGNISED_ASCII);

    Recognition euc = of("\xC6\xFC\xCB\xDC\xA4\xCE\n");  // 日本の
    EXPECT_FALSE(euc.ascii_only);
    EXPECT_TRUE(euc.well_formed & (1u << ENCODING_EUC_JP));
    EXPECT_EQ(decide(euc).kind, RECOGNISED_ONE);
    EXPECT_EQ(decide(euc).encoding, ENCODING_EUC_JP);

    Recognition sjis = of("\x93\xFA\x96\x7B\x82\xCC\n");  // 日本の
    EXPECT_EQ(decide(sjis).kind, RECOGNISED_ONE);
    EXPECT_EQ(decide(sjis).encoding, ENCODING_SHIFT_JIS);
    EXPECT_EQ(sjis.first_offence[ENCODING_EUC_JP].offence, NOT_A_FIRST_BYTE);
    EXPECT_EQ(sjis.first_offence[ENCODING_EUC_JP].source, ENCODING_EUC_JP);

    Recognition none = of("\xFF\xFF");
    EXPECT_EQ(decide(none).kind, RECOGNISED_NONE);
}

TEST_F(Recognise, MissingFile) {
    Recognition r;
    EXPECT_EQ(recognise_file((dir / "missing").c_str(), nullptr, LINES_KEPT, &r),
              STATUS_OPEN_SOURCE);
}

}  // namespace
