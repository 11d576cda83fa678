#include "codec/judgement.h"

#include <algorithm>
#include <cstring>

#include "codec/judgement_model.h"
#include "codec/kernels.h"

namespace {

using namespace judgement_model;

constexpr std::uint8_t ESC = 0x1B;
// The byte order marks, as arrays: they are no text.
constexpr std::uint8_t UTF32_LE_BOM[4] = {0xFF, 0xFE, 0x00, 0x00};
constexpr std::uint8_t UTF32_BE_BOM[4] = {0x00, 0x00, 0xFE, 0xFF};
constexpr std::uint8_t UTF8_BOM[3] = {0xEF, 0xBB, 0xBF};

bool is_letter(std::uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// The bytes that end the quick pass over ASCII: 0x80 and above, NUL and ESC.
bool stops_ascii(std::uint8_t b) {
    return b >= 0x80 || b == 0 || b == ESC;
}

// The length of a run of bytes that stops_ascii passes: eight at a time for a short run, the
// kernels' scan of ASCII for a long one, which stops only at 0x80 and above.
std::size_t ascii_length(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    constexpr std::size_t SHORT = 64;
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + k, 8);
        std::uint64_t escaped = word ^ (ONES * ESC);
        // A byte of the word that is NUL, ESC, or has its high bit: its marker bit set.
        std::uint64_t stop =
            (word | ((word - ONES) & ~word) | ((escaped - ONES) & ~escaped)) & HIGHS;
        if (stop != 0) break;
        if (k + 8 == SHORT) {
            RunLines lines;
            std::size_t run =
                SHORT + kernels().ascii_runs(bytes + SHORT, count - SHORT, LINES_KEPT, &lines);
            for (std::uint8_t stop_byte : {std::uint8_t{0}, ESC}) {
                const void* at = std::memchr(bytes + SHORT, stop_byte, run - SHORT);
                if (at != nullptr) run = static_cast<const std::uint8_t*>(at) - bytes;
            }
            return run;
        }
    }
    while (k < count && !stops_ascii(bytes[k])) ++k;
    return k;
}

// A character of a reading that has its bytes whole: its cost, or INVALID.
struct Priced {
    int length = 0;  // 0: more bytes are needed
    bool valid = false;
    std::int32_t cost = 0;
    int index = -1;  // the Japanese index, for the Japanese readings
};

constexpr Priced NOT_ASSIGNED(int length) {
    return {length, false, 0, -1};
}

Priced priced(int length, std::uint16_t cost, int index = -1) {
    return {length, cost != INVALID, cost, index};
}

Priced japanese_character(int index, int length, std::uint8_t flag) {
    if ((JA_FLAGS[index] & flag) == 0) return NOT_ASSIGNED(length);
    return priced(length, JA_COST[index], index);
}

Priced euc_jp(const std::uint8_t* c, int n) {
    std::uint8_t b = c[0];
    if (b == 0x8E) {
        if (n < 2) return {};
        if (c[1] < 0xA1 || c[1] > 0xDF) return NOT_ASSIGNED(2);
        return japanese_character(JA_HALFWIDTH + c[1] - 0xA0, 2, FLAG_EUC_JP);
    }
    if (b == 0x8F) {
        if (n >= 2 && (c[1] < 0xA1 || c[1] == 0xFF)) return NOT_ASSIGNED(2);
        if (n < 3) return {};
        if (c[2] < 0xA1 || c[2] == 0xFF) return NOT_ASSIGNED(3);
        return japanese_character(JA_0212 + (c[1] - 0xA1) * 94 + c[2] - 0xA1, 3, FLAG_EUC_JP);
    }
    if (b < 0xA1 || b == 0xFF) return NOT_ASSIGNED(1);
    if (n < 2) return {};
    if (c[1] < 0xA1 || c[1] == 0xFF) return NOT_ASSIGNED(2);
    return japanese_character(JA_0208 + (b - 0xA1) * 94 + c[1] - 0xA1, 2, FLAG_EUC_JP);
}

// The index of a Shift_JIS pair: its row (1 to 120) and cell by the arithmetic.
int sjis_index(std::uint8_t lead, std::uint8_t trail) {
    int row = lead <= 0x9F ? (lead - 0x81) * 2 + 1 : (lead - 0xE0) * 2 + 63;
    int cell;
    if (trail >= 0x9F) {
        ++row;
        cell = trail - 0x9E;
    } else {
        cell = trail <= 0x7E ? trail - 0x3F : trail - 0x40;
    }
    return JA_0208 + (row - 1) * 94 + cell - 1;
}

Priced shift_jis(const std::uint8_t* c, int n) {
    std::uint8_t b = c[0];
    constexpr std::uint8_t FAMILY = FLAG_SHIFT_JIS | FLAG_CP932;
    if (b >= 0xA1 && b <= 0xDF) return japanese_character(JA_HALFWIDTH + b - 0xA0, 1, FAMILY);
    if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) return NOT_ASSIGNED(1);
    if (n < 2) return {};
    std::uint8_t t = c[1];
    if (t < 0x40 || t == 0x7F || t > 0xFC) return NOT_ASSIGNED(2);
    Priced p = japanese_character(sjis_index(b, t), 2, FAMILY);
    // The other readings take an ASCII second byte as ASCII, for nothing.
    if (p.valid && t < 0x80) p.cost -= JA_ASCII_COST[t];
    return p;
}

