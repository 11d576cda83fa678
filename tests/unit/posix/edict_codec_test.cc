// EDICT (/usr/share/edict/edict, EUC-JP) through every direction and back, through real files:
// each direction gives what the C library's iconv gives, the round trips give the text again
// byte for byte where the mapping allows it, and each form is recognised as what it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "codec/codec.h"
#include "harness.h"
#include "iconv_oracle.h"
#include "reference.h"

namespace {

const char* const EDICT = "/usr/share/edict/edict";

// A whole text through iconv; nothing when it refuses any of it.
std::optional<std::string> through_iconv(const char* from, const char* to,
                                         const std::string& text) {
    return oracle::iconv(text, from, to);
}

// The lines of a text without JIS X 0212 (0x8F): JIS X 0208 alone, which every encoding has.
std::string without_jis_x_0212(const std::string& text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.find('\x8f', at) >= end) kept.append(text, at, end - at);
        at = end;
    }
    return kept;
}

class Edict : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        euc_ = new std::string(harness::read_file(EDICT));
        euc_0208_ = new std::string(without_jis_x_0212(*euc_));
    }
    static void TearDownTestSuite() {
        delete euc_;
        delete euc_0208_;
    }

    harness::TempDir dir;
    std::string source = dir / "source";
    std::string target = dir / "target";

    // The conversion of `text`; ASSERTs outside, for the bytes of a conversion that succeeds.
    std::string through(Encoding from, Encoding to, const std::string& text,
                        LineRule lines = LINES_KEPT, ConversionStatus want = STATUS_OK,
                        Verdict* verdict = nullptr) {
        std::filesystem::remove(source);
        std::filesystem::remove(target);
        harness::write_file(source, text);
        Verdict v;
        Conversion c{from, to, lines, VERIFY_STRICT, false};
        EXPECT_EQ(convert(c, source.c_str(), target.c_str(), {}, &v), want)
            << from << " to " << to << ": offence " << v.offence << " at " << v.offset;
        if (verdict != nullptr) *verdict = v;
        return harness::read_file(target);
    }

    static std::string* euc_;
    static std::string* euc_0208_;
};

std::string* Edict::euc_ = nullptr;
std::string* Edict::euc_0208_ = nullptr;

// Whether the two texts are the same, said without printing megabytes.
::testing::AssertionResult same(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure()
           << "they differ from byte " << at << " on (" << got.size() << " and " << want.size()
           << " bytes): " << harness::hex(got.substr(at, 12)) << "against "
           << harness::hex(want.substr(at, 12));
}

TEST_F(Edict, EucJpAndUtf8BothWays) {
    ASSERT_GT(euc_->size(), 1000000u) << EDICT;
    std::optional<std::string> utf8 = through_iconv("EUC-JP", "UTF-8", *euc_);
    ASSERT_TRUE(utf8);
    std::string got = through(ENCODING_EUC_JP, ENCODING_UTF8, *euc_);
    EXPECT_TRUE(same(got, *utf8));
    // Back: byte for byte, but for JIS X 0212's tilde 0x8FA2B7, which reads as U+FF5E and is
    // written as the cell of the six that code page 932 reads it from, 0xA1C1.
    std::string want = *euc_;
    for (std::size_t at; (at = want.find("\x8f\xa2\xb7")) != std::string::npos;) {
        want.replace(at, 3, "\xa1\xc1");
    }
    EXPECT_TRUE(same(through(ENCODING_UTF8, ENCODING_EUC_JP, got), want));
}

