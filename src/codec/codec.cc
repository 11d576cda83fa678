#include "codec/codec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "codec/kernels.h"
#include "codec/rules.h"
#include "codec/unicode_rules.h"
#include "codec/wellformed.h"
#include "stream/text_stream.h"

namespace {

const char* source_mode(LineRule lines) {
    return lines == LINES_TO_UNIX ? "rt" : "rb";
}

const char* target_mode(LineRule lines) {
    return lines == LINES_TO_WINDOWS ? "wt" : "wb";
}

// The streams of a conversion: the files at the paths, the standard ones of a filter, or bytes
// in memory.
TextStream* open_source(const char* path, const char* mode, const ConversionFiles& files) {
    if (files.source_bytes != nullptr) {
        return open_memory_input(reinterpret_cast<const unsigned char*>(files.source_bytes->data()),
                                 files.source_bytes->size(), mode);
    }
    return files.from_standard_input ? open_standard_stream(mode)
                                     : open_stream(path, mode, files.source, files.tally);
}

TextStream* open_target(const char* path, const char* mode, const ConversionFiles& files) {
    if (files.target_bytes != nullptr) return open_memory_output(files.target_bytes, mode);
    return files.to_standard_output ? open_standard_stream(mode)
                                    : open_stream(path, mode, files.target);
}

// Shows `observer` the rest of the file that `stream` reads: the bytes that a conversion
// stopped before, for the readings whose verdict needs the whole file. False on a failed read.
bool show_rest(TextStream* stream) {
    for (;;) {
        const unsigned char* bytes;
        take_input(stream, buffered_input(stream, &bytes));
        int b = read_byte(stream);
        if (b == READ_END) return true;
        if (b < 0) return false;
    }
}

// ---- The arithmetic pair ----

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
ConversionStatus convert_character(TextStream* source, TextStream* target, std::uint8_t first,
                                   Rule rule, bool* ended) {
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
    if (target != nullptr && close_stream(target) != 0 && status == STATUS_OK) return STATUS_WRITE;
    return status;
}

// Opens the source and then the target, converts until the source ends or a character fails,
// and closes both. The first failure ends the conversion: nothing is converted after it. With
// `check`, the check sees every byte of the source as the stream reads it, before any
// translation; its first offence is a failure, found when the chunk that holds it is read,
// and the check is shown the rest of the file when its verdict needs it.
//
// With `guard` (and no check) the judgement sees every byte too, and a file that it places in
// another encoding is refused at the end: STATUS_NOT_WELL_FORMED with *verdict filled.
template <typename Rule>
ConversionStatus convert_file(const char* source_path, const char* source_mode,
                              const char* target_path, const char* target_mode,
                              ConversionFiles files, BlockConverter block, Rule rule,
                              WellFormedCheck* check, LooksLike* guard = nullptr,
                              Verdict* verdict = nullptr) {
    TextStream* source = open_source(source_path, source_mode, files);
    if (source == nullptr) return STATUS_OPEN_SOURCE;
    TextStream* target = open_target(target_path, target_mode, files);
    if (target == nullptr) {
        close_stream(source);
        return STATUS_OPEN_TARGET;
    }
    if (check != nullptr) watch_stream(source, check);
    if (guard != nullptr) watch_stream(source, guard);
    ConversionStatus status = STATUS_OK;
    bool ended = false;
    for (;;) {
        if (check != nullptr && check->failed() && !check->failed_after_mark()) break;
        convert_buffered(source, target, block);
        int b = read_byte(source);
        if (b == READ_END) break;
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
        if (check != nullptr && check->failed() && !check->failed_after_mark()) break;
        status = convert_character(source, target, static_cast<std::uint8_t>(b), rule, &ended);
        if (status != STATUS_OK) break;
    }
    if (check != nullptr && (status == STATUS_OK || ended)) {
        if (check->wants_rest() && !show_rest(source)) {
            status = STATUS_READ;
        } else {
            check->finish();  // a character cut off by the end is the check's to report
            if (check->failed()) status = STATUS_NOT_WELL_FORMED;
        }
    }
    if (guard != nullptr && status == STATUS_OK) {
        guard->finish();
        Verdict found = guard->judge(Verdict{});
        if (found.offence != WELL_FORMED) {
            found.forcible = true;
            if (verdict != nullptr) *verdict = found;
            status = STATUS_NOT_WELL_FORMED;
        }
    }
    return finish(source, target, status);
}

// Judges the file through `check` alone, reading it once in binary mode; nothing is written.
ConversionStatus check_through(WellFormedCheck* check, const char* path,
                               const ConversionFiles& files) {
    TextStream* stream = open_source(path, "rb", files);
    if (stream == nullptr) return STATUS_OPEN_SOURCE;
    watch_stream(stream, check);
    ConversionStatus status = STATUS_OK;
    for (;;) {
        if (check->failed() && !check->wants_rest()) break;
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
    if (status != STATUS_OK) return status;
    check->finish();
    return check->failed() ? STATUS_NOT_WELL_FORMED : STATUS_OK;
}

Verdict as_converted(Verdict verdict, const Conversion& c) {
    if (verdict.offence == WELL_FORMED) return Verdict{};
    verdict.source = c.from;
    verdict.target = c.to;
    return verdict;
}

ConversionStatus convert_arithmetic(const Conversion& c, const char* source_path,
                                    const char* target_path, ConversionFiles files,
                                    Verdict* verdict) {
    bool to_sjis = c.from == ENCODING_EUC_JP;
    BlockConverter block = to_sjis ? kernels().euc_to_sjis : kernels().sjis_to_euc;
    const char* in_mode = source_mode(c.lines);
    const char* out_mode = target_mode(c.lines);
    if (c.verification == VERIFY_NONE || c.verification == VERIFY_FORCE) {
        // The judgement watches the file unless --force says to convert whatever it is.
        LooksLike judged(c.from, c.lines);
        LooksLike* guard = c.verification == VERIFY_NONE ? &judged : nullptr;
        Verdict found;
        ConversionStatus status =
            to_sjis ? convert_file(source_path, in_mode, target_path, out_mode, files, block,
                                   euc_to_sjis_character, nullptr, guard, &found)
                    : convert_file(source_path, in_mode, target_path, out_mode, files, block,
                                   sjis_to_euc_character, nullptr, guard, &found);
        if (status == STATUS_NOT_WELL_FORMED && verdict != nullptr) {
            *verdict = as_converted(found, c);
            verdict->forcible = true;
        }
        return status;
    }
    WellFormedCheck check(c.from, c.lines);
    ConversionStatus status;
    if (c.verification == VERIFY_ONLY) {
        status = check_through(&check, source_path, files);
    } else if (to_sjis) {
        status = convert_file(source_path, in_mode, target_path, out_mode, files, block,
                              euc_to_sjis_character, &check);
    } else {
        status = convert_file(source_path, in_mode, target_path, out_mode, files, block,
                              sjis_to_euc_character, &check);
    }
    if (status == STATUS_NOT_WELL_FORMED && verdict != nullptr) {
        *verdict = as_converted(check.verdict(), c);
    }
    return status;
}

// ---- The pairs through Unicode ----

constexpr std::uint8_t BOM[3] = {0xEF, 0xBB, 0xBF};

// Where the conversion stands in the source, in the file's own bytes (the source is read in
// binary mode, and the line rule is the codec's): the offset of the next byte, and the line
// that it is on.
struct Place {
    std::uint64_t offset = 0;
    std::uint64_t lines = 0;       // LFs before it
    std::uint64_t line_start = 0;  // the offset just after the last of them

    void pass(const std::uint8_t* bytes, std::size_t n, LineCounter count) {
        std::uint64_t found = count(bytes, n);
        if (found != 0) {
            lines += found;
            std::size_t k = n;
            while (bytes[k - 1] != unicode::LF) --k;
            line_start = offset + k;
        }
        offset += n;
    }
    // A step of a reading whose bytes 0x0A are not all line ends: its own count of them.
    void pass_step(std::size_t n, std::uint8_t line_ends) {
        offset += n;
        if (line_ends != 0) {
            lines += line_ends;
            line_start = offset;
        }
    }
};

// Where the converted bytes go: the target stream, or nowhere when only judging (the bulk
// path then writes into a scratch area, a block at a time).
class Sink {
  public:
    explicit Sink(TextStream* target) : target_(target) {}
    bool judging() const { return target_ == nullptr; }
    std::size_t room(std::uint8_t** out) {
        if (target_ != nullptr) return output_room(target_, out);
        *out = scratch_;
        return sizeof scratch_;
    }
    void fill(std::size_t n) {
        if (target_ != nullptr) fill_output(target_, n);
    }
    bool put(const std::uint8_t* bytes, std::size_t n) {
        if (target_ == nullptr) return true;
        for (std::size_t k = 0; k < n; ++k) {
            if (write_byte(target_, bytes[k]) != 0) return false;
        }
        return true;
    }

  private:
    TextStream* target_;
    std::uint8_t scratch_[8192];
};

// One conversion through Unicode: the bulk path over the buffered bytes, and the boundary
// path through the streams' per-byte calls for what it leaves, which the rule takes from a few
// bytes gathered ahead.
class TableConversion {
  public:
    TableConversion(const Conversion& c, TextStream* source, TextStream* target)
        : c_(c),
          source_(source),
          sink_(target),
          block_(kernels().table[c.from][c.to]),
          runner_(unicode::stateful_runner(c.from, c.to)),
          count_lines_(kernels().count_lines),
          ascii_source_(ENCODINGS[c.from].ascii_compatible) {}

    // STATUS_OK, a failed read or write, or STATUS_NOT_WELL_FORMED with offence() filled.
    ConversionStatus run();
    const Verdict& offence() const { return offence_; }

    // For a conversion that begins after the file's first bytes, which its caller wrote (its
    // byte order mark too, if any): where it begins, and the byte read there already.
    void begin_after(const Place& place, std::uint8_t first) {
        place_ = place;
        gathered_[0] = first;
        gathered_count_ = 1;
        begun_ = true;
    }
    // After an offence: the bytes from the offending character on that were read through the
    // stream's per-byte calls, which the stream no longer holds.
    std::size_t gathered(const std::uint8_t** bytes) const {
        *bytes = gathered_;
        return gathered_count_;
    }

  private:
    void bulk();
    // Takes the characters from the gathered bytes while the rule has them whole.
    ConversionStatus take_gathered(bool at_end);
    ConversionStatus finish_writing();
    ConversionStatus skip_bom();
    void offend(const unicode::RuleStep& step, const std::uint8_t* bytes);

    Conversion c_;
    TextStream* source_;
    Sink sink_;
    TableConverter block_;
    unicode::StatefulRunner runner_;  // when there is no kernel
    LineCounter count_lines_;
    // A step over `n` bytes of the source, as the place in it counts them.
    void pass(const std::uint8_t* bytes, std::size_t n, const unicode::RuleStep& step) {
        if (ascii_source_) {
            place_.pass(bytes, n, count_lines_);
        } else {
            place_.pass_step(n, step.line_ends);
        }
    }

    Place place_;
    bool ascii_source_ = true;  // its bytes 0x0A are its line ends
    unicode::CodecState read_state_;
    unicode::CodecState write_state_;
    std::uint8_t gathered_[2 * unicode::MAX_BYTES] = {};
    std::size_t gathered_count_ = 0;
    bool ended_ = false;  // at the end mark
    bool begun_ = false;  // by the caller: the byte order mark is behind
    Verdict offence_;
};

void TableConversion::offend(const unicode::RuleStep& step, const std::uint8_t* bytes) {
    offence_.offence = step.offence;
    offence_.offset = place_.offset;
    offence_.line = place_.lines + 1;
    offence_.column = place_.offset - place_.line_start + 1;
    offence_.byte_count = step.taken;
    for (std::size_t k = 0; k < sizeof offence_.bytes; ++k) {
        offence_.bytes[k] = k < step.taken ? bytes[k] : 0;
    }
    offence_.code_point = step.code_point;
    offence_.source = c_.from;
    offence_.target = c_.to;
}

void TableConversion::bulk() {
    const std::uint8_t* in;
    std::uint8_t* out;
    std::size_t n = buffered_input(source_, &in);
    if (block_ == nullptr) {
        // No kernel: the loop of the direction, and the line rule's characters one at a time
        // through the rule of any direction, while each lies whole in the bytes at hand.
        std::size_t room = sink_.room(&out);
        std::size_t i = 0;
        std::size_t o = 0;
        for (;;) {
            unicode::StatefulRun run =
                runner_(in + i, n - i, out + o, room - o, c_.lines, &read_state_, &write_state_);
            if (ascii_source_) {
                place_.pass(in + i, run.taken, count_lines_);
            } else {
                place_.offset += run.taken;
                if (run.lines != 0) {
                    place_.lines += run.lines;
                    place_.line_start = place_.offset - (run.taken - run.line_start);
                }
            }
            i += run.taken;
            o += run.written;
            // The scratch area of a judging is there again.
            if (sink_.judging() && room - o < unicode::MAX_WRITTEN * 3) o = 0;
            if (i == n || room - o < unicode::MAX_WRITTEN * 3) break;
            unicode::RuleStep step =
                unicode::stateful_character(c_.from, c_.to, in + i, n - i, out + o, room - o, false,
                                            c_.lines, &read_state_, &write_state_);
            if (step.result != unicode::RULE_DONE) break;
            pass(in + i, step.taken, step);
            i += step.taken;
            o += step.written;
            if (sink_.judging() && room - o < unicode::MAX_WRITTEN * 3) o = 0;
        }
        sink_.fill(o);
        take_input(source_, i);
        return;
    }
    while (n > 0) {
        std::size_t room = sink_.room(&out);
        BlockResult done = block_(in, n, out, room, c_.lines);
        place_.pass(in, done.taken, count_lines_);
        take_input(source_, done.taken);
        sink_.fill(done.written);
        // A stream's room is used up once; the scratch area of a judging is there again.
        if (!sink_.judging() || done.taken == 0) break;
        in += done.taken;
        n -= done.taken;
    }
}

ConversionStatus TableConversion::take_gathered(bool at_end) {
    while (gathered_count_ > 0 && !ended_) {
        std::uint8_t out[3 * unicode::MAX_WRITTEN];
        unicode::RuleStep step =
            unicode::stateful_character(c_.from, c_.to, gathered_, gathered_count_, out, sizeof out,
                                        at_end, c_.lines, &read_state_, &write_state_);
        if (step.result == unicode::RULE_NEEDS_INPUT) return STATUS_OK;
        if (step.result == unicode::RULE_OFFENCE) {
            offend(step, gathered_);
            return STATUS_NOT_WELL_FORMED;
        }
        if (step.result == unicode::RULE_END) ended_ = true;
        if (!sink_.put(out, step.written)) return STATUS_WRITE;
        pass(gathered_, step.taken, step);
        gathered_count_ -= step.taken;
        std::memmove(gathered_, gathered_ + step.taken, gathered_count_);
    }
    return STATUS_OK;
}

// The end of the text: what the writer still holds.
ConversionStatus TableConversion::finish_writing() {
    std::uint8_t out[unicode::MAX_WRITTEN];
    int put = unicode::finish_writing(c_.to, out, sizeof out, &write_state_);
    if (put < 0) {
        unicode::RuleStep step = unicode::rule_offence(NO_FORM_IN_TARGET, 0);
        offend(step, gathered_);
        return STATUS_NOT_WELL_FORMED;
    }
    return sink_.put(out, static_cast<std::size_t>(put)) ? STATUS_OK : STATUS_WRITE;
}

// A byte order mark at the start of UTF-8 is not a character of the text.
ConversionStatus TableConversion::skip_bom() {
    while (gathered_count_ < sizeof BOM && std::memcmp(gathered_, BOM, gathered_count_) == 0) {
        int b = read_byte(source_);
        if (b == READ_END) return STATUS_OK;
        if (b < 0) return STATUS_READ;
        gathered_[gathered_count_++] = static_cast<std::uint8_t>(b);
    }
    if (gathered_count_ == sizeof BOM && std::memcmp(gathered_, BOM, sizeof BOM) == 0) {
        place_.offset = sizeof BOM;
        gathered_count_ = 0;
    }
    return STATUS_OK;
}

ConversionStatus TableConversion::run() {
    if (!begun_ && c_.bom) {
        // The writer's byte order mark: EF BB BF in UTF-8.
        std::uint8_t mark[unicode::MAX_WRITTEN];
        int put = unicode::write_any(c_.to, 0xFEFF, mark, write_state_);
        if (put < 0) put = 0;
        if (!sink_.put(mark, static_cast<std::size_t>(put))) return STATUS_WRITE;
    }
    if (c_.from == ENCODING_UTF8 && place_.offset == 0) {
        ConversionStatus status = skip_bom();
        if (status != STATUS_OK) return status;
    }
    for (;;) {
        ConversionStatus status = take_gathered(false);
        if (status != STATUS_OK) return status;
        if (ended_) return STATUS_OK;  // the end mark: the rule had the writer finish
        if (gathered_count_ == 0) bulk();
        int b = read_byte(source_);
        if (b == READ_END) break;
        if (b < 0) return STATUS_READ;
        gathered_[gathered_count_++] = static_cast<std::uint8_t>(b);
    }
    ConversionStatus status = take_gathered(true);
    if (status != STATUS_OK) return status;
    return finish_writing();
}

ConversionStatus convert_through_unicode(const Conversion& c, const char* source_path,
                                         const char* target_path, ConversionFiles files,
                                         Verdict* verdict) {
    TextStream* source = open_source(source_path, "rb", files);
    if (source == nullptr) return STATUS_OPEN_SOURCE;
    // The rule writes the line ends itself: the target is written as it comes.
    TextStream* target = nullptr;
    if (c.verification != VERIFY_ONLY) {
        target = open_target(target_path, "wb", files);
        if (target == nullptr) {
            close_stream(source);
            return STATUS_OPEN_TARGET;
        }
    }
    LooksLike looks_like(c.from, c.lines);
    bool looking = c.from != ENCODING_UTF8;
    if (looking) watch_stream(source, &looks_like);
    TableConversion conversion(c, source, target);
    ConversionStatus status = conversion.run();
    Verdict found = status == STATUS_NOT_WELL_FORMED ? conversion.offence() : Verdict{};
    if (looking && (status == STATUS_OK || status == STATUS_NOT_WELL_FORMED)) {
        if (status == STATUS_NOT_WELL_FORMED && looks_like.wants_rest() && !show_rest(source)) {
            status = STATUS_READ;
        } else {
            looks_like.finish();
            found = looks_like.judge(found);
            if (found.offence != WELL_FORMED) {
                found.source = c.from;
                found.target = c.to;
                status = STATUS_NOT_WELL_FORMED;
            }
        }
    }
    if (status == STATUS_NOT_WELL_FORMED && verdict != nullptr) *verdict = found;
    return finish(source, target, status);
}

}  // namespace

ConversionStatus convert_bytes(const Conversion& conversion, const std::string& input,
                               std::string* output, Verdict* verdict) {
    std::string ignored;
    ConversionFiles files;
    files.source_bytes = &input;
    files.target_bytes = output != nullptr ? output : &ignored;
    return convert(conversion, nullptr, nullptr, files, verdict);
}

ConversionStatus convert(const Conversion& conversion, const char* source_path,
                         const char* target_path, ConversionFiles files, Verdict* verdict) {
    if (verdict != nullptr) *verdict = Verdict{};
    if (is_arithmetic_pair(conversion.from, conversion.to)) {
        return convert_arithmetic(conversion, source_path, target_path, files, verdict);
    }
    return convert_through_unicode(conversion, source_path, target_path, files, verdict);
}

// ---- Recognition ----

namespace {

// Every reading of a recognition at once, shown the file's bytes as they are read. An
// encoding that widens another (CP932 reads every text that Shift_JIS reads) has its reading
// start only in the piece where the narrower one fails, from where that one stood before the
// piece.
template <std::size_t... E>
std::array<CharacterReading, ENCODING_COUNT> readings_of(LineRule lines,
                                                         std::index_sequence<E...>) {
    return {CharacterReading(static_cast<Encoding>(E), lines)...};
}

class Recogniser final : public ByteObserver {
  public:
    explicit Recogniser(LineRule lines)
        : readings_(readings_of(lines, std::make_index_sequence<ENCODING_COUNT>{})) {
        // The readings of UTF-8 and EUC-JP below, or a conversion that takes one of them,
        // prove those encodings to the end: the judgement need not.
        judge_.proved_by_caller((1u << READING_UTF8) | (1u << READING_EUC_JP));
    }