Priced euc_kr(const std::uint8_t* c, int n) {
    if (c[0] < 0xA1 || c[0] == 0xFF) return NOT_ASSIGNED(1);
    if (n < 2) return {};
    if (c[1] < 0xA1 || c[1] == 0xFF) return NOT_ASSIGNED(2);
    return priced(2, KO_COST[(c[0] - 0xA1) * 94 + c[1] - 0xA1]);
}

Priced gbk(const std::uint8_t* c, int n) {
    if (c[0] < 0x81 || c[0] == 0xFF) return NOT_ASSIGNED(1);
    if (n < 2) return {};
    std::uint8_t t = c[1];
    if (t < 0x40 || t == 0x7F || t == 0xFF) return NOT_ASSIGNED(2);
    Priced p = priced(2, GBK_COST[(c[0] - 0x81) * 190 + t - 0x40 - (t > 0x7F ? 1 : 0)]);
    if (p.valid && t < 0x80) p.cost -= GBK_ASCII_COST[t];
    return p;
}

Priced big5(const std::uint8_t* c, int n) {
    if (c[0] < 0xA1 || c[0] > 0xF9) return NOT_ASSIGNED(1);
    if (n < 2) return {};
    std::uint8_t t = c[1];
    int cell;
    if (t >= 0x40 && t <= 0x7E) {
        cell = t - 0x40;
    } else if (t >= 0xA1 && t <= 0xFE) {
        cell = t - 0xA1 + 63;
    } else {
        return NOT_ASSIGNED(2);
    }
    Priced p = priced(2, BIG5_COST[(c[0] - 0xA1) * 157 + cell]);
    if (p.valid && t < 0x80) p.cost -= BIG5_ASCII_COST[t];
    return p;
}

Priced cp1252(const std::uint8_t* c, int) {
    return priced(1, LATIN_COST[c[0] - 0x80]);
}

// UTF-8 as the Unicode standard has it: no overlong form, no surrogate, nothing above U+10FFFF.
Priced utf8(const std::uint8_t* c, int n, char32_t* code_point) {
    std::uint8_t b = c[0];
    int length = b >= 0xC2 && b <= 0xDF   ? 2
                 : b >= 0xE0 && b <= 0xEF ? 3
                 : b >= 0xF0 && b <= 0xF4 ? 4
                                          : 0;
    if (length == 0) return NOT_ASSIGNED(1);
    for (int k = 1; k < n && k < length; ++k) {
        std::uint8_t low = 0x80, high = 0xBF;
        if (k == 1) {
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        }
        if (c[k] < low || c[k] > high) return NOT_ASSIGNED(k + 1);
    }
    if (n < length) return {};
    char32_t cp = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (c[k] & 0x3F);
    *code_point = cp;
    for (const UnicodeBlock& block : BLOCKS) {
        if (cp >= block.first && cp <= block.last) return priced(length, block.cost);
    }
    return NOT_ASSIGNED(length);
}

void count_japanese(int index, JudgementCounts* counts) {
    if (index < JA_0208) {
        ++counts->kana;
        return;
    }
    int row = index < JA_0212 ? (index - JA_0208) / 94 + 1 : (index - JA_0212) / 94 + 1;
    bool jis_x_0212 = index >= JA_0212;
    if (!jis_x_0212 && (row == 4 || row == 5)) {
        ++counts->kana;
    } else if (row >= 16 && (jis_x_0212 || row <= 84 || (row >= 89 && row <= 92) || row >= 115)) {
        ++counts->kanji;
    } else {
        ++counts->other;
    }
}

void count_unicode(char32_t cp, JudgementCounts* counts) {
    if ((cp >= 0x3041 && cp <= 0x30FF) || (cp >= 0xFF66 && cp <= 0xFF9F)) {
        ++counts->kana;
    } else if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
               (cp >= 0xF900 && cp <= 0xFAFF)) {
        ++counts->kanji;
    } else {
        ++counts->other;
    }
}

// The sizes of the settled judgement's work, in bytes: how often it looks at whether to settle,
// how far apart its slices start, how long each is, and how much of the file's end it judges.
// They decide how much of a file is priced, not what a price means.
constexpr std::uint64_t CHECK_SPAN = 1024;
constexpr std::uint64_t SAMPLE_SPAN = 64 * 1024;
constexpr std::uint64_t SLICE_BYTES = 1024;

// A byte below 0x40 ends every character of every reading: none takes it as a later byte.
bool is_boundary_byte(std::uint8_t b) {
    return b < 0x40;
}

