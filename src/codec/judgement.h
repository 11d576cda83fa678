// The judgement of a file's encoding: shown the file's bytes block by block, it says that the
// text is ASCII, that it is in one encoding that the codec converts (and on what it decided),
// that two or more readings explain it too well to choose ("cannot tell", with the
// candidates), or what the file looks like when it is in an encoding that is not converted or
// is no text at all. ISO-2022-JP and UTF-16, which the codec converts, are decided by their
// marks (BASIS_MARKS): their rows of the list of encodings (codec/encodings.def) have no
// reading of their own in the recognition, and UTF-32 has no row.
//
// Evidence, not well-formedness alone. Each reading of the bytes (an encoding, and the
// language written in it) prices every character by how common it is in that language's text
// (codec/judgement_model.h; the data is counted from checked-in texts by
// scripts/make-recognition). A Japanese reading wins only when it is cheaper than every other
// Japanese reading by more than any wrong reading ever led on the texts counted, no reading of
// another language leads it by that much, and, when it has no kana, it leads every other
// reading too. A Shift_JIS reading that needs CP932's user-defined area (0xF0-0xF9) never beats
// another well-formed reading, and alone is "cannot tell". ISO-2022-JP (its escapes), UTF-16 and
// UTF-32 (a byte order mark, or the places of the NULs) and binary data (NULs elsewhere) are
// named by their bytes before any reading is priced.
//
// State is carried across the blocks; memory is fixed; nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/verdict.h"

struct RunLines;
enum LineRule : int;

// The readings that the judgement weighs, in its own order.
enum JudgedReading : int {
    READING_UTF8 = 0,
    READING_EUC_JP = 1,
    READING_SHIFT_JIS = 2,  // Shift_JIS and CP932, one family
    READING_EUC_KR = 3,
    READING_GBK = 4,
    READING_BIG5 = 5,
    READING_CP1252 = 6,  // Latin-1 and code page 1252
};
inline constexpr int READING_COUNT = 7;
inline constexpr int JAPANESE_READINGS = 3;  // the readings that the codec converts from

// What a file that is not converted looks like.
enum Lookalike : int {
    LOOKS_LIKE_NOTHING = 0,
    LOOKS_LIKE_ISO_2022_JP,
    LOOKS_LIKE_ISO_2022,  // escapes of another ISO 2022 encoding (Korean, Chinese)
    LOOKS_LIKE_UTF16_LE,
    LOOKS_LIKE_UTF16_BE,
    LOOKS_LIKE_UTF32_LE,
    LOOKS_LIKE_UTF32_BE,
    LOOKS_LIKE_BINARY,  // NUL bytes in a text that no reading settles
    LOOKS_LIKE_EUC_KR,
    LOOKS_LIKE_GBK,
    LOOKS_LIKE_BIG5,
    LOOKS_LIKE_CP1252,
};

enum JudgementKind : int {
    JUDGED_ASCII = 0,        // bytes 0x00-0x7F only, no NUL and no ISO 2022 escape
    JUDGED_ONE = 1,          // `encoding`, for the reason in `basis`
    JUDGED_CANNOT_TELL = 2,  // `candidates`: the readings that explain it
    JUDGED_OTHER = 3,        // `lookalike`: an encoding that is not converted, or no text
    JUDGED_NONE = 4,         // no reading is well-formed
};

enum JudgementBasis : int {
    BASIS_BOM = 0,           // UTF-8 with its byte order mark
    BASIS_ONLY_READING = 1,  // no other reading is well-formed
    BASIS_EVIDENCE = 2,      // the other readings are well-formed, but clearly less likely
    BASIS_MARKS = 3,         // ISO-2022-JP by its escapes, UTF-16 by its byte order mark or NULs
};

// The characters of the reading decided on, for the line that says why.
struct JudgementCounts {
    std::uint64_t kana = 0;  // hiragana, katakana, half-width katakana
    std::uint64_t kanji = 0;
    std::uint64_t other = 0;  // symbols, punctuation, letters of other scripts
};

