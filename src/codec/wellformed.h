// The readings that judge a file's bytes: each is shown the raw bytes piece by piece, as a
// reading stream reads them, and keeps only the state of the character at hand and of the
// line; so it rides along a conversion, or a single reading of the file, and never needs the
// file again. A reading stops at its first offence.
//
// The byte readings of the arithmetic pair:
//   EUC-JP: 0x00..0x7F; two bytes of 0xA1..0xFE (JIS X 0208, rows 1 to 94, assigned or not);
//   0x8E and 0xA1..0xDF (half-width katakana).
//   Shift_JIS: 0x00..0x7F; 0xA1..0xDF; a lead byte 0x81..0x9F or 0xE0..0xEF and a trail byte
//   0x40..0x7E or 0x80..0xFC.
// The readings of the encodings through Unicode (codec/unicode_rules.h says what each takes):
// only assigned codes, and UTF-8 as the Unicode standard has it.
//
// The line rules on top, the same in every reading: with line ends to be written as CR LF
// (LINES_TO_WINDOWS), no CR right before an LF; with line ends read from CR LF
// (LINES_TO_UNIX), nothing after the first 0x1A.
//
// "Looks like" another encoding: the judgement of codec/judgement.h, shown the source's bytes
// as they are read, places the text in another encoding that the codec converts, or in UTF-16
// or UTF-32. A source that it judges UTF-8 is UTF-8 (LOOKS_LIKE_UTF8, at its first character
// of two bytes or more); a Shift_JIS or CP932 source that it judges EUC-JP (and that is
// well-formed EUC-JP as it is written, JIS X 0212 included) is EUC-JP (LOOKS_LIKE_EUC); an
// EUC-JP source that it judges Shift_JIS or CP932 is LOOKS_LIKE_SJIS (both at the first byte of
// 0x80 or above); UTF-16 and UTF-32 are LOOKS_LIKE_WIDE. Well-formedness alone decides
// nothing: EUC-JP text is often well-formed Shift_JIS (as half-width katakana), and Shift_JIS
// half-width katakana well-formed EUC-JP (ｶｿｳｼﾃﾝ, B6 BF B3 BC C3 DD, reads as three kanji).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec.h"
#include "codec/judgement.h"
#include "codec/kernels.h"
#include "codec/unicode_rules.h"
#include "codec/verdict.h"
#include "stream/text_stream.h"

// One reading of the bytes in one encoding: where the next byte stands, and the verdict once
// an offence is found.
class Reading {
  public:
    bool failed() const { return verdict_.offence != WELL_FORMED; }
    const Verdict& verdict() const { return verdict_; }
    // Where the next byte stands: its offset, its line and that line's first byte.
    std::uint64_t offset() const { return offset_; }
    std::uint64_t line() const { return line_; }
    std::uint64_t line_start() const { return line_start_; }

  protected:
    void count_lines(const RunLines& lines, std::uint64_t at);
    void new_line(std::uint64_t at) {
        ++line_;
        line_start_ = at + 1;
    }
    void offend(Offence offence, std::uint64_t at, std::uint8_t first, int second = -1);
    void offend_bytes(Offence offence, std::uint64_t at, const std::uint8_t* bytes, std::size_t n);
    // At the end of the data: a character whose second byte never came.
    void finish();

    Verdict verdict_;
    std::uint64_t offset_ = 0;      // of the next byte
    std::uint64_t line_ = 1;        // of the next byte
    std::uint64_t line_start_ = 0;  // the offset of its line's first byte
    int first_ = -1;                // the first byte of a character, at offset_ - 1
};

// The arithmetic pair's EUC-JP reading.
class EucReading : public Reading {
  public:
    // With `jis_x_0212`, 0x8F and two bytes of 0xA1..0xFE are a character too: EUC-JP as it
    // is written, for the question whether a Shift_JIS source is EUC-JP already; the reading
    // then looks for the evidence of LOOKS_LIKE_EUC.
    explicit EucReading(LineRule lines, bool jis_x_0212 = false);
    void see(const std::uint8_t* in, std::size_t n);
    using Reading::finish;
    bool has_evidence() const { return evidence_; }

  private:
    bool step(std::uint8_t b, std::uint64_t at);

    bool cr_lf_rule_;
    bool mark_rule_;
    bool jis_x_0212_;
    EucRunScanner runs_;
    AsciiScanner ascii_;
    bool after_cr_ = false;    // the last byte was CR
    bool after_mark_ = false;  // the last byte was the first 0x1A
    bool evidence_ = false;
};

// The arithmetic pair's Shift_JIS reading.
class SjisReading : public Reading {
  public:
    explicit SjisReading(LineRule lines);
    void see(const std::uint8_t* in, std::size_t n);
    using Reading::finish;

  private:
    bool step(std::uint8_t b, std::uint64_t at);
    std::size_t characters(const std::uint8_t* in, std::size_t n, std::size_t i,
                           std::uint64_t base);

