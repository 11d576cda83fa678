#include "codec/codec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "codec/kernels.h"
#include "codec/pipeline.h"
#include "codec/rules.h"
#include "codec/unicode_rules.h"
#include "codec/wellformed.h"
#include "stream/text_stream.h"

namespace {

// The streams of a conversion, always binary (the line rule is the pipeline's): the handles
// that the caller holds, the files at the paths, the standard ones of a filter, or bytes in
// memory.
TextStream* open_source(const char* path, const ConversionFiles& files) {
    if (files.source_bytes != nullptr) {
        return open_memory_input(reinterpret_cast<const unsigned char*>(files.source_bytes->data()),
                                 files.source_bytes->size(), "rb");
    }
    if (files.source_handle != platform::INVALID_FILE_HANDLE) {
        return open_handle_stream(files.source_handle, "rb", files.tally);
    }
    return files.from_standard_input ? open_standard_stream("rb")
                                     : open_stream(path, "rb", files.source, files.tally);
}

TextStream* open_target(const char* path, const ConversionFiles& files) {
    if (files.target_bytes != nullptr) return open_memory_output(files.target_bytes, "wb");
    if (files.target_handle != platform::INVALID_FILE_HANDLE) {
        return open_handle_stream(files.target_handle, "wb");
    }
    return files.to_standard_output ? open_standard_stream("wb")
                                    : open_stream(path, "wb", files.target);
}

// Closes both streams, source first; a failed close of the target is a failed write.
ConversionStatus finish(TextStream* source, TextStream* target, ConversionStatus status) {
    close_stream(source);
    if (target != nullptr && close_stream(target) != 0 && status == STATUS_OK) return STATUS_WRITE;
    return status;
}

// The arithmetic pair converts on after its check's first offence only when that is data after
// the end mark: the line rule ends the text there, so its conversion goes on to the mark as
// every pair's does.
class CheckGate final : public Gate {
  public:
    explicit CheckGate(WellFormedCheck* check) : check_(check) {}
    bool closed() const override { return check_->failed() && !check_->failed_after_mark(); }

  private:
    WellFormedCheck* check_;
};

// A check read to its verdict: the rest of the file is read only when it may change it.
class VerdictGate final : public Gate {
  public:
    explicit VerdictGate(WellFormedCheck* check) : check_(check) {}
    bool closed() const override { return check_->failed() && !check_->wants_rest(); }