    void see(const unsigned char* bytes, std::size_t count) override {
        judge_.see(bytes, count);
        for (std::size_t k = 0; k < count && head_count_ < 3; ++k) head_[head_count_++] = bytes[k];
        if (ascii_) {
            RunLines ignored;
            std::size_t k = kernels().ascii_runs(bytes, count, LINES_KEPT, &ignored);
            while (k < count && bytes[k] < 0x80) ++k;
            ascii_ = k == count;
        }
        for (const EncodingRow& row : ENCODINGS) {
            if (row.recognition.kind == RECOGNITION_READING_KIND) see_one(row.id, bytes, count);
        }
    }

    // Shows only the reading of `e` the bytes (with the reading that widens it, which starts
    // where this one fails).
    void see_one(Encoding e, const unsigned char* bytes, std::size_t count) {
        Encoding narrow = narrower_of(e);
        std::optional<Encoding> widening = widener_of(narrow);
        CharacterReading& reading = readings_[narrow];
        if (!widening) {
            if (!taken_[narrow] && !reading.failed()) reading.see(bytes, count);
            return;
        }
        CharacterReading& wide = readings_[*widening];
        if (!taken_[narrow] && !reading.failed()) {
            CharacterReading before = reading;
            reading.see(bytes, count);
            if (reading.failed() && !taken_[*widening]) {
                wide = before;
                wide.become(*widening);
                wide.see(bytes, count);
            }
            return;
        }
        if (reading.failed() && !taken_[*widening] && !wide.failed()) wide.see(bytes, count);
    }

