#include "codec/pipeline.h"

#include <algorithm>
#include <cstring>

#include "stream/line_ends.h"

namespace {

constexpr std::uint8_t CR_BYTE[1] = {line_ends::CR};
constexpr std::uint8_t BOM[3] = {0xEF, 0xBB, 0xBF};

}  // namespace

// ---- Sink ----

Sink::Sink(TextStream* target, bool lf_as_cr_lf)
    : target_(target), through_area_(target != nullptr && lf_as_cr_lf) {}

std::size_t Sink::room(std::uint8_t** out) {
    if (target_ == nullptr) {
        *out = area_;
        return sizeof area_;
    }
    if (through_area_) {
        // Room for the commonest character and its line end, or the area goes out first.
        if (sizeof area_ - used_ < 64 && !drain()) return 0;
        *out = area_ + used_;
        return sizeof area_ - used_;
    }
    if (failed_) return 0;
    std::size_t room = output_room(target_, out);
    if (room != 0) return room;
    if (make_room(target_) != 0) {
        failed_ = true;
        return 0;
    }
    return output_room(target_, out);
}

void Sink::fill(std::size_t n) {
    if (target_ == nullptr) return;
    if (through_area_) {
        used_ += n;
    } else {
        fill_output(target_, n);
    }
}

bool Sink::put(const std::uint8_t* bytes, std::size_t n) {
    if (target_ == nullptr) return true;
    if (through_area_) {
        if (sizeof area_ - used_ < n && !drain()) return false;
        std::memcpy(area_ + used_, bytes, n);
        used_ += n;
        return true;
    }
    if (failed_) return false;
    for (std::size_t k = 0; k < n; ++k) {
        if (write_byte(target_, bytes[k]) != 0) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

// The area's bytes into the target's room with each LF as CR LF, the target handed over where
// it is full.
bool Sink::drain() {
    std::size_t i = 0;
    while (!failed_ && i < used_) {
        std::uint8_t* room;
        std::size_t fits = output_room(target_, &room);
        if (fits == 0) {
            failed_ = make_room(target_) != 0;
            continue;
        }
        line_ends::Moved moved = line_ends::expand_lf(area_ + i, used_ - i, room, fits);
        fill_output(target_, moved.written);
        i += moved.taken;
        if (moved.taken == 0) {  // an LF, with room for one byte of its two
            failed_ =
                write_byte(target_, line_ends::CR) != 0 || write_byte(target_, line_ends::LF) != 0;
            ++i;
        }
    }
    used_ = 0;
    return !failed_;
}

bool Sink::finish() {
    if (!through_area_ || used_ == 0) return !failed_;
    return drain();
}

// ---- The drive loop ----

Pipeline::Pipeline(TextStream* source, Sink* sink, LinePlace lines)
    : source_(source), sink_(sink), lines_on_source_(lines == LINES_ON_SOURCE_BYTES) {}

// The source's bytes with their line ends read before the stage sees them: the runs without a
// CR as they lie in the chunk, and from a CR on, a piece of the area at a time with each CR LF
// as LF; nothing from the first 0x1A on. A CR that ends the chunk waits for the next chunk's
// first byte (or the end). The stages that stand behind the rule stop only at a failed write,
// where the place in the chunk no longer matters.
Fed Pipeline::feed_with_line_ends(Stage* stage, const std::uint8_t* in, std::size_t n) {
    auto give = [&](const std::uint8_t* bytes, std::size_t count) {
        return count == 0 ? STATUS_OK : stage->feed(bytes, count, sink_).status;
    };
    std::size_t i = 0;
    if (pending_cr_) {
        pending_cr_ = false;
        // CR LF: the CR goes, and the LF comes with the rest; any other byte keeps the CR.
        if (in[0] != line_ends::LF && give(CR_BYTE, 1) != STATUS_OK) return {n, STATUS_WRITE};
    }
    std::size_t limit = line_ends::find_mark(in, n);
    while (i < limit) {
        std::size_t cr = i + line_ends::find_cr(in + i, limit - i);
        if (give(in + i, cr - i) != STATUS_OK) return {n, STATUS_WRITE};
        i = cr;
        if (i == limit) break;
        std::size_t piece = std::min(limit - i, sizeof area_);
        line_ends::Moved folded = line_ends::fold_cr_lf(in + i, piece, area_);
        if (give(area_, folded.written) != STATUS_OK) return {n, STATUS_WRITE};
        i += folded.taken;
        if (folded.taken == piece || i + 1 < limit) continue;
        // A CR as the last byte before the mark stays a CR; as the chunk's last, it waits.
        if (limit < n) {
            if (give(CR_BYTE, 1) != STATUS_OK) return {n, STATUS_WRITE};
        } else {
            pending_cr_ = true;
        }
        i = limit;
    }
    if (limit < n) {
        at_mark_ = true;
        probe_ = limit + 1 == n;
    }
    return {n};
}

ConversionStatus Pipeline::run(Stage* stage, const Gate* gate) {
    for (;;) {
        if (gate != nullptr && gate->closed()) return STATUS_OK;
        if (at_mark_) {
            // Those who watch the source are shown whether data follows a mark that ended its
            // chunk; the source is read no further.
            if (probe_ && source_->observer != nullptr) {
                probe_ = false;
                if (fill_input(source_) == READ_ERROR) return STATUS_READ;
                const std::uint8_t* rest;
                take_input(source_, buffered_input(source_, &rest));
            }
            break;
        }
        const std::uint8_t* in;
        std::size_t n = buffered_input(source_, &in);
        if (n == 0) {
            int got = fill_input(source_);
            if (got == READ_END) break;
            if (got < 0) return STATUS_READ;
            continue;
        }
        if (stage == nullptr) {
            // Read for those who watch it; with the line rule on the source's bytes, as far
            // as the text goes.
            std::size_t mark = lines_on_source_ ? line_ends::find_mark(in, n) : n;
            if (mark < n) {
                at_mark_ = true;
                probe_ = mark + 1 == n;
            }
            take_input(source_, n);
            continue;
        }
        Fed fed = lines_on_source_ ? feed_with_line_ends(stage, in, n) : stage->feed(in, n, sink_);
        take_input(source_, fed.taken);
        if (fed.status != STATUS_OK) return fed.status;
        if (fed.done) return STATUS_OK;
    }
    if (stage == nullptr) return STATUS_OK;
    if (pending_cr_) {
        pending_cr_ = false;
        Fed fed = stage->feed(CR_BYTE, 1, sink_);
        if (fed.status != STATUS_OK) return fed.status;
    }
    ConversionStatus status = stage->finish(sink_);
    if (status == STATUS_READ) ended_inside_ = true;
    return status;
}

ConversionStatus Pipeline::convert(Stage* stage, const Gate* gate) {
    ConversionStatus status = run(stage, gate);
    if (status != STATUS_WRITE && !sink_->finish() && status == STATUS_OK) status = STATUS_WRITE;
    return status;
}

ConversionStatus Pipeline::drain(const Gate* gate) {
    // What a stage stopped before is behind: only whole chunks are read from here on.
    const std::uint8_t* rest;
    take_input(source_, buffered_input(source_, &rest));
    return run(nullptr, gate);
}

// ---- The arithmetic pair ----

Fed ArithmeticStage::feed(const std::uint8_t* in, std::size_t n, Sink* sink) {
    std::size_t i = 0;
    // The character that the last bytes began, finished with these.
    while (carried_ != 0) {
        if (i == n) return {n};
        carry_[carried_++] = in[i++];
        std::uint8_t out[MAX_CHARACTER_BYTES];
        Step step = rule_(carry_, carried_, out, sizeof out);
        if (step.result == STEP_NEEDS_INPUT && carried_ < sizeof carry_) continue;
        if (step.result != STEP_DONE) return {n, STATUS_READ};  // never: a character fits
        if (!sink->put(out, step.written)) return {n, STATUS_WRITE};
        i -= carried_ - step.taken;  // bytes beyond the character go back to the input
        carried_ = 0;
    }
    for (;;) {
        std::uint8_t* out;
        std::size_t room = sink->room(&out);
        BlockResult done = block_(in + i, n - i, out, room);
        sink->fill(done.written);
        i += done.taken;
        if (i == n) return {n};
        std::uint8_t bytes[MAX_CHARACTER_BYTES];
        Step step = rule_(in + i, n - i, bytes, sizeof bytes);
        if (step.result == STEP_NEEDS_INPUT) {
            carried_ = n - i;
            std::memcpy(carry_, in + i, carried_);
            return {n};
        }
        if (step.result != STEP_DONE || !sink->put(bytes, step.written)) return {n, STATUS_WRITE};
        i += step.taken;
    }
}

// ---- The pairs through Unicode ----

UnicodeStage::UnicodeStage(const Conversion& c)
    : c_(c),
      block_(kernels().table[c.from][c.to]),
      runner_(unicode::stateful_runner(c.from, c.to)),
      count_lines_(kernels().count_lines),
      ascii_source_(ENCODINGS[c.from].ascii_compatible) {}

void UnicodeStage::offend(const unicode::RuleStep& step, const std::uint8_t* bytes) {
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

// Every whole character at the front of in[0..n) that the kernel of the direction, or its
// loop, converts into the room at hand: how many bytes it took.
std::size_t UnicodeStage::bulk(const std::uint8_t* in, std::size_t n, Sink* sink) {
    std::uint8_t* out;
    if (block_ == nullptr) {
        // No kernel: the loop of the direction, and the line rule's characters one at a time
        // through the rule of any direction, while each lies whole in the bytes at hand.
        std::size_t room = sink->room(&out);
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
            if (sink->judging() && room - o < unicode::MAX_WRITTEN * 3) o = 0;
            if (i == n || room - o < unicode::MAX_WRITTEN * 3) break;
            unicode::RuleStep step =
                unicode::stateful_character(c_.from, c_.to, in + i, n - i, out + o, room - o, false,
                                            c_.lines, &read_state_, &write_state_);
            if (step.result != unicode::RULE_DONE) break;
            pass(in + i, step.taken, step);
            i += step.taken;
            o += step.written;
            if (sink->judging() && room - o < unicode::MAX_WRITTEN * 3) o = 0;
        }
        sink->fill(o);
        return i;
    }
    std::size_t i = 0;
    while (i < n) {
        std::size_t room = sink->room(&out);
        BlockResult done = block_(in + i, n - i, out, room, c_.lines);
        place_.pass(in + i, done.taken, count_lines_);
        sink->fill(done.written);
        i += done.taken;
        if (done.taken == 0) break;
    }
    return i;
}

ConversionStatus UnicodeStage::take_gathered(bool at_end, Sink* sink) {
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
        if (!sink->put(out, step.written)) return STATUS_WRITE;
        pass(gathered_, step.taken, step);
        gathered_count_ -= step.taken;
        std::memmove(gathered_, gathered_ + step.taken, gathered_count_);
    }
    return STATUS_OK;
}

// Before the first byte: the writer's byte order mark when one is asked for (EF BB BF in
// UTF-8), and UTF-8's own, if it has one, is no character of the text.
ConversionStatus UnicodeStage::begin(Sink* sink) {
    started_ = true;
    if (!begun_ && c_.bom) {
        std::uint8_t mark[unicode::MAX_WRITTEN];
        int put = unicode::write_any(c_.to, 0xFEFF, mark, write_state_);
        if (put < 0) put = 0;
        if (!sink->put(mark, static_cast<std::size_t>(put))) return STATUS_WRITE;
    }
    skipping_ = c_.from == ENCODING_UTF8 && place_.offset == 0;
    return STATUS_OK;
}

Fed UnicodeStage::feed(const std::uint8_t* in, std::size_t n, Sink* sink) {
    std::size_t i = 0;
    if (!started_ && begin(sink) != STATUS_OK) return {0, STATUS_WRITE};
    if (skipping_) {
        while (i < n && gathered_count_ < sizeof BOM &&
               std::memcmp(gathered_, BOM, gathered_count_) == 0) {
            gathered_[gathered_count_++] = in[i++];
        }
        bool so_far = std::memcmp(gathered_, BOM, gathered_count_) == 0;
        if (so_far && gathered_count_ < sizeof BOM) return {n};
        skipping_ = false;
        if (so_far) {
            place_.offset = sizeof BOM;
            gathered_count_ = 0;
        }
    }
    // The bulk path while nothing is gathered; else the gathered character, a byte at a time.
    for (;;) {
        ConversionStatus status = take_gathered(false, sink);
        if (status != STATUS_OK) return {i, status};
        if (ended_) return {i, STATUS_OK, true};  // the end mark: the rule had the writer finish
        if (i == n) return {n};
        if (gathered_count_ == 0) {
            i += bulk(in + i, n - i, sink);
            if (i == n) return {n};
        }
        gathered_[gathered_count_++] = in[i++];
    }
}

ConversionStatus UnicodeStage::finish(Sink* sink) {
    if (!started_ && begin(sink) != STATUS_OK) return STATUS_WRITE;
    ConversionStatus status = take_gathered(true, sink);
    if (status != STATUS_OK) return status;
    // What the writer still holds, at the end of the text.
    std::uint8_t out[unicode::MAX_WRITTEN];
    int put = unicode::finish_writing(c_.to, out, sizeof out, &write_state_);
    if (put < 0) {
        offend(unicode::rule_offence(NO_FORM_IN_TARGET, 0), gathered_);
        return STATUS_NOT_WELL_FORMED;
    }
    return sink->put(out, static_cast<std::size_t>(put)) ? STATUS_OK : STATUS_WRITE;
}