  private:
    WellFormedCheck* check_;
};

// ---- The arithmetic pair ----

// Opens the source and then the target, converts until the source ends or a character fails,
// and closes both. The first failure ends the conversion: nothing is converted after it. With
// `check`, the check sees every byte of the source as the stream reads it, before any
// translation; its first offence is a failure, found when the chunk that holds it is read,
// and the check is shown the rest of the file when its verdict needs it.
//
// With `guard` (and no check) the judgement sees every byte too, and a file that it places in
// another encoding is refused at the end: STATUS_NOT_WELL_FORMED with *verdict filled.
ConversionStatus convert_file(const char* source_path, const char* target_path,
                              const ConversionFiles& files, LinePlace lines, Stage* stage,
                              WellFormedCheck* check, LooksLike* guard = nullptr,
                              Verdict* verdict = nullptr) {
    TextStream* source = open_source(source_path, files);
    if (source == nullptr) return STATUS_OPEN_SOURCE;
    TextStream* target = open_target(target_path, files);
    if (target == nullptr) {
        close_stream(source);
        return STATUS_OPEN_TARGET;
    }
    if (check != nullptr) watch_stream(source, check);
    if (guard != nullptr) watch_stream(source, guard);
    Sink sink(target, lines == LINES_ON_TARGET_BYTES);
    Pipeline pipeline(source, &sink, lines);
    CheckGate gate(check);
    ConversionStatus status = pipeline.convert(stage, check != nullptr ? &gate : nullptr);
    if (check != nullptr && (status == STATUS_OK || pipeline.ended_inside())) {
        if (check->wants_rest() && pipeline.drain() != STATUS_OK) {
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

// Judges the file through `check` alone, reading it once as it is; nothing is written.
ConversionStatus check_through(WellFormedCheck* check, const char* path,
                               const ConversionFiles& files) {
    TextStream* stream = open_source(path, files);
    if (stream == nullptr) return STATUS_OPEN_SOURCE;
    watch_stream(stream, check);
    Sink nowhere(nullptr, false);
    Pipeline pipeline(stream, &nowhere, LINES_NOWHERE);
    VerdictGate gate(check);
    ConversionStatus status = pipeline.drain(&gate);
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
                                    const char* target_path, const ConversionFiles& files,
                                    Verdict* verdict) {
    bool to_sjis = c.from == ENCODING_EUC_JP;
    ArithmeticStage stage(to_sjis ? kernels().euc_to_sjis : kernels().sjis_to_euc,
                          to_sjis ? euc_to_sjis_character : sjis_to_euc_character);
    LinePlace lines = line_place(c);
    if (c.verification == VERIFY_NONE || c.verification == VERIFY_FORCE) {
        // The judgement watches the file unless --force says to convert whatever it is.
        LooksLike judged(c.from, c.lines);
        LooksLike* guard = c.verification == VERIFY_NONE ? &judged : nullptr;
        Verdict found;
        ConversionStatus status =
            convert_file(source_path, target_path, files, lines, &stage, nullptr, guard, &found);
        if (status == STATUS_NOT_WELL_FORMED && verdict != nullptr) {
            *verdict = as_converted(found, c);
            verdict->forcible = true;
        }
        return status;
    }
    WellFormedCheck check(c.from, c.lines);
    ConversionStatus status =
        c.verification == VERIFY_ONLY
            ? check_through(&check, source_path, files)
            : convert_file(source_path, target_path, files, lines, &stage, &check);
    if (status == STATUS_NOT_WELL_FORMED && verdict != nullptr) {
        *verdict = as_converted(check.verdict(), c);
    }
    return status;
}

// ---- The pairs through Unicode ----

constexpr std::uint8_t BOM[3] = {0xEF, 0xBB, 0xBF};

ConversionStatus convert_through_unicode(const Conversion& c, const char* source_path,
                                         const char* target_path, const ConversionFiles& files,
                                         Verdict* verdict) {
    TextStream* source = open_source(source_path, files);
    if (source == nullptr) return STATUS_OPEN_SOURCE;
    TextStream* target = nullptr;
    if (c.verification != VERIFY_ONLY) {
        target = open_target(target_path, files);
        if (target == nullptr) {
            close_stream(source);
            return STATUS_OPEN_TARGET;
        }
    }
    LooksLike looks_like(c.from, c.lines);
    bool looking = c.from != ENCODING_UTF8;
    if (looking) watch_stream(source, &looks_like);
    Sink sink(target, false);
    Pipeline pipeline(source, &sink, LINES_ON_CHARACTERS);
    UnicodeStage stage(c);
    ConversionStatus status = pipeline.convert(&stage);
    Verdict found = status == STATUS_NOT_WELL_FORMED ? stage.offence() : Verdict{};
    if (looking && (status == STATUS_OK || status == STATUS_NOT_WELL_FORMED)) {
        if (status == STATUS_NOT_WELL_FORMED && looks_like.wants_rest() &&
            pipeline.drain() != STATUS_OK) {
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
        bool was_inside = judge_.inside_character();
        if (relied_on_ && cp932_failed()) judge_.disproved();
        judge_.see(bytes, count);
        narrow_to_judge(bytes, count, was_inside);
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
        if (narrow_to_judge_ && narrow == ENCODING_SHIFT_JIS) return;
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
    // (a narrower one takes its widening along); until settle() or go_on(), which comes only
    // for a target that lacks a character (not `whole`).
    void take(Encoding e, bool whole) {
        taken_[e] = true;
        whole_ = whole;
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
        if (relied_on_ && cp932_failed()) judge_.disproved();
        out->judgement = judge_.finish();
        for (const EncodingRow& row : ENCODINGS) {
            if (row.recognition.kind != RECOGNITION_READING_KIND) continue;
            Encoding e = row.id;
            if (narrow_to_judge_ && e == ENCODING_SHIFT_JIS) continue;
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
        // Left to the judgement to the end, Shift_JIS read as CP932 did.
        if (narrow_to_judge_ && cp932_failed()) {
            readings_[ENCODING_SHIFT_JIS].stop_with(readings_[ENCODING_CP932].verdict());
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
    }

  private:
    // A conversion from CP932 into a target that holds all of it proves the Shift_JIS family
    // well-formed; once the judgement has settled on that family it finds what only CP932 has,
    // and the reading of Shift_JIS beside the conversion only keeps its place (its line) until
    // a block in which the judgement meets such a character. That block, from the character
    // that it begins inside of, it reads again, for the place of its offence.
    void narrow_to_judge(const std::uint8_t* bytes, std::size_t count, bool was_inside) {
        if (count == 0) return;
        CharacterReading& sjis = readings_[ENCODING_SHIFT_JIS];
        if (!narrow_to_judge_) {
            if (!whole_ || !taken_[ENCODING_CP932] || taken_[ENCODING_SHIFT_JIS] ||
                judge_.settled_on() != READING_SHIFT_JIS || judge_.cp932_own_met() ||
                sjis.failed() || cp932_failed()) {
                return;
            }
            narrow_to_judge_ = true;
            relied_on_ = true;
            judge_.proved_by_conversion();
            narrow_.offset = sjis.offset();
            narrow_.line = sjis.line();
            narrow_.line_start = sjis.line_start();
        } else if (cp932_failed()) {
            // The conversion stopped at CP932's offence, which no block before met: Shift_JIS's
            // is the same.
            narrow_to_judge_ = false;
            sjis.stop_with(readings_[ENCODING_CP932].verdict());
            return;
        } else if (judge_.cp932_own_met()) {
            narrow_to_judge_ = false;
            std::uint64_t at = narrow_.offset - (was_inside ? 1 : 0);
            sjis.go_on_from(at, narrow_.line, narrow_.line_start);
            if (was_inside) sjis.see(&narrow_.last, 1);
            return;  // see_one() shows it the block
        }
        std::uint64_t lines = kernels().count_lines(bytes, count);
        if (lines != 0) {
            std::size_t last = count - 1;
            while (bytes[last] != '\n') --last;
            narrow_.line += lines;
            narrow_.line_start = narrow_.offset + last + 1;
        }
        narrow_.offset += count;
        narrow_.last = bytes[count - 1];
    }

    bool cp932_failed() const { return readings_[ENCODING_CP932].failed(); }

    Judge judge_;
    std::array<CharacterReading, ENCODING_COUNT> readings_;  // by Encoding
    bool taken_[ENCODING_COUNT] = {};
    bool settled_[ENCODING_COUNT] = {};
    bool whole_ = false;            // the target of the conversion holds every character
    bool narrow_to_judge_ = false;  // Shift_JIS's reading left to the judgement's
    bool relied_on_ = false;        // the judgement relies on the conversion from CP932
    struct {
        std::uint64_t offset = 0;  // of the next byte
        std::uint64_t line = 1;
        std::uint64_t line_start = 0;
        std::uint8_t last = 0;  // the last byte seen
    } narrow_;
    bool ascii_ = true;
    std::uint8_t head_[3] = {};  // the first bytes of the file, for a byte order mark
    int head_count_ = 0;
};

}  // namespace

namespace {

ConversionStatus recognise_counted(const char* path, LineRule lines, Recognition* out,
                                   const ConversionFiles& files) {
    *out = Recognition{};
    TextStream* stream = open_source(path, files);
    if (stream == nullptr) return STATUS_OPEN_SOURCE;
    Recogniser recogniser(lines);
    watch_stream(stream, &recogniser);
    Sink nowhere(nullptr, false);
    Pipeline pipeline(stream, &nowhere, LINES_NOWHERE);
    ConversionStatus status = pipeline.drain();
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

// Writes bytes into the sink through its room: false when a write failed.
bool put_bytes(Sink* sink, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        std::uint8_t* room;
        std::size_t fits = std::min(n, sink->room(&room));
        if (fits == 0) return false;
        std::memcpy(room, bytes, fits);
        sink->fill(fits);
        bytes += fits;
        n -= fits;
    }
    return true;
}

// The stage of a conversion whose source the readings are finding meanwhile. ASCII is ASCII
// in every encoding: the text up to its first byte of 0x80 or above is copied while the
// readings judge it; the conversion from the encoding that the readings find so far begins
// there (they have seen the whole chunk that holds the byte), when they find one whose text is
// not in the target already. Without one, the stage is done there.
class Speculation final : public Stage {
  public:
    Speculation(const Conversion& c, Recogniser* recogniser) : c_(c), recogniser_(recogniser) {}

    Fed feed(const std::uint8_t* in, std::size_t n, Sink* sink) override {
        if (guess_) return guess_->feed(in, n, sink);
        RunLines lines;
        std::size_t k = kernels().ascii_runs(in, n, LINES_KEPT, &lines);
        while (k < n && in[k] < 0x80) ++k;
        if (!put_bytes(sink, in, k)) return {k, STATUS_WRITE};
        place_.pass(in, k, kernels().count_lines);
        if (k == n) return {n};
        Recognised so_far = decide(recogniser_->so_far());
        if (so_far.kind != RECOGNISED_ONE || is_in_target(so_far.encoding, c_.to) ||
            is_arithmetic_pair(so_far.encoding, c_.to)) {
            return {k, STATUS_OK, true};
        }
        guessed_ = reading_for(so_far.encoding, c_.to);
        recogniser_->take(guessed_, c_.to == ENCODING_UTF8);
        Conversion from_guess = c_;
        from_guess.from = guessed_;
        from_guess.verification = VERIFY_STRICT;
        guess_.emplace(from_guess);
        guess_->begin_after(place_);
        Fed fed = guess_->feed(in + k, n - k, sink);
        fed.taken += k;
        return fed;
    }
    ConversionStatus finish(Sink* sink) override {
        return guess_ ? guess_->finish(sink) : STATUS_OK;
    }

    // The conversion from the guess, once it has begun.
    const UnicodeStage* conversion() const { return guess_ ? &*guess_ : nullptr; }
    Encoding guessed() const { return guessed_; }

  private:
    Conversion c_;
    Recogniser* recogniser_;
    Place place_;
    Encoding guessed_ = ENCODING_SHIFT_JIS;
    std::optional<UnicodeStage> guess_;
};

// The one reading of a conversion with recognition: STATUS_OK or STATUS_NOT_WELL_FORMED from
// the conversion from `guess`, or a failed read or write; the recognition filled unless a
// read or write failed.
struct Speculated {
    ConversionStatus status = STATUS_OK;
    bool converted = false;  // from `guess`
    Encoding guess = ENCODING_SHIFT_JIS;
    Verdict verdict;
};

Speculated convert_speculatively(const Conversion& c, TextStream* source, TextStream* target,
                                 Recognition* recognition) {
    Speculated result;
    Recogniser recogniser(LINES_KEPT);
    watch_stream(source, &recogniser);
    Sink sink(target, false);
    if (c.to == ENCODING_UTF8 && c.bom && !sink.put(BOM, sizeof BOM)) {
        result.status = STATUS_WRITE;
        return result;
    }
    Pipeline pipeline(source, &sink, LINES_ON_CHARACTERS);
    Speculation speculation(c, &recogniser);
    result.status = pipeline.convert(&speculation);
    const UnicodeStage* conversion = speculation.conversion();
    if (conversion != nullptr) {
        result.guess = speculation.guessed();
        if (result.status == STATUS_OK) {
            recogniser.settle(result.guess, nullptr);
            result.converted = true;
        } else if (result.status == STATUS_NOT_WELL_FORMED) {
            result.verdict = conversion->offence();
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
                std::size_t count = conversion->gathered(&gathered);
                recogniser.see_one(goes_on, gathered, count);
                const std::uint8_t* in;
                std::size_t n = buffered_input(source, &in);
                recogniser.see_one(goes_on, in, n);
            }
        } else {
            return result;
        }
    } else if (result.status != STATUS_OK) {
        return result;
    }
    // The rest of the file for the readings.
    if (pipeline.drain() != STATUS_OK) {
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
        TextStream* source = open_source(source_path, files);
        if (source == nullptr) return STATUS_OPEN_SOURCE;
        TextStream* target = open_target(target_path, files);
        if (target == nullptr) {
            close_stream(source);
            return STATUS_OPEN_TARGET;
        }
        Speculated s = convert_speculatively(c, source, target, recognition);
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