// The length of a run of bytes below 0x80, eight at a time where it can.
std::size_t plain_ascii_length(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + k, 8);
        if ((word & HIGHS) != 0) break;
    }
    while (k < count && bytes[k] < 0x80) ++k;
    return k;
}

using Reading = Judge::Reading;
using Readings = Judge::Readings;

bool at_boundary(const Readings& set) {
    for (const Reading& r : set.reading) {
        if (r.alive && r.pending_count != 0) return false;
    }
    return true;
}

// A run of ASCII at a boundary of every reading: what matters is its first byte, which ends
// the runs of the readings' other characters, and its last, which the next run begins after.
void ascii_run(Readings* set, const std::uint8_t* bytes, std::size_t count) {
    bool first_letter = is_letter(bytes[0]);
    bool last_letter = is_letter(bytes[count - 1]);
    for (int r = 0; r < READING_COUNT; ++r) {
        Reading& reading = set->reading[r];
        if (!reading.alive) continue;
        if (reading.in_run) reading.cost += EDGES[r][first_letter ? 3 : 2];
        reading.in_run = false;
        reading.after_letter = last_letter;
        reading.last_halfwidth = -1;
        reading.after_low_row = false;
    }
}

// One byte for reading `r`: the character it completes priced, or the reading's end when it
// is no character of the reading.
void price_byte(Reading& reading, int r, std::uint8_t b, bool japanese_only) {
    if (reading.pending_count == 0 && b < 0x80) {
        if (reading.in_run) reading.cost += EDGES[r][is_letter(b) ? 3 : 2];
        reading.in_run = false;
        reading.after_letter = is_letter(b);
        reading.last_halfwidth = -1;
        reading.after_low_row = false;
        return;
    }
    reading.pending[reading.pending_count++] = b;
    const std::uint8_t* c = reading.pending;
    int n = reading.pending_count;
    char32_t cp = 0;
    Priced p;
    switch (r) {
        case READING_UTF8:
            p = utf8(c, n, &cp);
            break;
        case READING_EUC_JP:
            p = euc_jp(c, n);
            break;
        case READING_SHIFT_JIS:
            p = shift_jis(c, n);
            break;
        case READING_EUC_KR:
            p = euc_kr(c, n);
            break;
        case READING_GBK:
            p = gbk(c, n);
            break;
        case READING_BIG5:
            p = big5(c, n);
            break;
        default:
            p = cp1252(c, n);
            break;
    }
    if (p.length == 0) return;  // more bytes to come
    reading.pending_count = 0;
    if (!p.valid) {
        reading.alive = false;
        return;
    }
    if (!reading.in_run) reading.cost += EDGES[r][reading.after_letter ? 1 : 0];
    reading.in_run = true;
    if (p.index >= 0) {
        // A half-width katakana right after another goes on its run.
        bool halfwidth = p.index < JA_0208;
        reading.cost += halfwidth && reading.last_halfwidth >= 0
                            ? HALFWIDTH_IN_RUN[p.index] + (p.cost - JA_COST[p.index])
                            : p.cost;
        reading.last_halfwidth = halfwidth ? p.index : -1;
        // Rows 1 to 8: symbols, kana, Greek, Cyrillic, lines; all but the kana (rows 4
        // and 5) begin with 0xA1..0xA3 or 0xA6..0xA8 in EUC-JP.
        bool low_row = p.index >= JA_0208 && p.index < JA_0208 + 8 * 94;
        if (low_row && reading.after_low_row) reading.low_row_run = true;
        if (low_row && !(p.index >= JA_0208 + 3 * 94 && p.index < JA_0208 + 5 * 94)) {
            reading.symbol_row = true;
        }
        reading.after_low_row = low_row;
        count_japanese(p.index, &reading.counts);
        if (reading.counts.kana != 0) reading.evidence = true;
        if (p.index >= JA_0208 + 3 * 94 && p.index < JA_0208 + 5 * 94) {
            reading.fullwidth_kana = true;
        }
        if (r == READING_SHIFT_JIS) {
            std::uint8_t flags = JA_FLAGS[p.index];
            if ((flags & FLAG_SHIFT_JIS) == 0) reading.needs_cp932 = true;
            if ((flags & FLAG_USER_DEFINED) != 0) reading.user_defined = true;
        }
    } else {
        reading.cost += p.cost;
        if (r == READING_UTF8) {
            count_unicode(cp, &reading.counts);
            // A character of three bytes is evidence; weighed against the Japanese
            // readings alone, any character of several bytes is.
            if (cp >= 0x800 || japanese_only) reading.evidence = true;
            if (cp >= 0x800) reading.fullwidth_kana = true;
        }
    }
}

