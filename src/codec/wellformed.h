// The well-formedness check of a direction's source: EUC-JP for /D, Shift_JIS for /U, with the
// rules of translated line ends on top. It is shown the file's raw bytes piece by piece, as a
// reading stream reads them (it is a ByteObserver), and keeps only the state of the character
// at hand and of the line; so it rides along a conversion, or a single reading of the file,
// and never needs the file again.
//
// EUC-JP: 0x00..0x7F; two bytes of 0xA1..0xFE (JIS X 0208, rows 1 to 94, assigned or not);
// 0x8E and 0xA1..0xDF (half-width katakana). Line ends translated: no CR right before an LF.
// Shift_JIS: 0x00..0x7F; 0xA1..0xDF; a lead byte 0x81..0x9F or 0xE0..0xEF and a trail byte
// 0x40..0x7E or 0x80..0xFC. Line ends translated: nothing after the first 0x1A. And a text
// that is well-formed EUC-JP as well and has a byte of 0x80 or above is EUC-JP already.
//
// The EUC-JP check proves runs of bytes well-formed in bulk through a run scanner (a vector one
// where the target has one, chosen by CMake as the converters' bulk paths are); the byte rule
// takes the rest, and finds the exact place of an offence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/codec.h"
#include "codec/verdict.h"
#include "stream/text_stream.h"

// The LFs in the bytes that a run scanner proved, and where the last line among them begins:
// the index just after its last LF (0 when there is none).
struct RunLines {
    std::uint64_t count = 0;
    std::size_t line_start = 0;
};

// Proves a front of in[0..n) well-formed EUC-JP, read from the start of a character, and gives
// its length: it ends at the end of a character and, with the CR LF rule, not with a CR.
using EucRunScanner = std::size_t (*)(const std::uint8_t* in, std::size_t n, bool cr_lf_rule,
                                      RunLines* lines);

struct CheckPath {
    const char* name;
    EucRunScanner euc_runs;
};

// The scalar path, on every target, and the reference of the others: ASCII eight bytes at a
// time; the check takes everything else a character at a time.
std::size_t scalar_euc_runs(const std::uint8_t* in, std::size_t n, bool cr_lf_rule,
                            RunLines* lines);
inline constexpr CheckPath SCALAR_CHECK_PATH = {"scalar", scalar_euc_runs};

// Every path that this target and this processor can run, the best first, the scalar one last.
std::span<const CheckPath> check_paths();
// The path that a check takes when it is made: the best, unless select_check_path chose another.
const CheckPath& check_path();
void select_check_path(const CheckPath& path);

// One reading of the bytes in one encoding: where the next byte stands, the first byte of a
// character that waits for its second, and the verdict once an offence is found.
class Reading {
  public:
    bool failed() const { return verdict_.offence != WELL_FORMED; }
    const Verdict& verdict() const { return verdict_; }

  protected:
    void count_lines(const RunLines& lines, std::uint64_t at);
    void new_line(std::uint64_t at) {
        ++line_;
        line_start_ = at + 1;
    }
    void offend(Offence offence, std::uint64_t at, std::uint8_t first, int second = -1);
    // At the end of the data: a character whose second byte never came.
    void finish();

    Verdict verdict_;
    std::uint64_t offset_ = 0;      // of the next byte
    std::uint64_t line_ = 1;        // of the next byte
    std::uint64_t line_start_ = 0;  // the offset of its line's first byte
    int first_ = -1;                // the first byte of a character, at offset_ - 1
};

class EucReading : public Reading {
  public:
    // With `jis_x_0212`, 0x8F and two bytes of 0xA1..0xFE are a character too: EUC-JP as it
    // is written, for the question whether a Shift_JIS source is EUC-JP already.
    explicit EucReading(bool cr_lf_rule, bool jis_x_0212 = false);
    void see(const std::uint8_t* in, std::size_t n);
    using Reading::finish;

  private:
    bool step(std::uint8_t b, std::uint64_t at);

    bool cr_lf_rule_;
    bool jis_x_0212_;
    EucRunScanner runs_;
    bool after_cr_ = false;  // the last byte was CR
};

class SjisReading : public Reading {
  public:
    explicit SjisReading(bool mark_rule);
    void see(const std::uint8_t* in, std::size_t n);
    using Reading::finish;
    // Its first character of 0x80 or above, as a LOOKS_LIKE_EUC verdict with the byte after it
    // (byte_count 0 while there is none).
    const Verdict& first_high() const { return first_high_; }

  private:
    bool step(std::uint8_t b, std::uint64_t at);
    std::size_t characters(const std::uint8_t* in, std::size_t n, std::size_t i,
                           std::uint64_t base);

    bool mark_rule_;
    bool after_mark_ = false;  // the last byte was the first 0x1A
    Verdict first_high_;
};

class WellFormedCheck final : public ByteObserver {
  public:
    WellFormedCheck(SourceEncoding source, int translate_line_ends);
    // The source of a conversion with line rule `lines`: LINES_TO_WINDOWS adds the CR LF rule
    // to an EUC-JP source, LINES_TO_UNIX the end-mark rule to a Shift_JIS one.
    WellFormedCheck(Encoding source, LineRule lines);

    // The next bytes of the file, in order; nothing more is looked at after an offence.
    void see(const unsigned char* bytes, std::size_t count) override;
    // The end of the data: a character cut off, or Shift_JIS that reads as EUC-JP.
    void finish();

    bool failed() const { return verdict_.offence != WELL_FORMED; }
    const Verdict& verdict() const { return verdict_; }

  private:
    SourceEncoding source_;
    SjisReading sjis_;
    // EUC-JP: the source itself. Shift_JIS: the same bytes read as EUC-JP without the CR LF
    // rule, while they are well-formed so; its failure is no offence.
    EucReading euc_;
    Verdict verdict_;
};

// The verdict on bytes in memory: what a check shown them whole gives.
Verdict check_bytes(SourceEncoding source, int translate_line_ends, const std::uint8_t* bytes,
                    std::size_t count);