    bool cr_lf_rule_;
    bool mark_rule_;
    AsciiScanner ascii_;
    bool after_cr_ = false;
    bool after_mark_ = false;  // the last byte was the first 0x1A
};

// The reading of an encoding through Unicode: every character by its reading in
// codec/unicode_rules.h, ASCII by the kernels' scan.
class CharacterReading : public Reading {
  public:
    CharacterReading(Encoding encoding, LineRule lines);
    void see(const std::uint8_t* in, std::size_t n);
    void finish();
    // Its first character of two bytes or more, as a LOOKS_LIKE_UTF8 verdict (byte_count 0
    // while there is none); for EUC-JP, whether it has the evidence of LOOKS_LIKE_EUC.
    const Verdict& first_multibyte() const { return first_multibyte_; }
    bool has_evidence() const { return evidence_; }
    // Goes on as a reading of `encoding`, which must read everything read so far the same
    // (Shift_JIS's reading becomes CP932's where it fails: CP932 reads every text that
    // Shift_JIS reads).
    void become(Encoding encoding);
    // For a reading that a conversion did for it up to a character: goes on from that
    // character's offset, on its line that starts at `line_start`; or stops with the
    // conversion's verdict there.
    void go_on_from(std::uint64_t offset, std::uint64_t line, std::uint64_t line_start);
    void stop_with(const Verdict& verdict) { verdict_ = verdict; }

  private:
    // Judges the character or line end at in[0]; its length, or 0 when it needs more bytes
    // than n, or -1 after an offence (then failed()).
    int judge(const std::uint8_t* in, std::size_t n, std::uint64_t at, bool at_end);
    unicode::Reading read(const std::uint8_t* in, std::size_t n) const;

    Encoding encoding_;
    LineRule lines_;
    AsciiScanner ascii_;
    AsciiScanner wide_;
    std::uint8_t pending_[unicode::MAX_BYTES] = {};  // a character cut off by the last piece
    std::size_t pending_count_ = 0;
    Verdict first_multibyte_;
    bool evidence_ = false;
};

// The looks-like readings beside a source's own: UTF-8 for any source but UTF-8, EUC-JP (as
// it is written, JIS X 0212 included) for Shift_JIS and CP932.
class LooksLike final : public ByteObserver {
  public:
    LooksLike(Encoding source, LineRule lines);
    void see(const unsigned char* bytes, std::size_t count) override;
    void finish();
    // After an offence of the source: whether the rest of the file may still change the
    // verdict.
    bool wants_rest() const;
    // The verdict that the file gets in place of `verdict` (WELL_FORMED when the source's own
    // reading had no offence): a LOOKS_LIKE_ verdict where the judgement places the text in
    // another encoding, else `verdict` itself. After finish().
    Verdict judge(const Verdict& verdict) const;

  private:
    Encoding source_;
    LineRule lines_;
    bool judged_to_mark_ = false;  // the judgement has been shown the text up to the first 0x1A
    bool utf8_used_;
    bool euc_used_;
    CharacterReading utf8_;
    EucReading euc_;
    AsciiScanner ascii_;
    Verdict first_high_;         // the first byte of 0x80 or above, with the byte after it
    Judge judge_;                // the Japanese readings alone
    JudgedReading own_reading_;  // the source's, or READING_COUNT for none
    Judgement judgement_;
    std::uint8_t head_[2] = {};
    int head_count_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t line_start_ = 0;
};

// The check of a source of the arithmetic pair, with the looks-like readings.
class WellFormedCheck final : public ByteObserver {
  public:
    WellFormedCheck(Encoding source, int translate_line_ends);
    // The source of a conversion with line rule `lines`.
    WellFormedCheck(Encoding source, LineRule lines);

    // The next bytes of the file, in order.
    void see(const unsigned char* bytes, std::size_t count) override;
    // The end of the data: a character cut off, or a text that looks like another encoding.
    void finish();

    // The source's reading has failed, or finish() found another encoding: nothing more is
    // converted.
    bool failed() const { return failed_; }
    // Failed, but the rest of the file may still change the verdict: the caller shows it the
    // rest before finish().
    bool wants_rest() const { return failed_ && looks_like_.wants_rest(); }
    // Failed at data after the end mark: the text before the mark is well-formed, and the line
    // rule ends the text there, so its conversion goes on to the mark as every pair's does.
    bool failed_after_mark() {
        return failed_ && source().verdict().offence == DATA_AFTER_END_MARK;
    }
    // After finish().
    const Verdict& verdict() const { return verdict_; }

  private:
    Reading& source();

    Encoding source_;
    SjisReading sjis_;
    EucReading euc_;
    LooksLike looks_like_;
    bool failed_ = false;
    Verdict verdict_;
};

// The verdict on bytes in memory: what a check shown them whole gives.
Verdict check_bytes(Encoding source, int translate_line_ends, const std::uint8_t* bytes,
                    std::size_t count);