    // What the bytes seen so far are well-formed in, as far as they go.
    Recognition so_far() const {
        Recognition r;
        r.utf8_bom = head_count_ == 3 && std::memcmp(head_, BOM, 3) == 0;
        r.ascii_only = ascii_;
        for (const EncodingRow& row : ENCODINGS) {
            if (row.recognition.kind == RECOGNITION_NONE_KIND) continue;
            bool alive = !readings_[row.id].failed();
            // A widening reads on as its narrower one does while that one is well-formed.
            if (row.recognition.kind == RECOGNITION_WIDENING) {
                alive = alive || !readings_[row.recognition.widens].failed();
            }
            if (alive) r.well_formed |= 1u << row.id;
        }
        r.euc_evidence = readings_[ENCODING_EUC_JP].has_evidence();
        r.judgement = judge_.so_far();
        return r;
    }

    // The reading of `e` is a conversion's from here on, which reads it as the reading would
    // (a narrower one takes its widening along); until settle() or go_on().
    void take(Encoding e) {
        taken_[e] = true;
        if (std::optional<Encoding> wide = widener_of(e)) taken_[*wide] = true;
    }
    // The conversion read it to the end without an offence, or stopped at the reading's own
    // first offence, `verdict`.
    void settle(Encoding e, const Verdict* verdict) {
        if (verdict != nullptr) readings_[e].stop_with(*verdict);
        settled_[e] = true;
    }
    // The conversion stopped at a character that the reading takes (its target lacks it): the
    // reading goes on from it, shown the bytes from it on by see_one() and see().
    void go_on(Encoding e, const Verdict& at) {
        readings_[e].go_on_from(at.offset, at.line, at.offset - (at.column - 1));
        taken_[e] = false;
        if (std::optional<Encoding> wide = widener_of(e)) taken_[*wide] = false;
    }

