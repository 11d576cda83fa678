#include "codec/wellformed.h"

#include <cstring>

namespace {

constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t END_MARK = 0x1A;
constexpr std::uint8_t EUC_SS2 = 0x8E;
constexpr std::uint8_t EUC_SS3 = 0x8F;  // JIS X 0212: 0x8F and two bytes of 0xA1..0xFE
// The value lies above every byte, so first_ can hold it without being mistaken for a real first
// byte.
constexpr int SS3_THIRD = 0x100;        // the third byte of a JIS X 0212 character is due

// Both bytes of a pair share this range, so a byte alone does not tell whether it is first or
// second; the readings must keep count from the start of a character.
bool is_euc_pair_byte(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xFE;
}
bool is_euc_kana_byte(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xDF;
}
bool is_sjis_kana(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xDF;
}
// Only the lead bytes of JIS X 0208's rows: 0xF0..0xFC lie beyond row 94.
bool is_sjis_row_lead(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}
// Trail bytes reach down into ASCII but not below 0x40, so LF, CR and 0x1A are never the second
// half of a character. 0x7F is left out.
bool is_sjis_trail(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
// The first byte of an EUC-JP character that is the evidence of LOOKS_LIKE_EUC: a kana (rows
// 4 and 5) or rows 64 to 94.
bool is_evidence(std::uint8_t first) {
    // 0x8E is below 0xA4, so callers may pass the first byte of a half-width katakana pair without
    // it counting as evidence.
    return first == 0xA4 || first == 0xA5 || first >= 0xE0;
}

}  // namespace

// Takes over the LFs that a scan passed. `at` is the file offset where the scan began and
// lines.line_start counts from there: a scan begun at 100 whose last LF is at index 9 gives line
// start 110. Without an LF the current line's start must stay as it is, hence the early return.
void Reading::count_lines(const RunLines& lines, std::uint64_t at) {
    if (lines.count == 0) return;
    line_ += lines.count;
    line_start_ = at + lines.line_start;
}

// `second` is an int so that -1 can mean no second byte, while 0x00 still counts as a real one and
// gives a byte count of 2.
void Reading::offend(Offence offence, std::uint64_t at, std::uint8_t first, int second) {
    std::uint8_t bytes[2] = {first, static_cast<std::uint8_t>(second >= 0 ? second : 0)};
    offend_bytes(offence, at, bytes, second >= 0 ? 2 : 1);
}

// Uses line_ and line_start_ as they stand, so LFs before `at` must have been counted first. An
// offence at offset 12 on a line that starts at 10 gets column 3. Unused places in the verdict's
// bytes are cleared, which keeps comparison of verdicts exact.
void Reading::offend_bytes(Offence offence, std::uint64_t at, const std::uint8_t* bytes,
                           std::size_t n) {
    verdict_.offence = offence;
    verdict_.offset = at;
    verdict_.line = line_;
    verdict_.column = at - line_start_ + 1;
    for (std::size_t k = 0; k < sizeof verdict_.bytes; ++k) {
        verdict_.bytes[k] = k < n ? bytes[k] : 0;
    }
    verdict_.byte_count = static_cast<int>(n);
}

// An earlier offence is kept. In a two-byte character the missing byte would have stood at
// offset_, so the first byte is at offset_ - 1.
void Reading::finish() {
    if (!failed() && first_ >= 0) {
        offend(CUT_OFF_AT_END, offset_ - 1, static_cast<std::uint8_t>(first_));
    }
}

// ---- The arithmetic pair's EUC-JP ----

EucReading::EucReading(LineRule lines, bool jis_x_0212)
    : cr_lf_rule_(lines == LINES_TO_WINDOWS),
      mark_rule_(lines == LINES_TO_UNIX),
      jis_x_0212_(jis_x_0212),
      runs_(kernels().euc_runs),
      ascii_(kernels().ascii_runs) {}

// Advances by scan, then by whole pairs, then by one step() of the byte rule, and repeats. After
// an offence offset_ is left behind, which does no harm because failed() turns away later calls.
void EucReading::see(const std::uint8_t* in, std::size_t n) {
    if (failed()) return;
    const std::uint64_t base = offset_;
    // Only the rules' own bytes stop the scans; the pairs go in bulk once the evidence, if
    // looked for, is found.
    bool bulk = !mark_rule_ && (!jis_x_0212_ || evidence_);
    // The run scanner is told only of the CR LF rule and notes no evidence, so a reading under the
    // end-mark rule, or one still looking for evidence, uses the ASCII scan. The choice is made
    // once a piece: evidence found here switches to the run scanner from the next piece on.
    LineRule stops = mark_rule_ ? LINES_TO_UNIX : cr_lf_rule_ ? LINES_TO_WINDOWS : LINES_KEPT;
    std::size_t i = 0;
    while (i < n) {
        // The scans know nothing of the byte before them, so they may start only at a character's
        // start with no CR or 0x1A waiting for its successor.
        if (first_ < 0 && !after_cr_ && !after_mark_) {
            RunLines lines;
            std::size_t k = bulk ? runs_(in + i, n - i, cr_lf_rule_, &lines)
                                 : ascii_(in + i, n - i, stops, &lines);
            count_lines(lines, base + i);
            i += k;
            // Whole pairs at once, up to the next byte below 0x80 or one that the byte rule
            // must look at.
            while (i + 1 < n && in[i] >= 0x80) {
                std::uint8_t f = in[i];
                std::uint8_t s = in[i + 1];
                bool whole =
                    f == EUC_SS2 ? is_euc_kana_byte(s) : is_euc_pair_byte(f) && is_euc_pair_byte(s);
                if (!whole) break;
                if (is_evidence(f)) evidence_ = true;
                i += 2;
            }
            if (i == n) break;
        }
        if (!step(in[i], base + i)) return;
        ++i;
    }
    offset_ = base + n;
}

// Takes one byte and returns false after an offence. The states are asked in order: a 0x1A already
// seen, a character under way, then the start of a new character. A control byte inside a
// character is therefore a bad second byte, not a line end or an end mark.
bool EucReading::step(std::uint8_t b, std::uint64_t at) {
    if (after_mark_) {
        offend(DATA_AFTER_END_MARK, at - 1, END_MARK, b);
        return false;
    }
    if (first_ == SS3_THIRD) {
        // The third byte of a JIS X 0212 character: 0xA1..0xFE.
        first_ = -1;
        // The character began two bytes back, so 0x8F at offset 20 with a bad third byte at 22 is
        // reported at 20.
        if (!is_euc_pair_byte(b)) offend(BAD_SECOND_BYTE, at - 2, EUC_SS3, b);
        return is_euc_pair_byte(b);
    }
    if (first_ == EUC_SS3) {
        // 0x8F and its second byte: 0xA1..0xFE, with a third to come.
        first_ = is_euc_pair_byte(b) ? SS3_THIRD : -1;
        if (first_ < 0) offend(BAD_SECOND_BYTE, at - 1, EUC_SS3, b);
        return first_ >= 0;
    }
    if (first_ >= 0) {
        auto first = static_cast<std::uint8_t>(first_);
        first_ = -1;
        bool belongs = first == EUC_SS2 ? is_euc_kana_byte(b) : is_euc_pair_byte(b);
        if (!belongs) offend(BAD_SECOND_BYTE, at - 1, first, b);
        if (belongs && is_evidence(first)) evidence_ = true;
        return belongs;
    }
    if (b < 0x80) {
        if (b == LF) {
            if (after_cr_) {
                offend(HAS_CR_LF, at - 1, CR, LF);
                return false;
            }
            new_line(at);
        }
        // Both flags are set anew for each ASCII byte, so a CR counts only for the very next byte:
        // in CR CR LF the offence is at the second CR.
        after_cr_ = cr_lf_rule_ && b == CR;
        after_mark_ = mark_rule_ && b == END_MARK;
        return true;
    }
    after_cr_ = false;
    if (b == EUC_SS2 || is_euc_pair_byte(b) || (jis_x_0212_ && b == EUC_SS3)) {
        first_ = b;
        return true;
    }
    offend(NOT_A_FIRST_BYTE, at, b);  // 0x80..0x8D, 0x8F (JIS X 0212), 0x90..0xA0, 0xFF
    return false;
}

// ---- The arithmetic pair's Shift_JIS ----

SjisReading::SjisReading(LineRule lines)
    : cr_lf_rule_(lines == LINES_TO_WINDOWS),
      mark_rule_(lines == LINES_TO_UNIX),
      ascii_(kernels().ascii_runs) {}

// The same round as the EUC-JP reading, with characters() between the scan and the byte rule. The
// scan starts only when no lead byte, CR or 0x1A is waiting, since it could not see that byte.
void SjisReading::see(const std::uint8_t* in, std::size_t n) {
    if (failed() || n == 0) return;
    const std::uint64_t base = offset_;
    LineRule stops = mark_rule_ ? LINES_TO_UNIX : cr_lf_rule_ ? LINES_TO_WINDOWS : LINES_KEPT;
    std::size_t i = 0;
    while (i < n) {
        if (first_ < 0 && !after_mark_ && !after_cr_) {
            RunLines lines;
            std::size_t k = ascii_(in + i, n - i, stops, &lines);
            count_lines(lines, base + i);
            i += k;
            // Whole characters at once, up to a run of ASCII for the scan or a byte that the
            // byte rule must look at.
            i = characters(in, n, i, base);
            if (i == n) break;
        }
        if (!step(in[i], base + i)) return;
        ++i;
    }
    offset_ = base + n;
}

// Passes mixed text without going back to the scan for each lone ASCII byte: in 82 A0 41 42 it
// takes the pair and 41, then stops at 42 because a run of ASCII has begun. A lead byte at the end
// of the piece, or one with a wrong trail byte, is left for step(), which keeps it in first_ or
// goes on to report it. LFs passed here must be counted here, as no scan sees them.
std::size_t SjisReading::characters(const std::uint8_t* in, std::size_t n, std::size_t i,
                                    std::uint64_t base) {
    while (i < n) {
        std::uint8_t b = in[i];
        if (b < 0x80) {
            if ((b == END_MARK && mark_rule_) || (b == CR && cr_lf_rule_)) break;
            if (b == LF) new_line(base + i);
            ++i;
            if (i < n && in[i] < 0x80) break;
        } else if (is_sjis_kana(b)) {
            i += 1;
        } else if (is_sjis_row_lead(b) && i + 1 < n && is_sjis_trail(in[i + 1])) {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

bool SjisReading::step(std::uint8_t b, std::uint64_t at) {
    if (after_mark_) {
        offend(DATA_AFTER_END_MARK, at - 1, END_MARK, b);
        return false;
    }
    if (first_ >= 0) {
        auto lead = static_cast<std::uint8_t>(first_);
        first_ = -1;
        bool belongs = is_sjis_trail(b);
        if (!belongs) offend(BAD_SECOND_BYTE, at - 1, lead, b);
        return belongs;
    }
    if (b < 0x80) {
        if (b == LF) {
            if (after_cr_) {
                offend(HAS_CR_LF, at - 1, CR, LF);
                return false;
            }
            new_line(at);
        }
        after_mark_ = mark_rule_ && b == END_MARK;
        after_cr_ = cr_lf_rule_ && b == CR;
        return true;
    }
    after_cr_ = false;
    // Half-width katakana is a whole character in one byte, so nothing is kept for the next call.
    if (is_sjis_kana(b)) return true;
    if (is_sjis_row_lead(b)) {
        first_ = b;
        return true;
    }
    offend(NOT_A_FIRST_BYTE, at, b);  // 0x80, 0xA0, 0xF0..0xFF
    return false;
}

// ---- The encodings through Unicode ----

CharacterReading::CharacterReading(Encoding encoding, LineRule lines)
    : encoding_(encoding),
      lines_(lines),
      ascii_(kernels().ascii_runs),
      wide_(kernels().valid[encoding]) {}

// The scanner has to change together with encoding_, or the bulk scan and judge() would follow
// different encodings. Position, pending bytes and the noted first character stay.
void CharacterReading::become(Encoding encoding) {
    encoding_ = encoding;
    wide_ = kernels().valid[encoding];
}

unicode::Reading CharacterReading::read(const std::uint8_t* in, std::size_t n) const {
    return unicode::read_any(encoding_, in, n);
}

// With at_end false, a result of 0 means the caller must keep these bytes and call again with
// more. With at_end true, a character that is still incomplete becomes CUT_OFF_AT_END instead,
// with the bytes there are.
int CharacterReading::judge(const std::uint8_t* in, std::size_t n, std::uint64_t at, bool at_end) {
    std::uint8_t b = in[0];
    if (unicode::is_line_byte(b, lines_)) {
        std::uint8_t out[1];
        unicode::RuleStep step = unicode::line_rule(in, n, out, sizeof out, at_end, lines_);
        if (step.result == unicode::RULE_NEEDS_INPUT) return 0;
        if (step.result == unicode::RULE_OFFENCE) {
            offend_bytes(step.offence, at, in, step.taken);
            return -1;
        }
        if (in[step.taken - 1] == LF) new_line(at + step.taken - 1);  // CR LF read as LF
        return step.taken;
    }
    if (b < 0x80) {
        if (b == LF) new_line(at);
        return 1;
    }
    unicode::Reading r = read(in, n);
    if (r.result == unicode::READ_MORE) {
        if (!at_end) return 0;
        offend_bytes(CUT_OFF_AT_END, at, in, n);
        return -1;
    }
    if (r.result == unicode::READ_WRONG) {
        offend_bytes(r.offence, at, in, r.length);
        return -1;
    }
    // Only a note beside the reading's own verdict: the reading goes on, and LooksLike::judge()
    // uses the note if the whole file holds as UTF-8.
    if (first_multibyte_.byte_count == 0 && r.length >= 2) {
        first_multibyte_.offence = LOOKS_LIKE_UTF8;
        first_multibyte_.offset = at;
        first_multibyte_.line = line_;
        first_multibyte_.column = at - line_start_ + 1;
        std::memcpy(first_multibyte_.bytes, in, r.length);
        first_multibyte_.byte_count = r.length;
    }
    if (encoding_ == ENCODING_EUC_JP && r.length == 2 && is_evidence(b)) evidence_ = true;
    return r.length;
}

void CharacterReading::see(const std::uint8_t* in, std::size_t n) {
    if (failed()) return;
    const std::uint64_t base = offset_;
    std::size_t i = 0;
    // A character cut off by the last piece, with the bytes of this one that complete it.
    while (pending_count_ > 0 && i < n) {
        // Bytes are added until the buffer is full or the piece ends, so the copy may run past the
        // character; judge() tells how many belong to it. With E3 81 pending and a piece that
        // starts with 82, k is 3 and reading goes on at index 1 of the piece.
        std::uint8_t gathered[2 * unicode::MAX_BYTES];
        std::size_t count = pending_count_;
        std::memcpy(gathered, pending_, count);
        std::size_t extra = 0;
        while (count < sizeof gathered && extra < n) gathered[count++] = in[extra++];
        std::uint64_t at = base - pending_count_;
        int k = judge(gathered, count, at, false);
        if (k < 0) return;
        if (k == 0) {  // still cut off: all of this piece belongs to it
            std::memcpy(pending_ + pending_count_, in, n);
            pending_count_ += n;
            offset_ = base + n;
            return;
        }
        // The character took k bytes of which pending_count_ were pending.
        i = static_cast<std::size_t>(k) - pending_count_;
        pending_count_ = 0;
    }
    while (i < n) {
        // The kernel's scan of the encoding proves whole characters without noting them: only
        // once what the reading notes has been found (a character of several bytes; for
        // EUC-JP, the evidence), the ASCII scan before.
        bool noted =
            first_multibyte_.byte_count != 0 && (encoding_ != ENCODING_EUC_JP || evidence_);
        RunLines lines;
        std::size_t k = (noted ? wide_ : ascii_)(in + i, n - i, lines_, &lines);
        count_lines(lines, base + i);
        i += k;
        // Back to the scan at the next ASCII; after a scan that proved nothing, a block later.
        std::size_t scan_again = k == 0 ? i + 16 : i;
        while (i < n) {
            int taken = judge(in + i, n - i, base + i, false);
            if (taken < 0) return;
            if (taken == 0) {
                pending_count_ = n - i;
                std::memcpy(pending_, in + i, pending_count_);
                i = n;
                break;
            }
            i += static_cast<std::size_t>(taken);
            // After an empty scan, at least 16 bytes go through judge() before the next try, so
            // dense multi-byte text does not pay for a useless scan at each ASCII byte. A line
            // byte is no place to return to the scan, as the line rule in judge() has to decide
            // it.
            if (i >= scan_again && i < n && in[i] < 0x80 && !unicode::is_line_byte(in[i], lines_)) {
                break;
            }
        }
    }
    offset_ = base + n;
}

// Clears the verdict and the pending bytes, so `offset` must be the start of a character. The
// noted first character and the evidence are kept.
void CharacterReading::go_on_from(std::uint64_t offset, std::uint64_t line,
                                  std::uint64_t line_start) {
    verdict_ = Verdict{};
    offset_ = offset;
    line_ = line;
    line_start_ = line_start;
    pending_count_ = 0;
}

// Judges what the last piece left over, now knowing that nothing follows. With offset_ 12 and E3
// 81 pending in UTF-8, the character starts at 10 and is reported there as cut off, with both
// bytes.
void CharacterReading::finish() {
    if (failed()) return;
    std::size_t i = 0;
    std::uint64_t at = offset_ - pending_count_;
    while (i < pending_count_) {
        int k = judge(pending_ + i, pending_count_ - i, at + i, true);
        if (k < 0) return;
        i += static_cast<std::size_t>(k);
    }
    pending_count_ = 0;
}

// ---- The arithmetic pair's check ----

namespace {

// The looks-like readings see no CR LF rule, which says nothing of the encoding; they do see
// the end-mark rule, under which a stream shows them no more of the file than the mark.
LineRule looks_like_rule(LineRule lines) {
    return lines == LINES_TO_UNIX ? LINES_TO_UNIX : LINES_KEPT;
}

// The direction follows from the source: EUC-JP is converted towards CR LF line ends, the others
// away from them. Zero turns both line rules off.
LineRule lines_of(Encoding source, int translate_line_ends) {
    if (translate_line_ends == 0) return LINES_KEPT;
    return source == ENCODING_EUC_JP ? LINES_TO_WINDOWS : LINES_TO_UNIX;
}

bool is_sjis_family(Encoding e) {
    return e == ENCODING_SHIFT_JIS || e == ENCODING_CP932;
}

}  // namespace

WellFormedCheck::WellFormedCheck(Encoding source, int translate_line_ends)
    : WellFormedCheck(source, lines_of(source, translate_line_ends)) {}

WellFormedCheck::WellFormedCheck(Encoding source, LineRule lines)
    : source_(source), sjis_(lines), euc_(lines), looks_like_(source, lines) {}

Reading& WellFormedCheck::source() {
    if (source_ == ENCODING_EUC_JP) return euc_;
    return sjis_;
}

// The looks-like readings get every piece that the source's reading gets, including the one in
// which it fails, and go on alone after that while one of them still holds. A gap would put their
// offsets and characters out of step.
void WellFormedCheck::see(const unsigned char* bytes, std::size_t count) {
    if (!failed_) {
        if (source_ == ENCODING_EUC_JP) {
            euc_.see(bytes, count);
        } else {
            sjis_.see(bytes, count);
        }
        failed_ = source().failed();
        looks_like_.see(bytes, count);
    } else if (looks_like_.wants_rest()) {
        looks_like_.see(bytes, count);
    }
}

void WellFormedCheck::finish() {
    if (!failed_) {
        // Reading keeps finish() protected and the concrete readings make it public, so it is
        // called on the member itself and not through source().
        if (source_ == ENCODING_EUC_JP) {
            euc_.finish();
        } else {
            sjis_.finish();
        }
    }
    looks_like_.finish();
    // The looks-like readings must be finished first: one that ends inside a character has to fail
    // before judge() asks whether it held.
    verdict_ = looks_like_.judge(source().verdict());
    failed_ = verdict_.offence != WELL_FORMED;
}

// ---- Beside a conversion through Unicode ----

LooksLike::LooksLike(Encoding source, LineRule lines)
    : source_(source),
      lines_(lines),
      utf8_used_(source != ENCODING_UTF8),
      euc_used_(is_sjis_family(source)),
      utf8_(ENCODING_UTF8, looks_like_rule(lines)),
      euc_(looks_like_rule(lines), true),
      ascii_(kernels().ascii_runs),
      judge_(true),
      own_reading_(family_of(source) == FAMILY_EUC_JP      ? READING_EUC_JP
                   : family_of(source) == FAMILY_SHIFT_JIS ? READING_SHIFT_JIS
                   : family_of(source) == FAMILY_UTF8      ? READING_UTF8
                                                      : static_cast<JudgedReading>(READING_COUNT)) {
}

void LooksLike::see(const unsigned char* bytes, std::size_t count) {
    // The text that a conversion reading up to the first 0x1A converts is what is judged, until
    // no reading but the source's own is left that the judgement could decide on.
    if (utf8_used_ && !utf8_.failed()) utf8_.see(bytes, count);
    // Of a UTF-16 source judge() can tell only that it is UTF-8 instead: once the UTF-8 reading
    // has failed, nothing that the judgement could say changes the verdict.
    bool judging = family_of(source_) != FAMILY_UTF16 || (utf8_used_ && !utf8_.failed());
    if (judging && !judged_to_mark_ && judge_.other_reading_alive(own_reading_)) {
        std::size_t judged = count;
        if (lines_ == LINES_TO_UNIX) {
            const void* mark = std::memchr(bytes, 0x1A, count);
            if (mark != nullptr) {
                judged = static_cast<const unsigned char*>(mark) - bytes;
                judged_to_mark_ = true;
            }
        }
        judge_.see(bytes, judged);
    }
    if (euc_used_ && !euc_.failed()) euc_.see(bytes, count);
    // The first byte of 0x80 or above and the byte after it, where LOOKS_LIKE_EUC stands.
    std::size_t i = 0;
    if (first_high_.byte_count == 1 && count > 0) {
        first_high_.bytes[1] = bytes[0];
        first_high_.byte_count = 2;
    }
    while (first_high_.byte_count == 0 && i < count) {
        RunLines lines;
        std::size_t k = ascii_(bytes + i, count - i, LINES_KEPT, &lines);
        if (lines.count != 0) {
            line_ += lines.count;
            line_start_ = offset_ + i + lines.line_start;
        }
        i += k;
        if (i == count) break;
        std::uint8_t b = bytes[i];
        if (b < 0x80) {
            if (b == LF) {
                ++line_;
                line_start_ = offset_ + i + 1;
            }
            ++i;
            continue;
        }
        first_high_.offence = LOOKS_LIKE_EUC;
        first_high_.offset = offset_ + i;
        first_high_.line = line_;
        first_high_.column = offset_ + i - line_start_ + 1;
        first_high_.bytes[0] = b;
        first_high_.byte_count = 1;
        if (i + 1 < count) {
            first_high_.bytes[1] = bytes[i + 1];
            first_high_.byte_count = 2;
        }
    }
    if (head_count_ < 2) {
        for (std::size_t k = 0; k < count && head_count_ < 2; ++k) head_[head_count_++] = bytes[k];
    }
    offset_ += count;
}

void LooksLike::finish() {
    if (utf8_used_) utf8_.finish();
    if (euc_used_) euc_.finish();
    judgement_ = judge_.finish();
}

// The judgement needs the whole file.
bool LooksLike::wants_rest() const {
    return true;
}

Verdict LooksLike::judge(const Verdict& verdict) const {
    const Judgement& j = judgement_;
    if (j.kind == JUDGED_ONE) {
        // EUC-JP that is UTF-8 as well (café) stands, unless its UTF-8 has a character of
        // three bytes or its own reading fails.
        bool utf8_over_euc = source_ != ENCODING_EUC_JP || j.kana || verdict.offence != WELL_FORMED;
        if (j.encoding == ENCODING_UTF8 && utf8_used_ && !utf8_.failed() && utf8_over_euc &&
            utf8_.first_multibyte().byte_count != 0) {
            return utf8_.first_multibyte();
        }
        bool sjis = j.encoding == ENCODING_SHIFT_JIS || j.encoding == ENCODING_CP932;
        if (first_high_.byte_count != 0 && j.kana) {
            Verdict found = first_high_;
            if (j.encoding == ENCODING_EUC_JP && euc_used_ && !euc_.failed()) return found;
            if (sjis && source_ == ENCODING_EUC_JP) {
                found.offence = LOOKS_LIKE_SJIS;
                return found;
            }
        }
    }
    bool wide = j.lookalike >= LOOKS_LIKE_UTF16_LE && j.lookalike <= LOOKS_LIKE_UTF32_BE;
    if (wide && judge_.wide_bom() && family_of(source_) != FAMILY_UTF16) {
        // UTF-16 and UTF-32 by their byte order mark (NULs alone are ASCII to a conversion):
        // at the start, with the first two bytes.
        Verdict found;
        found.offence = LOOKS_LIKE_WIDE;
        found.line = 1;
        found.column = 1;
        found.byte_count = head_count_;
        found.bytes[0] = head_[0];
        found.bytes[1] = head_[1];
        return found;
    }
    return verdict;
}

// One see() shows the looks-like readings everything, even if the source's reading fails early, so
// wants_rest() need not be asked.
Verdict check_bytes(Encoding source, int translate_line_ends, const std::uint8_t* bytes,
                    std::size_t count) {
    WellFormedCheck check(source, translate_line_ends);
    check.see(bytes, count);
    check.finish();
    return check.verdict();
}
