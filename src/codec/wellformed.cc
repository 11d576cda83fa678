#include "codec/wellformed.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t END_MARK = 0x1A;
constexpr std::uint8_t EUC_SS2 = 0x8E;
constexpr std::uint8_t EUC_SS3 = 0x8F;  // JIS X 0212: 0x8F and two bytes of 0xA1..0xFE
constexpr int SS3_THIRD = 0x100;        // the third byte of a JIS X 0212 character is due

constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7FULL;

// Set by select_check_path only; the checks run on the one thread of the main flow.
const CheckPath* selected_path = nullptr;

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
bool is_sjis_trail(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The high bit of each byte of `word` that equals `value`; every byte of the word and the
// value below 0x80, so that no byte's sum carries into the next.
std::uint64_t bytes_equal(std::uint64_t word, std::uint8_t value) {
    std::uint64_t x = word ^ (ONES * value);
    return ~(x + LOW_BITS) & HIGH_BITS;
}

// The index in memory of the last byte whose high bit `marks` sets (marks != 0).
std::size_t last_marked_byte(std::uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(63 - std::countl_zero(marks)) / 8;
    } else {
        return 7 - static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
}

// Bytes of 0x00..0x7F, eight at a time, up to the first word that holds a byte of 0x80 or
// above or the byte `stop` (none when negative), with the LFs among them.
std::size_t ascii_runs(const std::uint8_t* in, std::size_t n, int stop, RunLines* lines) {
    std::size_t i = 0;
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        if ((word & HIGH_BITS) != 0) break;
        if (stop >= 0 && bytes_equal(word, static_cast<std::uint8_t>(stop)) != 0) break;
        std::uint64_t lf = bytes_equal(word, LF);
        if (lf != 0) {
            lines->count += static_cast<std::uint64_t>(std::popcount(lf));
            lines->line_start = i + last_marked_byte(lf) + 1;
        }
        i += 8;
    }
    return i;
}

}  // namespace

// With the CR LF rule a word that holds a CR goes to the byte rule, which looks at the byte
// after it.
std::size_t scalar_euc_runs(const std::uint8_t* in, std::size_t n, bool cr_lf_rule,
                            RunLines* lines) {
    return ascii_runs(in, n, cr_lf_rule ? CR : -1, lines);
}

const CheckPath& check_path() {
    return selected_path != nullptr ? *selected_path : check_paths().front();
}

void select_check_path(const CheckPath& path) {
    selected_path = &path;
}

void Reading::count_lines(const RunLines& lines, std::uint64_t at) {
    if (lines.count == 0) return;
    line_ += lines.count;
    line_start_ = at + lines.line_start;
}

void Reading::offend(Offence offence, std::uint64_t at, std::uint8_t first, int second) {
    verdict_.offence = offence;
    verdict_.offset = at;
    verdict_.line = line_;
    verdict_.column = at - line_start_ + 1;
    verdict_.bytes[0] = first;
    verdict_.bytes[1] = second >= 0 ? static_cast<std::uint8_t>(second) : 0;
    verdict_.byte_count = second >= 0 ? 2 : 1;
}

void Reading::finish() {
    if (!failed() && first_ >= 0) {
        offend(CUT_OFF_AT_END, offset_ - 1, static_cast<std::uint8_t>(first_));
    }
}

EucReading::EucReading(bool cr_lf_rule, bool jis_x_0212)
    : cr_lf_rule_(cr_lf_rule), jis_x_0212_(jis_x_0212), runs_(check_path().euc_runs) {}

void EucReading::see(const std::uint8_t* in, std::size_t n) {
    if (failed()) return;
    const std::uint64_t base = offset_;
    std::size_t i = 0;
    while (i < n) {
        if (first_ < 0 && !after_cr_) {
            RunLines lines;
            std::size_t k = runs_(in + i, n - i, cr_lf_rule_, &lines);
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
                i += 2;
            }
            if (i == n) break;
        }
        if (!step(in[i], base + i)) return;
        ++i;
    }
    offset_ = base + n;
}