    void finish(Recognition* out) {
        *out = Recognition{};
        out->utf8_bom = head_count_ == 3 && std::memcmp(head_, BOM, 3) == 0;
        out->ascii_only = ascii_;
        for (const EncodingRow& row : ENCODINGS) {
            if (row.recognition.kind != RECOGNITION_READING_KIND) continue;
            Encoding e = row.id;
            CharacterReading& reading = readings_[e];
            std::optional<Encoding> widening = widener_of(e);
            if (!widening) {
                if (!settled_[e]) reading.finish();
                continue;
            }
            CharacterReading& wide = readings_[*widening];
            if (!reading.failed() && !settled_[e]) {
                CharacterReading before = reading;
                reading.finish();
                // A widening reading that a conversion settled is its own, whatever the
                // narrower one's is.
                if (reading.failed() && !settled_[*widening]) {
                    wide = before;
                    wide.become(*widening);
                }
            }
            // The widening reads as the narrower one does while that one is well-formed.
            if (reading.failed() && !settled_[*widening]) wide.finish();
        }
        for (int e = 0; e < ENCODING_COUNT; ++e) {
            if (ENCODINGS[e].recognition.kind == RECOGNITION_NONE_KIND) continue;
            const CharacterReading& reading = readings_[e];
            if (!reading.failed()) {
                out->well_formed |= 1u << e;
                continue;
            }
            out->first_offence[e] = reading.verdict();
            out->first_offence[e].source = static_cast<Encoding>(e);
            out->first_offence[e].target = static_cast<Encoding>(e);
        }
        out->euc_evidence = readings_[ENCODING_EUC_JP].has_evidence();
        out->judgement = judge_.finish();
    }

