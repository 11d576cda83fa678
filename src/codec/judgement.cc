#include "codec/judgement.h"

#include <cstring>

#include "codec/judgement_model.h"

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

// The length of a run of bytes that stops_ascii passes, eight at a time where it can.
std::size_t ascii_length(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + k, 8);
        std::uint64_t escaped = word ^ (ONES * ESC);
        // A byte of the word that is NUL, ESC, or has its high bit: its marker bit set.
        std::uint64_t stop =
            (word | ((word - ONES) & ~word) | ((escaped - ONES) & ~escaped)) & HIGHS;
        if (stop != 0) break;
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

Judge::Judge(bool japanese_only) : japanese_only_(japanese_only) {
    if (japanese_only) {
        for (int r = JAPANESE_READINGS; r < READING_COUNT; ++r) readings_[r].alive = false;
    }
}

bool Judge::other_reading_alive(JudgedReading reading) const {
    if (head_count_ < 4 || wide_bom()) return true;
    for (int r = 0; r < JAPANESE_READINGS; ++r) {
        if (r != reading && readings_[r].alive) return true;
    }
    return false;
}

bool Judge::at_boundary() const {
    for (const Reading& r : readings_) {
        if (r.alive && r.pending_count != 0) return false;
    }
    return true;
}

// A run of ASCII at a boundary of every reading: what matters is its first byte, which ends
// the runs of the readings' other characters, and its last, which the next run begins after.
void Judge::ascii_run(const std::uint8_t* bytes, std::size_t count) {
    if (nul_count_ != 0) line_ends(bytes, count);
    bool first_letter = is_letter(bytes[0]);
    bool last_letter = is_letter(bytes[count - 1]);
    for (int r = 0; r < READING_COUNT; ++r) {
        Reading& reading = readings_[r];
        if (!reading.alive) continue;
        if (reading.in_run) reading.cost += EDGES[r][first_letter ? 3 : 2];
        reading.in_run = false;
        reading.after_letter = last_letter;
        reading.last_halfwidth = -1;
        reading.after_low_row = false;
    }
    offset_ += count;
    last_ = bytes[count - 1];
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

void Judge::step(std::uint8_t b) {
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
    if (b >= 0x80) {
        high_ = true;
        ++high_count_;
    }
    ++offset_;
    last_ = b;
    for (int r = 0; r < READING_COUNT; ++r) {
        Reading& reading = readings_[r];
        if (!reading.alive) continue;
        if (reading.pending_count == 0 && b < 0x80) {
            if (reading.in_run) reading.cost += EDGES[r][is_letter(b) ? 3 : 2];
            reading.in_run = false;
            reading.after_letter = is_letter(b);
            reading.last_halfwidth = -1;
            reading.after_low_row = false;
            continue;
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
        if (p.length == 0) continue;  // more bytes to come
        reading.pending_count = 0;
        if (!p.valid) {
            reading.alive = false;
            continue;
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
                if (cp >= 0x800 || japanese_only_) reading.evidence = true;
                if (cp >= 0x800) reading.fullwidth_kana = true;
            }
        }
    }
}

void Judge::see(const std::uint8_t* bytes, std::size_t count) {
    std::size_t k = 0;
    while (k < count) {
        if (head_count_ >= 4 && escape_state_ == 0 && at_boundary()) {
            std::size_t run = ascii_length(bytes + k, count - k);
            if (run > 0) {
                ascii_run(bytes + k, run);
                k += run;
                continue;
            }
        }
        step(bytes[k++]);
    }
}

Judgement Judge::finish() {
    // A character cut off by the end is no character.
    for (Reading& reading : readings_) {
        if (reading.pending_count != 0) reading.alive = false;
        if (reading.alive && reading.in_run) {
            reading.cost += EDGES[&reading - readings_][2];
            reading.in_run = false;
        }
    }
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
    const Reading& sjis = readings_[READING_SHIFT_JIS];
    j.user_defined = sjis.alive && sjis.user_defined;
    unsigned alive = 0;
    for (int r = 0; r < READING_COUNT; ++r) {
        if (readings_[r].alive) alive |= 1u << r;
    }
    if (alive == 0) {
        j.kind = nul_count_ != 0 ? JUDGED_OTHER : JUDGED_NONE;
        if (nul_count_ != 0) j.lookalike = LOOKS_LIKE_BINARY;
        return j;
    }
    auto decide = [&](int r, JudgementBasis basis) {
        j.kind = JUDGED_ONE;
        j.basis = basis;
        j.encoding = encoding_of_reading(static_cast<JudgedReading>(r));
        if (r == READING_SHIFT_JIS && readings_[r].needs_cp932) j.encoding = ENCODING_CP932;
        j.counts = readings_[r].counts;
        j.kana = readings_[r].fullwidth_kana;
        return j;
    };
    bool bom = head_count_ >= 3 && std::memcmp(head_, UTF8_BOM, 3) == 0;
    if (bom && (alive & 1u)) return decide(READING_UTF8, BASIS_BOM);
    // x leads y clearly: by more than any wrong reading x ever led a right y.
    auto leads = [&](int x, int y) { return readings_[y].cost - readings_[x].cost > LEAD[x][y]; };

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
        const Reading& euc = readings_[READING_EUC_JP];
        if (x == READING_SHIFT_JIS && euc.alive && !sjis.fullwidth_kana &&
            (euc.low_row_run || euc.symbol_row)) {
            continue;
        }
        // Weighed against the Japanese readings alone, a reading without kana has nothing to
        // lead that would show it is not another language's.
        bool wins = !japanese_only_ || readings_[x].evidence;
        for (int y = 0; y < READING_COUNT && wins; ++y) {
            if (y == x || (alive & (1u << y)) == 0) continue;
            if (y < JAPANESE_READINGS) {
                wins = leads(x, y);
            } else {
                // Another language's reading that leads it clearly, or, without kana, one that
                // it does not lead clearly, keeps it from winning.
                wins = !leads(y, x) && (readings_[x].evidence || leads(x, y));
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
        return readings_[r].cost < static_cast<std::int64_t>(high_count_) * 8 * COST_PER_BIT;
    };
    // An encoding that is not converted, when it leads every other reading clearly and no
    // Japanese reading has kana (hiragana are the commonest characters of Big5, and of the
    // jamo of EUC-KR; a line of kana alone must not be named so).
    bool kana_somewhere = false;
    for (int x = 0; x < JAPANESE_READINGS; ++x) {
        if ((alive & (1u << x)) != 0 && readings_[x].evidence) kana_somewhere = true;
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
    if (nul_count_ != 0) {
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
