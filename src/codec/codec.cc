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