  private:
    Judge judge_;
    std::array<CharacterReading, ENCODING_COUNT> readings_;  // by Encoding
    bool taken_[ENCODING_COUNT] = {};
    bool settled_[ENCODING_COUNT] = {};
    bool ascii_ = true;
    std::uint8_t head_[3] = {};  // the first bytes of the file, for a byte order mark
    int head_count_ = 0;
};

}  // namespace

namespace {

ConversionStatus recognise_counted(const char* path, LineRule lines, Recognition* out,
                                   const ConversionFiles& files) {
    *out = Recognition{};
    TextStream* stream = open_source(path, "rb", files);
    if (stream == nullptr) return STATUS_OPEN_SOURCE;
    Recogniser recogniser(lines);
    watch_stream(stream, &recogniser);
    ConversionStatus status = show_rest(stream) ? STATUS_OK : STATUS_READ;
    close_stream(stream);
    if (status == STATUS_OK) recogniser.finish(out);
    return status;
}

}  // namespace

ConversionStatus recognise_file(const char* path, const platform::FileIdentity* expected,
                                LineRule lines, Recognition* out) {
    ConversionFiles files;
    files.source = expected;
    return recognise_counted(path, lines, out, files);
}

namespace {

// Writes bytes into the target through its room, handing it over where it is full.
bool put_bytes(TextStream* target, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        std::uint8_t* room;
        std::size_t fits = std::min(n, output_room(target, &room));
        if (fits == 0) {
            if (write_byte(target, *bytes) != 0) return false;
            ++bytes;
            --n;
            continue;
        }
        std::memcpy(room, bytes, fits);
        fill_output(target, fits);
        bytes += fits;
        n -= fits;
    }
    return true;
}

// The one reading of a conversion with recognition: STATUS_OK or STATUS_NOT_WELL_FORMED from
// the conversion from `guess`, or a failed read or write; the recognition filled unless a
// read or write failed.
struct Speculation {
    ConversionStatus status = STATUS_OK;
    bool converted = false;  // from `guess`
    Encoding guess = ENCODING_SHIFT_JIS;
    Verdict verdict;
};

Speculation convert_speculatively(const Conversion& c, TextStream* source, TextStream* target,
                                  Recognition* recognition) {
    Speculation result;
    Recogniser recogniser(LINES_KEPT);
    watch_stream(source, &recogniser);
    // ASCII is ASCII in every encoding: the text up to its first byte of 0x80 or above is
    // copied while the readings judge it; the conversion begins there, from the encoding that
    // the readings find so far (they have seen the whole chunk that holds the byte).
    if (c.to == ENCODING_UTF8 && c.bom && !put_bytes(target, BOM, sizeof BOM)) {
        result.status = STATUS_WRITE;
        return result;
    }
    Place place;
    int first = -1;
    for (;;) {
        const std::uint8_t* in;
        std::size_t n = buffered_input(source, &in);
        RunLines lines;
        std::size_t k = kernels().ascii_runs(in, n, LINES_KEPT, &lines);
        while (k < n && in[k] < 0x80) ++k;
        if (!put_bytes(target, in, k)) {
            result.status = STATUS_WRITE;
            return result;
        }
        place.pass(in, k, kernels().count_lines);
        take_input(source, k);
        if (k < n) {
            first = read_byte(source);  // the byte of 0x80 or above, from the buffer
            break;
        }
        int b = read_byte(source);
        if (b == READ_END) break;
        if (b < 0) {
            result.status = STATUS_READ;
            return result;
        }
        std::uint8_t byte = static_cast<std::uint8_t>(b);
        if (byte >= 0x80) {
            first = b;
            break;
        }
        if (!put_bytes(target, &byte, 1)) {
            result.status = STATUS_WRITE;
            return result;
        }
        place.pass(&byte, 1, kernels().count_lines);
    }
    Recognised so_far = decide(recogniser.so_far());
    bool speculate = first >= 0 && so_far.kind == RECOGNISED_ONE &&
                     !is_in_target(so_far.encoding, c.to) &&
                     !is_arithmetic_pair(so_far.encoding, c.to);
    if (speculate) {
        result.guess = reading_for(so_far.encoding, c.to);
        recogniser.take(result.guess);
        Conversion from_guess = c;
        from_guess.from = result.guess;
        from_guess.verification = VERIFY_STRICT;
        TableConversion conversion(from_guess, source, target);
        conversion.begin_after(place, static_cast<std::uint8_t>(first));
        result.status = conversion.run();
        if (result.status == STATUS_OK) {
            recogniser.settle(result.guess, nullptr);
            result.converted = true;
        } else if (result.status == STATUS_NOT_WELL_FORMED) {
            result.verdict = conversion.offence();
            result.converted = true;
            // The readings of the guess go on from the offending character: past it when the
            // target lacks it, as CP932's past Shift_JIS's offence.
            Encoding goes_on = result.guess;
            if (result.verdict.offence != NO_FORM_IN_TARGET) {
                Verdict own = result.verdict;
                own.target = own.source;
                recogniser.settle(result.guess, &own);
                goes_on = ENCODING_CP932;
            }
            if (result.verdict.offence == NO_FORM_IN_TARGET || result.guess == ENCODING_SHIFT_JIS) {
                recogniser.go_on(goes_on, result.verdict);
                const std::uint8_t* gathered;
                std::size_t count = conversion.gathered(&gathered);
                recogniser.see_one(goes_on, gathered, count);
                const std::uint8_t* in;
                std::size_t n = buffered_input(source, &in);
                recogniser.see_one(goes_on, in, n);
            }
        } else {
            return result;
        }
    }
    // The rest of the file for the readings.
    if (!show_rest(source)) {
        result.status = STATUS_READ;
        return result;
    }
    recogniser.finish(recognition);
    if (result.status == STATUS_NOT_WELL_FORMED) result.status = STATUS_OK;  // told by `verdict`
    return result;
}

}  // namespace