// One byte of a reading that is only proved: whether it is still well-formed and, for the
// Shift_JIS family, whether it needs CP932 or its user-defined area.
void prove_byte(Reading& reading, int r, std::uint8_t b) {
    if (reading.pending_count == 0 && b < 0x80) return;
    reading.pending[reading.pending_count++] = b;
    const std::uint8_t* c = reading.pending;
    int n = reading.pending_count;
    char32_t cp = 0;
    Priced p = r == READING_UTF8     ? utf8(c, n, &cp)
               : r == READING_EUC_JP ? euc_jp(c, n)
                                     : shift_jis(c, n);
    if (p.length == 0) return;
    reading.pending_count = 0;
    if (!p.valid) {
        reading.alive = false;
        return;
    }
    if (r == READING_SHIFT_JIS) {
        std::uint8_t flags = JA_FLAGS[p.index];
        if ((flags & FLAG_SHIFT_JIS) == 0) reading.needs_cp932 = true;
        if ((flags & FLAG_USER_DEFINED) != 0) reading.user_defined = true;
    }
}

// Every reading of a set shown the bytes, the runs of ASCII at once.
void price(Readings* set, const std::uint8_t* bytes, std::size_t count, bool japanese_only) {
    std::size_t k = 0;
    while (k < count) {
        if (at_boundary(*set)) {
            std::size_t run = plain_ascii_length(bytes + k, count - k);
            if (run > 0) {
                ascii_run(set, bytes + k, run);
                k += run;
                continue;
            }
        }
        std::uint8_t b = bytes[k++];
        if (b >= 0x80) ++set->high;
        for (int r = 0; r < READING_COUNT; ++r) {
            if (set->reading[r].alive) price_byte(set->reading[r], r, b, japanese_only);
        }
    }
}

// The end of a stretch: a run that reaches it pays as at an end.
void end_runs(Readings* set) {
    for (int r = 0; r < READING_COUNT; ++r) {
        Reading& reading = set->reading[r];
        if (reading.alive && reading.in_run) {
            reading.cost += EDGES[r][2];
            reading.in_run = false;
        }
    }
}

// The reading that a judgement of one encoding stands for, or -1.
int reading_of(const Judgement& j) {
    if (j.kind == JUDGED_ONE && j.basis != BASIS_MARKS) {
        switch (j.encoding) {
            case ENCODING_UTF8:
                return READING_UTF8;
            case ENCODING_EUC_JP:
                return READING_EUC_JP;
            default:
                return READING_SHIFT_JIS;
        }
    }
    if (j.kind == JUDGED_OTHER && j.lookalike >= LOOKS_LIKE_EUC_KR &&
        j.lookalike <= LOOKS_LIKE_CP1252) {
        return READING_EUC_KR + (j.lookalike - LOOKS_LIKE_EUC_KR);
    }
    return -1;
}

}  // namespace

Encoding encoding_of_reading(JudgedReading reading) {
    switch (reading) {
        case READING_UTF8:
            return ENCODING_UTF8;
        case READING_EUC_JP:
            return ENCODING_EUC_JP;
        default:
            return ENCODING_SHIFT_JIS;
    }
}

Judge::Judge(bool japanese_only) : japanese_only_(japanese_only), next_check_(CHECK_SPAN) {
    if (japanese_only) {
        for (int r = JAPANESE_READINGS; r < READING_COUNT; ++r) priced_.reading[r].alive = false;
    }
}

void Judge::proved_by_caller(unsigned readings) {
    proved_by_caller_ = readings & ((1u << READING_UTF8) | (1u << READING_EUC_JP));
}

void Judge::proved_by_conversion() {
    if (settled_ != READING_SHIFT_JIS) return;
    scan_ = nullptr;
    extensions_ = kernels().sjis_extensions;
}

bool Judge::other_reading_alive(JudgedReading reading) const {
    if (head_count_ < 4 || wide_bom()) return true;
    for (int r = 0; r < JAPANESE_READINGS; ++r) {
        if (r != reading && priced_.reading[r].alive) return true;
    }
    return false;
}

// The line ends of a run of bytes without NUL, once NULs have been seen: 0A 00 at an even
// offset as UTF-16 little-endian writes them, 00 0A at an odd one as big-endian does.
void Judge::line_ends(const std::uint8_t* bytes, std::size_t count) {
    lf_pending_ = false;  // the byte after that LF is no NUL
    for (const void* at = std::memchr(bytes, '\n', count); at != nullptr;) {
        std::size_t k = static_cast<const std::uint8_t*>(at) - bytes;
        std::uint64_t offset = offset_ + k;
        std::uint8_t before = k == 0 ? last_ : bytes[k - 1];
        if (offset % 2 == 1 && before == 0) ++lf_be_;
        if (offset % 2 == 0 && k + 1 == count) lf_pending_ = true;  // the next byte decides
        at = k + 1 < count ? std::memchr(bytes + k + 1, '\n', count - k - 1) : nullptr;
    }
}

