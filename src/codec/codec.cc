#include "codec/codec.h"

#include <cstddef>
#include <cstdint>

#include "codec/bulk.h"
#include "codec/rules.h"
#include "codec/wellformed.h"
#include "stream/text_stream.h"

// The scalar path: ASCII a word at a time, every other character by its rule.
BlockResult scalar_euc_to_sjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room) {
    return convert_block(in, n, out, room, ascii_words, euc_to_sjis_character);
}

BlockResult scalar_sjis_to_euc(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room) {
    return convert_block(in, n, out, room, ascii_words, sjis_to_euc_character);
}

namespace {

// Set by select_bulk_path only; the converters run on the one thread of the main flow.
const BulkPath* selected_path = nullptr;

// The bulk path over what the streams hold: every character that lies whole in the bytes
// that `source` has already read and fits whole in the room that `target` has before its next
// hand-over. Taking and filling are the same as the per-byte calls that would deliver and
// store those bytes, and no platform call happens here.
void convert_buffered(TextStream* source, TextStream* target, BlockConverter block) {
    const std::uint8_t* in;
    std::uint8_t* out;
    std::size_t n = buffered_input(source, &in);
    if (n == 0) return;
    std::size_t room = output_room(target, &out);
    BlockResult done = block(in, n, out, room);
    take_input(source, done.taken);
    fill_output(target, done.written);
}

// The boundary path: the character that begins with `first`, gathered byte by byte through
// read_byte until the rule has it whole, then written byte by byte through write_byte. So the
// character that crosses the end of a chunk or of the room makes the platform calls that the
// per-byte loop would make, in its order: every read of the character, then every write.
// `ended` is set when the data ended inside the character.
template <typename Rule>
ConversionStatus convert_one(TextStream* source, TextStream* target, std::uint8_t first, Rule rule,
                             bool* ended) {
    std::uint8_t in[MAX_CHARACTER_BYTES] = {first};
    std::uint8_t out[MAX_CHARACTER_BYTES];
    std::size_t n = 1;
    Step step = rule(in, n, out, sizeof out);
    while (step.result == STEP_NEEDS_INPUT && n < sizeof in) {
        int b = read_byte(source);
        if (b < 0) {
            *ended = b == READ_END;
            return STATUS_READ;  // READ_END inside a character, or a failure
        }
        in[n++] = static_cast<std::uint8_t>(b);
        step = rule(in, n, out, sizeof out);
    }
    // Never otherwise: a character has at most MAX_CHARACTER_BYTES, and `out` fits any.
    if (step.result != STEP_DONE) return STATUS_READ;
    for (std::size_t k = 0; k < step.written; ++k) {
        if (write_byte(target, out[k]) != 0) return STATUS_WRITE;
    }
    return STATUS_OK;
}

// Closes both streams, source first; a failed close of the target is a failed write.
ConversionStatus finish(TextStream* source, TextStream* target, ConversionStatus status) {
    close_stream(source);
    if (close_stream(target) != 0 && status == STATUS_OK) return STATUS_WRITE;
    return status;
}

// Opens the source and then the target, converts until the source ends or a character fails,
// and closes both. The first failure ends the conversion: nothing is read after it. With
// `check`, the check sees every byte of the source as the stream reads it, before any
// translation; its first offence is a failure, found when the chunk that holds it is read.
template <typename Rule>
ConversionStatus convert_file(const char* source_path, const char* source_mode,
                              const char* target_path, const char* target_mode,
                              ConversionFiles files, BlockConverter block, Rule rule,
                              WellFormedCheck* check) {
    TextStream* source = open_stream(source_path, source_mode, files.source);
    if (source == nullptr) return STATUS_OPEN_SOURCE;
    TextStream* target = open_stream(target_path, target_mode, files.target);
    if (target == nullptr) {
        close_stream(source);
        return STATUS_OPEN_TARGET;
    }
    if (check != nullptr) watch_stream(source, check);
    ConversionStatus status = STATUS_OK;
    bool ended = false;
    for (;;) {
        if (check != nullptr && check->failed()) break;
        convert_buffered(source, target, block);
        int b = read_byte(source);
        if (b == READ_END) break;
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
        if (check != nullptr && check->failed()) break;
        status = convert_one(source, target, static_cast<std::uint8_t>(b), rule, &ended);
        if (status != STATUS_OK) break;
    }
    if (check != nullptr && (status == STATUS_OK || ended)) {
        check->finish();  // a character cut off by the end is the check's to report
        if (check->failed()) status = STATUS_NOT_WELL_FORMED;
    }
    return finish(source, target, status);
}

template <typename Rule>
ConversionStatus convert_strictly(const char* source_path, const char* source_mode,
                                  const char* target_path, const char* target_mode,
                                  ConversionFiles files, BlockConverter block, Rule rule,
                                  SourceEncoding encoding, int translate_line_ends,
                                  Verdict* verdict) {
    WellFormedCheck check(encoding, translate_line_ends);
    ConversionStatus status = convert_file(source_path, source_mode, target_path, target_mode,
                                           files, block, rule, &check);
    if (verdict != nullptr)
        *verdict = status == STATUS_NOT_WELL_FORMED ? check.verdict() : Verdict{};
    return status;
}

}  // namespace