ConversionStatus convert_recognised(const Conversion& conversion, const char* source_path,
                                    const char* target_path, ConversionFiles files,
                                    Recognition* recognition, Verdict* verdict) {
    if (verdict != nullptr) *verdict = Verdict{};
    *recognition = Recognition{};
    Conversion c = conversion;
    // The text before its first byte of 0x80 or above is copied as it is: not into UTF-16.
    if (c.lines == LINES_KEPT && c.verification != VERIFY_ONLY && family_of(c.to) != FAMILY_UTF16) {
        TextStream* source = open_source(source_path, "rb", files);
        if (source == nullptr) return STATUS_OPEN_SOURCE;
        TextStream* target = open_target(target_path, "wb", files);
        if (target == nullptr) {
            close_stream(source);
            return STATUS_OPEN_TARGET;
        }
        Speculation s = convert_speculatively(c, source, target, recognition);
        ConversionStatus status = finish(source, target, s.status);
        if (status != STATUS_OK) {
            *recognition = Recognition{};
            return status;
        }
        std::optional<Encoding> from = source_for(*recognition, decide(*recognition), c);
        if (!from) return STATUS_NOT_CONVERTED;
        if (s.converted && *from == s.guess) {
            if (s.verdict.offence == WELL_FORMED) return STATUS_OK;
            if (verdict != nullptr) *verdict = s.verdict;
            return STATUS_NOT_WELL_FORMED;
        }
        c.from = *from;  // the guess was wrong, or ASCII gains a mark: again, from what it is
    } else {
        ConversionStatus status = recognise_counted(source_path, c.lines, recognition, files);
        if (status != STATUS_OK) return status;
        std::optional<Encoding> from = source_for(*recognition, decide(*recognition), c);
        if (!from) return STATUS_NOT_CONVERTED;
        c.from = *from;
    }
    if (c.verification == VERIFY_NONE) c.verification = VERIFY_STRICT;
    return convert(c, source_path, target_path, files, verdict);
}