bool EucReading::step(std::uint8_t b, std::uint64_t at) {
    if (first_ == SS3_THIRD) {
        // The third byte of a JIS X 0212 character: 0xA1..0xFE.
        first_ = -1;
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
        after_cr_ = cr_lf_rule_ && b == CR;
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

SjisReading::SjisReading(bool mark_rule) : mark_rule_(mark_rule) {}

void SjisReading::see(const std::uint8_t* in, std::size_t n) {
    if (failed() || n == 0) return;
    const std::uint64_t base = offset_;
    if (first_high_.byte_count == 1 && first_high_.offset + 1 == base) {
        first_high_.bytes[1] = in[0];  // the byte after the first high byte, a chunk later
        first_high_.byte_count = 2;
    }
    std::size_t i = 0;
    while (i < n) {
        if (first_ < 0 && !after_mark_) {
            RunLines lines;
            std::size_t k = ascii_runs(in + i, n - i, mark_rule_ ? END_MARK : -1, &lines);
            count_lines(lines, base + i);
            i += k;
            // Once the first high byte is known, whole characters at once, up to a run of
            // ASCII for the words or a byte that the byte rule must look at.
            if (first_high_.byte_count != 0) i = characters(in, n, i, base);
            if (i == n) break;
        }
        if (!step(in[i], base + i)) return;
        if (first_high_.byte_count == 1 && i + 1 < n) {
            first_high_.bytes[1] = in[i + 1];
            first_high_.byte_count = 2;
        }
        ++i;
    }
    offset_ = base + n;
}

std::size_t SjisReading::characters(const std::uint8_t* in, std::size_t n, std::size_t i,
                                    std::uint64_t base) {
    while (i < n) {
        std::uint8_t b = in[i];
        if (b < 0x80) {
            if (b == END_MARK && mark_rule_) break;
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
        if (b == LF) new_line(at);
        after_mark_ = mark_rule_ && b == END_MARK;
        return true;
    }
    if (first_high_.byte_count == 0) {
        first_high_.offence = LOOKS_LIKE_EUC;
        first_high_.offset = at;
        first_high_.line = line_;
        first_high_.column = at - line_start_ + 1;
        first_high_.bytes[0] = b;
        first_high_.byte_count = 1;
    }
    if (is_sjis_kana(b)) return true;
    if (is_sjis_row_lead(b)) {
        first_ = b;
        return true;
    }
    offend(NOT_A_FIRST_BYTE, at, b);  // 0x80, 0xA0, 0xF0..0xFF
    return false;
}

WellFormedCheck::WellFormedCheck(SourceEncoding source, int translate_line_ends)
    : source_(source),
      sjis_(translate_line_ends != 0),
      euc_(source == SOURCE_EUC_JP && translate_line_ends != 0, source == SOURCE_SHIFT_JIS) {}

WellFormedCheck::WellFormedCheck(Encoding source, LineRule lines)
    : source_(source),
      sjis_(lines == LINES_TO_UNIX),
      euc_(source == ENCODING_EUC_JP && lines == LINES_TO_WINDOWS, source == ENCODING_SHIFT_JIS) {}

void WellFormedCheck::see(const unsigned char* bytes, std::size_t count) {
    if (failed()) return;
    if (source_ == SOURCE_EUC_JP) {
        euc_.see(bytes, count);
        verdict_ = euc_.verdict();
        return;
    }
    sjis_.see(bytes, count);
    verdict_ = sjis_.verdict();
    if (!failed()) euc_.see(bytes, count);
}

void WellFormedCheck::finish() {
    if (failed()) return;
    if (source_ == SOURCE_EUC_JP) {
        euc_.finish();
        verdict_ = euc_.verdict();
        return;
    }
    sjis_.finish();
    verdict_ = sjis_.verdict();
    if (failed()) return;
    // Reported at the first byte of 0x80 or above: where the two readings first part.
    euc_.finish();
    if (!euc_.failed() && sjis_.first_high().byte_count != 0) verdict_ = sjis_.first_high();
}

Verdict check_bytes(SourceEncoding source, int translate_line_ends, const std::uint8_t* bytes,
                    std::size_t count) {
    WellFormedCheck check(source, translate_line_ends);
    check.see(bytes, count);
    check.finish();
    return check.verdict();
}