// The bytes of an ISO 2022 escape sequence: ESC $ @, ESC $ B and ESC $ ( D designate JIS X 0208
// and 0212, ESC ( J and ESC ( I JIS X 0201, as ISO-2022-JP writes them; ESC $ with another
// final byte, or ESC ) * + or - (the other graphic sets), another ISO 2022 encoding.
void Judge::escape_byte(std::uint8_t b) {
    switch (escape_state_) {
        case 1:
            escape_state_ = b == '$'                                         ? 2
                            : b == '('                                       ? 3
                            : (b == ')' || b == '*' || b == '+' || b == '-') ? 4
                                                                             : 0;
            return;
        case 2:
            if (b == '@' || b == 'B') {
                iso2022_jp_ = true;
                escape_state_ = 0;
            } else if (b == '(') {
                escape_state_ = 5;
            } else {
                if (b >= 0x20 && b <= 0x7E) iso2022_other_ = true;
                escape_state_ = 0;
            }
            return;
        case 3:
            if (b == 'J' || b == 'I') iso2022_jp_ = true;
            escape_state_ = 0;
            return;
        case 4:
            if (b >= 0x30 && b <= 0x7E) iso2022_other_ = true;
            escape_state_ = 0;
            return;
        case 5:
            if (b == 'D') {
                iso2022_jp_ = true;
            } else if (b >= 0x30 && b <= 0x7E) {
                iso2022_other_ = true;
            }
            escape_state_ = 0;
            return;
        default:
            escape_state_ = 0;
    }
}

// What one byte tells of the file's shape: its first bytes, NULs and where they stand, the
// escapes, whether it is all ASCII.
void Judge::note(std::uint8_t b) {
    if (head_count_ < 4) head_[head_count_++] = b;
    if (b == 0) {
        ++nul_at_[offset_ % 4];
        ++nul_count_;
        if (lf_pending_) {
            ++lf_le_;
            lf_pending_ = false;
        }
    } else if (nul_count_ != 0) {
        line_ends(&b, 1);
    }
    if (escape_state_ != 0) {
        escape_byte(b);
    } else if (b == ESC) {
        escape_state_ = 1;
    }
    if (b >= 0x80) high_ = true;
    ++offset_;
    last_ = b;
}

// The file's start, every byte priced by every reading; runs of ASCII without NUL or ESC at
// once.
void Judge::price_prefix(const std::uint8_t* bytes, std::size_t count) {
    std::size_t k = 0;
    while (k < count) {
        if (head_count_ >= 4 && escape_state_ == 0 && at_boundary(priced_)) {
            std::size_t run = ascii_length(bytes + k, count - k);
            if (run > 0) {
                if (nul_count_ != 0) line_ends(bytes + k, run);
                ascii_run(&priced_, bytes + k, run);
                offset_ += run;
                last_ = bytes[k + run - 1];
                k += run;
                continue;
            }
        }
        std::uint8_t b = bytes[k++];
        note(b);
        if (b >= 0x80) ++priced_.high;
        for (int r = 0; r < READING_COUNT; ++r) {
            if (priced_.reading[r].alive) price_byte(priced_.reading[r], r, b, japanese_only_);
        }
    }
}

void Judge::see(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        if (settled_by_mark_) {
            offset_ += count;
            return;
        }
        if (settled_ >= 0) {
            see_settled(bytes, count);
            return;
        }
        // Up to the next look at whether to settle: at fixed offsets, so that the blocks the
        // file comes in change nothing.
        std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, next_check_ - offset_));
        price_prefix(bytes, piece);
        bytes += piece;
        count -= piece;
        if (offset_ == next_check_) {
            next_check_ += CHECK_SPAN;
            try_to_settle();
        }
    }
}

// Settles on the reading that the judgement of the file so far decides on, when it leads every
// other well-formed reading by the model's SETTLE: by more than it ever led a right reading
// wrongly, and than the other ever led it.
void Judge::try_to_settle() {
    if (japanese_only_) return;
    if (head_count_ >= 4 && wide_bom()) {
        settled_by_mark_ = true;
        return;
    }
    if (!high_ || nul_count_ != 0) return;
    Judgement j = judge();
    int x = reading_of(j);
    if (x < 0 || x >= JAPANESE_READINGS || j.kind != JUDGED_ONE) return;
    const Reading& own = priced_.reading[x];
    for (int y = 0; y < READING_COUNT; ++y) {
        const Reading& other = priced_.reading[y];
        if (y == x || !other.alive || j.basis == BASIS_BOM) continue;
        if (other.cost - own.cost <= SETTLE[x][y]) return;
    }
    settled_ = x;
    settled_judgement_ = j;
    for (int r = 0; r < READING_COUNT; ++r) {
        if (priced_.reading[r].alive) settled_alive_ |= 1u << r;
    }
    proof_ = own;
    static constexpr Encoding PROVED_AS[JAPANESE_READINGS] = {ENCODING_UTF8, ENCODING_EUC_JP,
                                                              ENCODING_SHIFT_JIS};
    scan_ = (proved_by_caller_ & (1u << x)) != 0 ? nullptr : kernels().valid[PROVED_AS[x]];
    next_slice_ = (offset_ / SAMPLE_SPAN + 1) * SAMPLE_SPAN;
    priced_to_ = offset_;
}