const BulkPath& bulk_path() {
    return selected_path != nullptr ? *selected_path : bulk_paths().front();
}

void select_bulk_path(const BulkPath& path) {
    selected_path = &path;
}

ConversionStatus convert_to_euc_checked(int translate_line_ends, const char* source_path,
                                        const char* target_path, ConversionFiles files) {
    return convert_file(source_path, translate_line_ends ? "rt" : "rb", target_path, "wb", files,
                        bulk_path().sjis_to_euc, sjis_to_euc_character, nullptr);
}

ConversionStatus convert_to_sjis_checked(int translate_line_ends, const char* source_path,
                                         const char* target_path, ConversionFiles files) {
    return convert_file(source_path, "rb", target_path, translate_line_ends ? "wt" : "wb", files,
                        bulk_path().euc_to_sjis, euc_to_sjis_character, nullptr);
}

ConversionStatus convert_to_euc(int translate_line_ends, const char* source_path,
                                const char* target_path) {
    return convert_to_euc_checked(translate_line_ends, source_path, target_path, {});
}

ConversionStatus convert_to_sjis(int translate_line_ends, const char* source_path,
                                 const char* target_path) {
    return convert_to_sjis_checked(translate_line_ends, source_path, target_path, {});
}

ConversionStatus convert_to_euc_strict(int translate_line_ends, const char* source_path,
                                       const char* target_path, ConversionFiles files,
                                       Verdict* verdict) {
    return convert_strictly(source_path, translate_line_ends ? "rt" : "rb", target_path, "wb",
                            files, bulk_path().sjis_to_euc, sjis_to_euc_character, SOURCE_SHIFT_JIS,
                            translate_line_ends, verdict);
}

ConversionStatus convert_to_sjis_strict(int translate_line_ends, const char* source_path,
                                        const char* target_path, ConversionFiles files,
                                        Verdict* verdict) {
    return convert_strictly(source_path, "rb", target_path, translate_line_ends ? "wt" : "wb",
                            files, bulk_path().euc_to_sjis, euc_to_sjis_character, SOURCE_EUC_JP,
                            translate_line_ends, verdict);
}

// The file's bytes go to the check a chunk at a time, as the stream reads them; the reading
// takes each chunk whole and stops at the first offence.
ConversionStatus check_file(SourceEncoding source, int translate_line_ends, const char* path,
                            const platform::FileIdentity* expected, Verdict* verdict) {
    if (verdict != nullptr) *verdict = Verdict{};
    TextStream* stream = open_stream(path, "rb", expected);
    if (stream == nullptr) return STATUS_OPEN_SOURCE;
    WellFormedCheck check(source, translate_line_ends);
    watch_stream(stream, &check);
    ConversionStatus status = STATUS_OK;
    while (!check.failed()) {
        const unsigned char* bytes;
        take_input(stream, buffered_input(stream, &bytes));
        int b = read_byte(stream);
        if (b == READ_END) {
            check.finish();
            break;
        }
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
    }
    close_stream(stream);
    if (status == STATUS_OK && check.failed()) {
        status = STATUS_NOT_WELL_FORMED;
        if (verdict != nullptr) *verdict = check.verdict();
    }
    return status;
}