std::optional<Encoding> source_for(const Recognition& recognition, const Recognised& found,
                                   const Conversion& c) {
    bool mark_wanted = c.bom && c.to == ENCODING_UTF8 && !recognition.utf8_bom;
    if (found.kind == RECOGNISED_ASCII) {
        if (family_of(c.to) == FAMILY_UTF16 || mark_wanted) return ENCODING_UTF8;
        return std::nullopt;
    }
    if (found.kind != RECOGNISED_ONE) return std::nullopt;
    if (is_in_target(found.encoding, c.to) && !(mark_wanted && found.encoding == ENCODING_UTF8)) {
        return std::nullopt;
    }
    return reading_for(found.encoding, c.to);
}

Recognised decide(const Recognition& r) {
    Recognised result;
    const Judgement& j = r.judgement;
    switch (j.kind) {
        case JUDGED_ASCII:
            result.kind = RECOGNISED_ASCII;
            return result;
        case JUDGED_OTHER:
            result.kind = RECOGNISED_OTHER;
            return result;
        case JUDGED_CANNOT_TELL:
            result.kind = RECOGNISED_SEVERAL;
            result.candidates = j.candidates;
            return result;
        case JUDGED_NONE:
            result.kind = RECOGNISED_NONE;
            return result;
        case JUDGED_ONE:
            break;
    }
    // Decided by its marks: no reading of the recognition reads it; its conversion judges it.
    if (j.basis == BASIS_MARKS) {
        result.kind = RECOGNISED_ONE;
        result.encoding = j.encoding;
        return result;
    }
    // The encoding judged, as far as its reading with the conversion's line rule takes it:
    // Shift_JIS while that is well-formed, else CP932.
    unsigned ok = r.well_formed;
    Encoding e = j.encoding;
    if (e == ENCODING_SHIFT_JIS || e == ENCODING_CP932) {
        e = (ok & (1u << ENCODING_SHIFT_JIS)) ? ENCODING_SHIFT_JIS : ENCODING_CP932;
    }
    result.kind = (ok & (1u << e)) ? RECOGNISED_ONE : RECOGNISED_NONE;
    result.encoding = e;
    return result;
}