void Judge::see_settled(const std::uint8_t* bytes, std::size_t count) {
    // The shape: only NULs matter once a byte of 0x80 or above has been seen.
    if (nul_count_ != 0 || std::memchr(bytes, 0, count) != nullptr) {
        std::uint64_t start = offset_;
        for (std::size_t k = 0; k < count; ++k) note(bytes[k]);
        offset_ = start;
    }
    prove(bytes, count);
    sample(bytes, count);
    // The file's last bytes.
    if (count >= sizeof tail_) {
        std::memcpy(tail_, bytes + count - sizeof tail_, sizeof tail_);
        tail_count_ = sizeof tail_;
    } else {
        std::size_t keep = std::min(tail_count_, sizeof tail_ - count);
        std::memmove(tail_, tail_ + tail_count_ - keep, keep);
        std::memcpy(tail_ + keep, bytes, count);
        tail_count_ = keep + count;
    }
    offset_ += count;
    last_ = bytes[count - 1];
}

// The settled reading over the bytes: the kernel's scan proves what it can, the reading's
// own steps the characters that it cannot, up to the next ASCII.
void Judge::prove(const std::uint8_t* bytes, std::size_t count) {
    if (scan_ == nullptr && extensions_ == nullptr) return;  // the caller's
    Reading& proof = proof_;
    std::size_t i = 0;
    while (i < count && proof.alive) {
        std::size_t scan_again = i;
        if (proof.pending_count == 0) {
            RunLines lines;
            std::size_t k = scan_ != nullptr ? scan_(bytes + i, count - i, LINES_KEPT, &lines)
                                             : extensions_(bytes + i, count - i);
            i += k;
            if (k == 0) scan_again = i + 16;  // after a scan that proved nothing, a bit later
        }
        while (i < count && proof.alive) {
            std::uint8_t b = bytes[i];
            if (i >= scan_again && proof.pending_count == 0 && b < 0x80) break;
            prove_byte(proof, settled_, b);
            ++i;
        }
    }
}

// The slices of the rest of the file, each begun at its first byte below 0x40 with every
// reading new.
void Judge::sample(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        if (!in_slice_) {
            if (offset_ + count <= next_slice_) return;
            if (offset_ + i < next_slice_) i = static_cast<std::size_t>(next_slice_ - offset_);
            while (i < count && !is_boundary_byte(bytes[i])) ++i;
            if (i == count) return;
            slice_ = new_slice();
            in_slice_ = true;
            slice_left_ = SLICE_BYTES;
        }
        std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(slice_left_, count - i));
        price(&slice_, bytes + i, take, false);
        i += take;
        slice_left_ -= take;
        if (slice_left_ == 0) {
            priced_to_ = offset_ + i;
            end_slice();
            next_slice_ += SAMPLE_SPAN;
        }
    }
}

// A slice judged on its own, by the Japanese readings: another that wins it with kana (for
// UTF-8, a character of three bytes) stands against the settled reading. A slice with a few
// bytes of 0x80 or above is a short text, on which a reading without such evidence (a kanji
// that is é in UTF-8) may win; the settled reading's lead over the file's start outweighs that.
void Judge::end_slice() {
    in_slice_ = false;
    end_runs(&slice_);
    Judgement alone = judge_readings(slice_, false, false);
    int won = reading_of(alone);
    if (won >= 0 && won < JAPANESE_READINGS && won != settled_ && slice_.reading[won].evidence) {
        contradicted_ |= 1u << won;
    }
}

// A slice's readings, new: the Japanese ones.
Judge::Readings Judge::new_slice() {
    Readings set;
    for (int r = JAPANESE_READINGS; r < READING_COUNT; ++r) set.reading[r].alive = false;
    return set;
}

Judgement Judge::finish() {
    if (settled_ >= 0) {
        if (in_slice_) {
            priced_to_ = offset_;
            end_slice();
        }
        // The end of the file, from its first byte below 0x40 after what was priced last.
        std::size_t from = 0;
        if (offset_ - tail_count_ < priced_to_) {
            from = static_cast<std::size_t>(priced_to_ - (offset_ - tail_count_));
        }
        while (from < tail_count_ && !is_boundary_byte(tail_[from])) ++from;
        if (from < tail_count_) {
            slice_ = new_slice();
            in_slice_ = true;
            price(&slice_, tail_ + from, tail_count_ - from, false);
            end_slice();
        }
        if (proof_.pending_count != 0) proof_.alive = false;
        return judge();
    }
    // A character cut off by the end is no character.
    for (Reading& reading : priced_.reading) {
        if (reading.pending_count != 0) reading.alive = false;
    }
    end_runs(&priced_);
    return judge();
}