namespace {

const char* source_mode(LineRule lines) {
    return lines == LINES_TO_UNIX ? "rt" : "rb";
}

const char* target_mode(LineRule lines) {
    return lines == LINES_TO_WINDOWS ? "wt" : "wb";
}

// Judges the file through `check` alone, reading it once in binary mode; nothing is written.
ConversionStatus check_through(WellFormedCheck* check, const char* path,
                               const platform::FileIdentity* expected) {
    TextStream* stream = open_stream(path, "rb", expected);
    if (stream == nullptr) return STATUS_OPEN_SOURCE;
    watch_stream(stream, check);
    ConversionStatus status = STATUS_OK;
    while (!check->failed()) {
        const unsigned char* bytes;
        take_input(stream, buffered_input(stream, &bytes));
        int b = read_byte(stream);
        if (b == READ_END) {
            check->finish();
            break;
        }
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
    }
    close_stream(stream);
    if (status == STATUS_OK && check->failed()) status = STATUS_NOT_WELL_FORMED;
    return status;
}

// The seed's pair: the arithmetic and its bulk paths, judged by the check when asked.
ConversionStatus convert_arithmetic(const Conversion& c, const char* source_path,
                                    const char* target_path, ConversionFiles files,
                                    Verdict* verdict) {
    bool to_sjis = c.from == ENCODING_EUC_JP;
    BlockConverter block = to_sjis ? bulk_path().euc_to_sjis : bulk_path().sjis_to_euc;
    if (c.verification == VERIFY_NONE) {
        return to_sjis ? convert_file(source_path, source_mode(c.lines), target_path,
                                      target_mode(c.lines), files, block, euc_to_sjis_character,
                                      nullptr)
                       : convert_file(source_path, source_mode(c.lines), target_path,
                                      target_mode(c.lines), files, block, sjis_to_euc_character,
                                      nullptr);
    }
    WellFormedCheck check(c.from, c.lines);
    ConversionStatus status;
    if (c.verification == VERIFY_ONLY) {
        status = check_through(&check, source_path, files.source);
    } else if (to_sjis) {
        status = convert_file(source_path, source_mode(c.lines), target_path, target_mode(c.lines),
                              files, block, euc_to_sjis_character, &check);
    } else {
        status = convert_file(source_path, source_mode(c.lines), target_path, target_mode(c.lines),
                              files, block, sjis_to_euc_character, &check);
    }
    if (status == STATUS_NOT_WELL_FORMED && verdict != nullptr) {
        *verdict = check.verdict();
        verdict->source = c.from;
        verdict->target = c.to;
    }
    return status;
}

}  // namespace

ConversionStatus convert(const Conversion& conversion, const char* source_path,
                         const char* target_path, ConversionFiles files, Verdict* verdict) {
    if (verdict != nullptr) *verdict = Verdict{};
    if (is_arithmetic_pair(conversion.from, conversion.to)) {
        return convert_arithmetic(conversion, source_path, target_path, files, verdict);
    }
    return STATUS_OPEN_SOURCE;  // the pairs through Unicode come with their tables
}

namespace {

// Every reading of a recognition at once, shown the file's bytes as they are read.
class Recogniser final : public ByteObserver {
  public:
    explicit Recogniser(LineRule lines)
        : euc_(lines == LINES_TO_WINDOWS, true), sjis_(lines == LINES_TO_UNIX) {}