TEST_F(Edict, EucJpAndCodePage932BothWays) {
    std::optional<std::string> cp932 = through_iconv("EUC-JP", "CP932", *euc_0208_);
    ASSERT_TRUE(cp932);
    std::string got = through(ENCODING_EUC_JP, ENCODING_CP932, *euc_0208_);
    EXPECT_TRUE(same(got, *cp932));
    EXPECT_TRUE(same(through(ENCODING_CP932, ENCODING_EUC_JP, got), *euc_0208_));
    // The whole dictionary has JIS X 0212 characters that code page 932 lacks: the first is
    // the offence, at its place.
    Verdict v;
    through(ENCODING_EUC_JP, ENCODING_CP932, *euc_, LINES_KEPT, STATUS_NOT_WELL_FORMED, &v);
    EXPECT_EQ(v.offence, NO_FORM_IN_TARGET);
    EXPECT_EQ(v.bytes[0], 0x8F);
    EXPECT_EQ(v.byte_count, 3);
    ASSERT_LT(v.offset, euc_->size());
    EXPECT_EQ(euc_->substr(v.offset, 3), std::string(reinterpret_cast<char*>(v.bytes), 3));
    EXPECT_EQ(v.line, 1 + static_cast<std::uint64_t>(
                              std::count(euc_->begin(), euc_->begin() + v.offset, '\n')));
}

// As Excel and Windows write it: CP932 with CR LF, to UTF-8 with /U's rules and back with /D's.
TEST_F(Edict, CodePage932WithCrLfAndUtf8BothWays) {
    std::optional<std::string> cp932 = through_iconv("EUC-JP", "CP932", *euc_0208_);
    ASSERT_TRUE(cp932);
    std::optional<std::string> utf8 = through_iconv("CP932", "UTF-8", *cp932);
    ASSERT_TRUE(utf8);
    std::string crlf;
    crlf.reserve(cp932->size() * 11 / 10);
    for (char c : *cp932) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::string got = through(ENCODING_CP932, ENCODING_UTF8, crlf, LINES_TO_UNIX);
    EXPECT_TRUE(same(got, *utf8));
    EXPECT_TRUE(same(through(ENCODING_UTF8, ENCODING_CP932, got, LINES_TO_WINDOWS), crlf));
}

TEST_F(Edict, ShiftJisAndUtf8AndCodePage932) {
    std::optional<std::string> sjis = through_iconv("EUC-JP", "SHIFT_JIS", *euc_0208_);
    ASSERT_TRUE(sjis);
    // The arithmetic gives the same Shift_JIS as iconv on this text.
    EXPECT_TRUE(same(through(ENCODING_EUC_JP, ENCODING_SHIFT_JIS, *euc_0208_), *sjis));
    std::string utf8 = through(ENCODING_SHIFT_JIS, ENCODING_UTF8, *sjis);
    EXPECT_TRUE(same(utf8, *through_iconv("SHIFT_JIS", "UTF-8", *sjis)));
    EXPECT_TRUE(same(through(ENCODING_UTF8, ENCODING_SHIFT_JIS, utf8), *sjis));
    // Shift_JIS and code page 932 share these codes, the six cells included.
    std::string cp932 = through(ENCODING_SHIFT_JIS, ENCODING_CP932, *sjis);
    EXPECT_TRUE(same(cp932, *sjis));
    EXPECT_TRUE(same(through(ENCODING_CP932, ENCODING_SHIFT_JIS, cp932), *sjis));
}

TEST_F(Edict, EveryFormIsRecognised) {
    struct Form {
        std::string text;
        Encoding encoding;
    };
    std::optional<std::string> utf8 = through_iconv("EUC-JP", "UTF-8", *euc_);
    std::optional<std::string> sjis = through_iconv("EUC-JP", "SHIFT_JIS", *euc_0208_);
    ASSERT_TRUE(utf8 && sjis);
    const Form forms[] = {
        {*euc_, ENCODING_EUC_JP},
        {*utf8, ENCODING_UTF8},
        {*sjis, ENCODING_SHIFT_JIS},
    };
    for (const Form& form : forms) {
        harness::write_file(source, form.text);
        Recognition r;
        ASSERT_EQ(recognise_file(source.c_str(), nullptr, LINES_KEPT, &r), STATUS_OK);
        Recognised d = decide(r);
        EXPECT_EQ(d.kind, RECOGNISED_ONE) << form.encoding;
        EXPECT_EQ(d.encoding, form.encoding);
        std::filesystem::remove(source);
    }
}

}  // namespace