struct Judgement {
    JudgementKind kind = JUDGED_ASCII;
    Encoding encoding = ENCODING_SHIFT_JIS;  // JUDGED_ONE: CP932 when Shift_JIS lacks a character
    JudgementBasis basis = BASIS_EVIDENCE;
    JudgementCounts counts;
    unsigned candidates = 0;    // JUDGED_CANNOT_TELL: bit (1u << JudgedReading) for each
    bool user_defined = false;  // the Shift_JIS family's reading needs CP932's user-defined area
    // JUDGED_ONE: the reading has full-width kana (hiragana or katakana), or for UTF-8 a
    // character of three bytes: evidence that a file in another encoding is this one's, which
    // half-width katakana or é alone are not (a stray byte of a damaged file reads as one).
    bool kana = false;
    // JUDGED_OTHER: what it looks like; BASIS_MARKS: what the marks were (ISO-2022-JP or the
    // UTF-16 of `lookalike`, with `wide_bom` when by its byte order mark).
    Lookalike lookalike = LOOKS_LIKE_NOTHING;
    bool wide_bom = false;
};

class Judge {
  public:
    // With `japanese_only`, only the readings that the codec converts from are weighed: the
    // judgement that a conversion's source is in another Japanese encoding, where a text of
    // another language is to be left no less than one of the other side.
    explicit Judge(bool japanese_only = false);
    // Whether the bytes seen so far leave a reading other than `reading` that a Japanese
    // judgement could still decide on (or a byte order mark of UTF-16 or UTF-32).
    bool other_reading_alive(JudgedReading reading) const;
    // The readings (JudgedReading bits) whose encodings the caller proves well-formed to the
    // end of the file itself, by readings that take what the judgement's take (the codec's, as
    // the tests hold them): once settled on one of them the judgement leaves the proof to the
    // caller, which holds the verdict to it. UTF-8 and EUC-JP only: the Shift_JIS family's
    // reading goes on noting what needs CP932 and its user-defined area.
    void proved_by_caller(unsigned readings);
    // The reading that the judgement settled on (codec/judgement.h's order), or -1.
    int settled_on() const { return settled_; }
    // Settled on the Shift_JIS family: from the next bytes on, a conversion from CP932 beside
    // the judgement proves the text well-formed in it, and the judgement only finds the
    // characters that only CP932 has (for the name) and those of its user-defined area (which
    // leave the file "cannot tell"). Should the conversion meet an offence, disproved() says
    // so, before finish().
    void proved_by_conversion();
    void disproved() { proof_.alive = false; }
    // Settled on the Shift_JIS family: whether a character that only CP932 has (or one that
    // the family does not have) has been met; whether the bytes seen so far end inside a
    // character of the settled reading.
    bool cp932_own_met() const {
        return settled_ == READING_SHIFT_JIS && (proof_.needs_cp932 || !proof_.alive);
    }
    bool inside_character() const { return proof_.pending_count != 0; }
    // The next bytes of the file, in order.
    void see(const std::uint8_t* bytes, std::size_t count);
    // The end of the file: the judgement.
    Judgement finish();
    // Whether the file starts with a byte order mark of UTF-16 or UTF-32.
    bool wide_bom() const;
    // What the bytes seen so far give, as finish() would give it if they were all (a character
    // that the last block cut off counts for nothing).
    Judgement so_far() const { return judge(); }

    // One reading's state: its cost so far, and the character at hand when a block ended
    // inside it.
    struct Reading {
        std::int64_t cost = 0;  // in 1/16 bit
        bool alive = true;
        bool in_run = false;           // the last character was not ASCII
        bool after_letter = false;     // the last byte was an ASCII letter (outside a run)
        int last_halfwidth = -1;       // a half-width katakana just before: its index
        std::uint8_t pending[4] = {};  // a UTF-8 character has up to four bytes
        int pending_count = 0;
        bool evidence = false;  // kana, for a Japanese reading; a character of 3 bytes, UTF-8's
        bool fullwidth_kana = false;
        bool after_low_row = false;  // the last character was of JIS X 0208 rows 1 to 8
        bool low_row_run = false;    // two such characters in a row were seen
        bool symbol_row = false;     // a character of rows 1 to 3 or 6 to 8 was seen
        bool needs_cp932 = false;    // Shift_JIS family: a character that only CP932 has
        bool user_defined = false;
        JudgementCounts counts;
    };
    // Every reading of one stretch of the file, and the bytes of 0x80 and above they priced.
    struct Readings {
        Reading reading[READING_COUNT];
        std::uint64_t high = 0;
    };

