// What the bulk paths' portable tests and their POSIX ones share: random texts, the four
// conversions, and the fixture that runs them through a source and a target file.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>

#include "codec/codec.h"
#include "codec/kernels.h"
#include "harness.h"
#include "kernel_case.h"
#include "reference.h"
#include "stream/text_stream.h"

namespace fastpath_test {

inline constexpr std::size_t BLOCK = STREAM_BUFFER_SIZE;

// Bytes drawn to hit every class: ASCII, line ends and the mark, SS2, Shift_JIS lead bytes
// and katakana, EUC-JP pair bytes, and the bytes that Shift_JIS drops.
inline std::string random_text(std::mt19937& rng, std::size_t size, bool with_mark) {
    static const unsigned char special[] = {0x0A, 0x0D, 0x0D, 0x8E, 0x80, 0x81, 0x9F, 0xA0,
                                            0xA1, 0xB1, 0xDF, 0xE0, 0xEF, 0xFC, 0xFD, 0xFF};
    std::string text(size, '\0');
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E);
    std::uniform_int_distribution<int> pick(0, sizeof special - 1);
    for (char& c : text) {
        int k = kind(rng);
        int v = k < 4 ? ascii(rng) : k < 6 ? special[pick(rng)] : any(rng);
        if (v == 0x1A && !with_mark) v = 0x1B;
        c = static_cast<char>(v);
    }
    return text;
}

struct SeedConversion {
    bool to_sjis;
    int translate;
};

inline constexpr SeedConversion EVERY_CONVERSION[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};

inline std::string name_of(const SeedConversion& c) {
    return std::string(c.to_sjis ? "/D" : "/U") + (c.translate ? "" : " /C");
}

// Once per kernel set, which the test converts with.
class FastPath : public harness::KernelTest {
  protected:
    harness::TempDir dir;
    std::string source = dir / "source";
    std::string target = dir / "target";

    // Each conversion writes a new target: a file emptied and written again would be flushed
    // to the disk at its close (ext4 takes it for a file replaced in place), which makes the
    // many large texts of these tests slow.
    reference::Outcome convert(const SeedConversion& c) {
        std::filesystem::remove(target);
        reference::Outcome got;
        Conversion conversion;
        conversion.from = c.to_sjis ? ENCODING_EUC_JP : ENCODING_SHIFT_JIS;
        conversion.to = c.to_sjis ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
        conversion.lines = c.translate == 0 ? LINES_KEPT
                           : c.to_sjis      ? LINES_TO_WINDOWS
                                            : LINES_TO_UNIX;
        got.status = ::convert(conversion, source.c_str(), target.c_str(), {}, nullptr);
        got.bytes = harness::read_file(target);
        return got;
    }

    reference::Outcome per_byte(const SeedConversion& c) {
        std::filesystem::remove(target);
        reference::Outcome got;
        got.status = c.to_sjis
                         ? reference::per_byte_to_sjis(c.translate, source.c_str(), target.c_str())
                         : reference::per_byte_to_euc(c.translate, source.c_str(), target.c_str());
        got.bytes = harness::read_file(target);
        return got;
    }

    static reference::Outcome model(const SeedConversion& c, const std::string& text) {
        return c.to_sjis ? reference::to_sjis(c.translate, text)
                         : reference::to_euc(c.translate, text);
    }

    // The kernel set's bulk path and the per-byte converter against the model, for one text; the
    // source file is written only when it holds another text, since the same text serves every
    // conversion in turn.
    void expect_same(const SeedConversion& c, const std::string& text, const std::string& what,
                     bool with_per_byte = true) {
        expect_outcome(c, text, model(c, text), what, with_per_byte);
    }

    // The same, with the model's outcome for the text given.
    void expect_outcome(const SeedConversion& c, const std::string& text,
                        const reference::Outcome& want, const std::string& what,
                        bool with_per_byte) {
        if (text != in_source_) {
            std::filesystem::remove(source);
            harness::write_file(source, text);
            in_source_ = text;
        }
        if (with_per_byte) {
            reference::Outcome slow = per_byte(c);
            EXPECT_TRUE(slow == want) << what << ": " << name_of(c) << ", size " << text.size()
                                      << ", the per-byte converter gives status " << slow.status
                                      << " and " << slow.bytes.size() << " bytes, the model "
                                      << want.status << " and " << want.bytes.size();
        }
        reference::Outcome got = convert(c);
        EXPECT_TRUE(got == want) << what << ": " << name_of(c) << ", size " << text.size()
                                 << ", status " << got.status << " and " << got.bytes.size()
                                 << " bytes, the model " << want.status << " and "
                                 << want.bytes.size();
    }

  private:
    std::string in_source_ = "<nothing written yet>";
};

}  // namespace fastpath_test