Judgement Judge::judge() const {
    Judgement j;
    // Byte order marks and NULs: UTF-16 and UTF-32, or no text.
    if (head_count_ >= 4 && std::memcmp(head_, UTF32_LE_BOM, 4) == 0) {
        j.lookalike = LOOKS_LIKE_UTF32_LE;
    } else if (head_count_ >= 4 && std::memcmp(head_, UTF32_BE_BOM, 4) == 0) {
        j.lookalike = LOOKS_LIKE_UTF32_BE;
    } else if (head_count_ >= 2 && head_[0] == 0xFF && head_[1] == 0xFE) {
        j.lookalike = LOOKS_LIKE_UTF16_LE;
    } else if (head_count_ >= 2 && head_[0] == 0xFE && head_[1] == 0xFF) {
        j.lookalike = LOOKS_LIKE_UTF16_BE;
    } else if (nul_count_ > 1 && offset_ % 2 == 0) {
        // UTF-16 writes every line end with a NUL on the same side; without line ends, ASCII
        // has its NUL on one side of every pair (UTF-32 on three of four).
        const std::uint64_t* at = nul_at_;
        std::uint64_t units = offset_ / 4;
        if (offset_ % 4 == 0 && at[0] == units && at[1] == units) {
            j.lookalike = LOOKS_LIKE_UTF32_BE;  // the high half of every unit NUL
        } else if (offset_ % 4 == 0 && at[3] == units && at[2] == units) {
            j.lookalike = LOOKS_LIKE_UTF32_LE;
        } else if (lf_le_ != 0 && lf_be_ == 0) {
            j.lookalike = LOOKS_LIKE_UTF16_LE;
        } else if (lf_be_ != 0 && lf_le_ == 0) {
            j.lookalike = LOOKS_LIKE_UTF16_BE;
        } else if (lf_le_ + lf_be_ == 0 && !at[0] && !at[2]) {
            j.lookalike = LOOKS_LIKE_UTF16_LE;
        } else if (lf_le_ + lf_be_ == 0 && !at[1] && !at[3]) {
            j.lookalike = LOOKS_LIKE_UTF16_BE;
        }
    } else if (!high_ && iso2022_jp_) {
        j.lookalike = LOOKS_LIKE_ISO_2022_JP;
    } else if (!high_ && iso2022_other_) {
        j.lookalike = LOOKS_LIKE_ISO_2022;
    }
    if (j.lookalike != LOOKS_LIKE_NOTHING) {
        // The marks of an encoding that the codec converts decide it.
        j.wide_bom = wide_bom();
        j.kind = JUDGED_ONE;
        j.basis = BASIS_MARKS;
        switch (j.lookalike) {
            case LOOKS_LIKE_ISO_2022_JP:
                j.encoding = ENCODING_ISO_2022_JP;
                break;
            case LOOKS_LIKE_UTF16_LE:
                j.encoding = j.wide_bom ? ENCODING_UTF16 : ENCODING_UTF16LE;
                break;
            case LOOKS_LIKE_UTF16_BE:
                j.encoding = j.wide_bom ? ENCODING_UTF16 : ENCODING_UTF16BE;
                break;
            default:
                j.kind = JUDGED_OTHER;
                j.basis = BASIS_EVIDENCE;
                break;
        }
        return j;
    }
    if (!high_) {
        j.kind = JUDGED_ASCII;
        return j;
    }
    bool bom = head_count_ >= 3 && std::memcmp(head_, UTF8_BOM, 3) == 0;
    if (settled_ < 0) return judge_readings(priced_, bom, nul_count_ != 0);
    // Settled: what the file's start was, as far as the proof of its reading went.
    if (!proof_.alive) {
        // Not the encoding that its start so clearly was: none that is converted.
        j.kind = nul_count_ != 0 ? JUDGED_OTHER : JUDGED_NONE;
        if (nul_count_ != 0) j.lookalike = LOOKS_LIKE_BINARY;
        return j;
    }
    j = settled_judgement_;
    if (settled_ == READING_SHIFT_JIS && proof_.needs_cp932) j.encoding = ENCODING_CP932;
    // Parts of the file that read as another encoding's text, or a character of CP932's
    // user-defined area (which never beats another reading): the readings that explain it.
    bool user_defined = settled_ == READING_SHIFT_JIS && proof_.user_defined;
    if (contradicted_ == 0 && !user_defined) return j;
    Judgement several;
    several.kind = JUDGED_CANNOT_TELL;
    several.candidates = (1u << settled_) | contradicted_ | (user_defined ? settled_alive_ : 0u);
    several.user_defined = user_defined;
    return several;
}