  private:
    void price_prefix(const std::uint8_t* bytes, std::size_t count);
    void note(std::uint8_t b);
    void line_ends(const std::uint8_t* bytes, std::size_t count);
    void escape_byte(std::uint8_t b);
    void try_to_settle();
    void see_settled(const std::uint8_t* bytes, std::size_t count);
    void prove(const std::uint8_t* bytes, std::size_t count);
    void sample(const std::uint8_t* bytes, std::size_t count);
    void end_slice();
    static Readings new_slice();
    Judgement judge() const;
    Judgement judge_readings(const Readings& set, bool bom, bool nuls) const;

    Readings priced_;  // what the judgement weighs: the file's start, and its slices
    bool japanese_only_ = false;
    std::uint64_t offset_ = 0;
    bool high_ = false;  // a byte of 0x80 or above was seen
    std::uint8_t head_[4] = {};
    int head_count_ = 0;
    std::uint64_t nul_at_[4] = {};  // the NULs at each offset's remainder modulo 4
    std::uint64_t nul_count_ = 0;
    // Line ends after the first NUL: as UTF-16 little-endian writes them (0A 00 at an even
    // offset), and big-endian (00 0A at an odd one).
    std::uint64_t lf_le_ = 0;
    std::uint64_t lf_be_ = 0;
    std::uint8_t last_ = 0xFF;  // the byte before the next
    bool lf_pending_ = false;   // the last byte was an LF at an even offset, its NUL not yet seen
    int escape_state_ = 0;      // the bytes of an escape sequence seen so far
    bool iso2022_jp_ = false;
    bool iso2022_other_ = false;

    // Once one reading leads every other by far more than any wrong reading ever led (the
    // model's SETTLE), the rest of the file is no longer priced: that reading is proved to the
    // end by the kernels' scans, and a slice of every stretch of the rest, and the file's last
    // bytes, are judged on their own by the Japanese readings, each new at the slice's start; a
    // slice that another wins makes the file "cannot tell". A byte order mark of UTF-16 or
    // UTF-32 settles the file at once: no reading weighs in then.
    std::uint64_t next_check_ = 0;  // the offset of the next look at whether to settle
    int settled_ = -1;              // the reading settled on
    Judgement settled_judgement_;   // what the file's start was judged when it settled
    unsigned settled_alive_ = 0;    // the readings still well-formed then
    bool settled_by_mark_ = false;
    Reading proof_;  // the settled reading from where it settled: well-formed so far
    unsigned proved_by_caller_ = 0;
    std::size_t (*scan_)(const std::uint8_t*, std::size_t, LineRule, RunLines*) = nullptr;
    // For the Shift_JIS family that a conversion proves: what only CP932 has, found.
    std::size_t (*extensions_)(const std::uint8_t*, std::size_t) = nullptr;
    Readings slice_;
    bool in_slice_ = false;
    std::uint64_t slice_left_ = 0;  // the bytes of the slice still to price
    std::uint64_t next_slice_ = 0;  // where the next slice starts: at its first byte below 0x40
    std::uint64_t priced_to_ = 0;   // where the last slice ended
    unsigned contradicted_ = 0;     // the readings that a slice was judged to be in
    std::uint8_t tail_[1024] = {};  // the file's last bytes, for a slice at its end
    std::size_t tail_count_ = 0;
};

// The judgement of bytes in memory: what a judge shown them whole gives.
Judgement judge_bytes(const std::uint8_t* bytes, std::size_t count, bool japanese_only = false);

// Whether one reading of the judgement takes the bytes as whole characters of its encoding.
bool judged_well_formed(JudgedReading reading, const std::uint8_t* bytes, std::size_t count);

// The Encoding that a reading decided on stands for (the Shift_JIS family as Shift_JIS).
Encoding encoding_of_reading(JudgedReading reading);