    void see(const unsigned char* bytes, std::size_t count) override {
        for (std::size_t k = 0; k < count && head_count_ < 3; ++k) head_[head_count_++] = bytes[k];
        for (std::size_t k = 0; k < count && ascii_; ++k) ascii_ = bytes[k] < 0x80;
        euc_.see(bytes, count);
        sjis_.see(bytes, count);
        offset_ += count;
    }

    void finish(Recognition* out) {
        euc_.finish();
        sjis_.finish();
        *out = Recognition{};
        out->ascii_only = ascii_;
        out->utf8_bom =
            head_count_ == 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF;
        note(out, ENCODING_EUC_JP, euc_);
        note(out, ENCODING_SHIFT_JIS, sjis_);
        out->euc_evidence = !euc_.failed() && sjis_.first_high().byte_count != 0;
    }

  private:
    template <typename R>
    static void note(Recognition* out, Encoding encoding, const R& reading) {
        if (!reading.failed()) {
            out->well_formed |= 1u << encoding;
            return;
        }
        out->first_offence[encoding] = reading.verdict();
        out->first_offence[encoding].source = encoding;
    }

    EucReading euc_;
    SjisReading sjis_;
    bool ascii_ = true;
    std::uint8_t head_[3] = {};  // the first bytes of the file, for a byte order mark
    int head_count_ = 0;
    std::uint64_t offset_ = 0;
};

}  // namespace

ConversionStatus recognise_file(const char* path, const platform::FileIdentity* expected,
                                LineRule lines, Recognition* out) {
    *out = Recognition{};
    TextStream* stream = open_stream(path, "rb", expected);
    if (stream == nullptr) return STATUS_OPEN_SOURCE;
    Recogniser recogniser(lines);
    watch_stream(stream, &recogniser);
    ConversionStatus status = STATUS_OK;
    for (;;) {
        const unsigned char* bytes;
        take_input(stream, buffered_input(stream, &bytes));
        int b = read_byte(stream);
        if (b == READ_END) break;
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
    }
    close_stream(stream);
    if (status == STATUS_OK) recogniser.finish(out);
    return status;
}

Recognised decide(const Recognition& r) {
    Recognised result;
    if (r.ascii_only) {
        result.kind = RECOGNISED_ASCII;
        return result;
    }
    constexpr unsigned SJIS = 1u << ENCODING_SHIFT_JIS;
    constexpr unsigned CP932 = 1u << ENCODING_CP932;
    constexpr unsigned EUC = 1u << ENCODING_EUC_JP;
    constexpr unsigned UTF8 = 1u << ENCODING_UTF8;
    unsigned families = 0;
    if (r.well_formed & UTF8) families |= UTF8;
    if (r.well_formed & EUC) families |= EUC;
    if (r.well_formed & (SJIS | CP932)) families |= r.well_formed & (SJIS | CP932);
    // UTF-8 with a character of several bytes, or EUC-JP with its evidence, is what a reading
    // as Shift_JIS would garble: the Shift_JIS family steps back.
    bool sjis_family = (families & (SJIS | CP932)) != 0;
    if (sjis_family && ((families & UTF8) || ((families & EUC) && r.euc_evidence))) {
        families &= ~(SJIS | CP932);
    } else if (sjis_family && (families & EUC)) {
        families &= ~EUC;  // no evidence: half-width katakana read as pairs
    }
    if (r.utf8_bom && (families & UTF8)) families = UTF8;
    unsigned family_bits = families & ~CP932;
    if (families & CP932) family_bits |= SJIS;  // the family's bit is Shift_JIS's
    if (family_bits == 0) {
        result.kind = RECOGNISED_NONE;
        return result;
    }
    if ((family_bits & (family_bits - 1)) != 0) {
        result.kind = RECOGNISED_SEVERAL;
        result.candidates = family_bits;
        return result;
    }
    result.kind = RECOGNISED_ONE;
    result.encoding = (families & UTF8)   ? ENCODING_UTF8
                      : (families & EUC)  ? ENCODING_EUC_JP
                      : (families & SJIS) ? ENCODING_SHIFT_JIS
                                          : ENCODING_CP932;
    return result;
}