Judgement Judge::judge_readings(const Readings& set, bool bom, bool nuls) const {
    Judgement j;
    const Reading* readings = set.reading;
    const Reading& sjis = readings[READING_SHIFT_JIS];
    j.user_defined = sjis.alive && sjis.user_defined;
    unsigned alive = 0;
    for (int r = 0; r < READING_COUNT; ++r) {
        if (readings[r].alive) alive |= 1u << r;
    }
    if (alive == 0) {
        j.kind = nuls ? JUDGED_OTHER : JUDGED_NONE;
        if (nuls) j.lookalike = LOOKS_LIKE_BINARY;
        return j;
    }
    auto decide = [&](int r, JudgementBasis basis) {
        j.kind = JUDGED_ONE;
        j.basis = basis;
        j.encoding = encoding_of_reading(static_cast<JudgedReading>(r));
        if (r == READING_SHIFT_JIS && readings[r].needs_cp932) j.encoding = ENCODING_CP932;
        j.counts = readings[r].counts;
        j.kana = readings[r].fullwidth_kana;
        return j;
    };
    if (bom && (alive & 1u)) return decide(READING_UTF8, BASIS_BOM);
    // x leads y clearly: by more than any wrong reading x ever led a right y.
    auto leads = [&](int x, int y) { return readings[y].cost - readings[x].cost > LEAD[x][y]; };

    int decided = -1;
    int count = 0;
    for (int x = 0; x < JAPANESE_READINGS; ++x) {
        if ((alive & (1u << x)) == 0) continue;
        // CP932's user-defined area never beats another reading, and alone tells nothing.
        if (x == READING_SHIFT_JIS && sjis.user_defined) continue;
        // EUC-JP's characters of rows 1 to 8 (kana, symbols, Greek, Cyrillic, lines) begin with
        // 0xA1..0xA8, which Shift_JIS reads as ｡｢｣､･ｦｧｨ: punctuation and small letters before
        // a letter. Half-width katakana alone never beat an EUC-JP reading that has a symbol, a
        // Greek or Cyrillic letter or a line (｡｢｣ｦｧｨ), or two of those characters in a row.
        const Reading& euc = readings[READING_EUC_JP];
        if (x == READING_SHIFT_JIS && euc.alive && !sjis.fullwidth_kana &&
            (euc.low_row_run || euc.symbol_row)) {
            continue;
        }
        // Weighed against the Japanese readings alone, a reading without kana has nothing to
        // lead that would show it is not another language's.
        bool wins = !japanese_only_ || readings[x].evidence;
        for (int y = 0; y < READING_COUNT && wins; ++y) {
            if (y == x || (alive & (1u << y)) == 0) continue;
            if (y < JAPANESE_READINGS) {
                wins = leads(x, y);
            } else {
                // Another language's reading that leads it clearly, or, without kana, one that
                // it does not lead clearly, keeps it from winning.
                wins = !leads(y, x) && (readings[x].evidence || leads(x, y));
            }
        }
        if (wins) {
            decided = x;
            ++count;
        }
    }
    if (count == 1) {
        return decide(decided,
                      (alive & ~(1u << decided)) == 0 ? BASIS_ONLY_READING : BASIS_EVIDENCE);
    }
    // A reading alone leads nothing; alone it names the text only where it prices it below
    // chance, at less than 8 bits a byte of 0x80 or above.
    auto below_chance = [&](int r) {
        return readings[r].cost < static_cast<std::int64_t>(set.high) * 8 * COST_PER_BIT;
    };
    // An encoding that is not converted, when it leads every other reading clearly and no
    // Japanese reading has kana (hiragana are the commonest characters of Big5, and of the
    // jamo of EUC-KR; a line of kana alone must not be named so).
    bool kana_somewhere = false;
    for (int x = 0; x < JAPANESE_READINGS; ++x) {
        if ((alive & (1u << x)) != 0 && readings[x].evidence) kana_somewhere = true;
    }
    for (int f = JAPANESE_READINGS; f < READING_COUNT && !kana_somewhere; ++f) {
        if ((alive & (1u << f)) == 0) continue;
        bool wins = (alive & ~(1u << f)) != 0 || below_chance(f);
        for (int y = 0; y < READING_COUNT && wins; ++y) {
            if (y != f && (alive & (1u << y)) != 0) wins = leads(f, y);
        }
        if (wins) {
            j.kind = JUDGED_OTHER;
            j.lookalike = static_cast<Lookalike>(LOOKS_LIKE_EUC_KR + f - READING_EUC_KR);
            return j;
        }
    }
    // NULs in a text that no reading settles: no text at all.
    if (nuls) {
        j.kind = JUDGED_OTHER;
        j.lookalike = LOOKS_LIKE_BINARY;
        return j;
    }
    // Without a Japanese reading there is nothing to choose from: in none, as its offences say.
    if ((alive & ((1u << JAPANESE_READINGS) - 1)) == 0) {
        j.kind = JUDGED_NONE;
        return j;
    }
    j.kind = JUDGED_CANNOT_TELL;
    j.candidates = alive;
    return j;
}

bool Judge::wide_bom() const {
    return (head_count_ >= 2 &&
            ((head_[0] == 0xFF && head_[1] == 0xFE) || (head_[0] == 0xFE && head_[1] == 0xFF))) ||
           (head_count_ >= 4 && std::memcmp(head_, UTF32_BE_BOM, 4) == 0);
}

Judgement judge_bytes(const std::uint8_t* bytes, std::size_t count, bool japanese_only) {
    Judge judge(japanese_only);
    judge.see(bytes, count);
    return judge.finish();
}

bool judged_well_formed(JudgedReading reading, const std::uint8_t* bytes, std::size_t count) {
    Reading r;
    for (std::size_t k = 0; k < count && r.alive; ++k) price_byte(r, reading, bytes[k], false);
    return r.alive && r.pending_count == 0;
}
