// The road of every conversion, check and recognition: the source's bytes as its stream reads
// them (the checks watch them there, before anything else), the line rule where the pair has it,
// the pair's reader and writer, and the target. One loop drives it (Pipeline::convert), and
// the bulk paths (the arithmetic pair's kernels, the kernels of the directions through Unicode,
// the loops of the directions without a kernel) are its fast paths, each over as many whole
// characters as the bytes at hand hold; a character that a chunk or the room cuts goes
// through the character rule, its bytes carried to the next chunk. Memory is fixed: the
// streams' buffers and one working area here.
//
// Where the line rule stands (line_place): on the characters, between the reader and the
// writer, for every pair through Unicode (so a CR LF or an end mark inside a character of a
// reading that is not ASCII-compatible is no line end, and a CR LF under the rule that writes
// LF as CR LF is an offence); on the bytes, for the arithmetic pair, whose arithmetic knows no
// characters: read from CR LF on the source's bytes before the arithmetic pairs them, written
// as CR LF on the target's after it (so EUC-JP A1 6B, whose arithmetic gives 81 0A, is written
// 81 0D 0A). The rule on bytes is the streams' own (stream/line_ends.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec.h"
#include "codec/kernels.h"
#include "codec/rules.h"
#include "codec/unicode_rules.h"
#include "stream/text_stream.h"

enum LinePlace : int {
    LINES_NOWHERE,          // line ends and 0x1A as they are
    LINES_ON_SOURCE_BYTES,  // CR LF read as LF, the text ended at its first 0x1A, before reading
    LINES_ON_CHARACTERS,    // the rule of the characters (codec/unicode_rules.h)
    LINES_ON_TARGET_BYTES,  // LF written as CR LF, after writing
};

constexpr LinePlace line_place(const Conversion& c) {
    if (!is_arithmetic_pair(c.from, c.to)) return LINES_ON_CHARACTERS;
    return c.lines == LINES_TO_UNIX      ? LINES_ON_SOURCE_BYTES
           : c.lines == LINES_TO_WINDOWS ? LINES_ON_TARGET_BYTES
                                         : LINES_NOWHERE;
}

// The pipeline's working area: the source's bytes with their line ends read, or the target's
// before their line ends are written, a piece at a time.
inline constexpr std::size_t PIPELINE_AREA = 32u << 10;

// Where a stage writes: the target stream, straight or through the working area with its LFs
// written as CR LF on the way (the line rule on the target's bytes); or nowhere, for a
// judging, whose bytes are written over in the working area.
class Sink {
  public:
    // `target` nullptr: nowhere.
    Sink(TextStream* target, bool lf_as_cr_lf);
    bool judging() const { return target_ == nullptr; }
    // The room at hand to write into, its front at *out; 0 only after a failed write.
    std::size_t room(std::uint8_t** out);
    void fill(std::size_t n);
    // A few bytes, across the end of the room: false when a write failed.
    bool put(const std::uint8_t* bytes, std::size_t n);
    // What the working area still holds, written: false when a write failed.
    bool finish();

  private:
    bool drain();

    TextStream* target_;
    bool through_area_;
    std::size_t used_ = 0;  // of the area
    bool failed_ = false;
    std::uint8_t area_[PIPELINE_AREA];
};

// What a stage did with the bytes it was given.
struct Fed {
    std::size_t taken;                    // of the bytes given (all of them but after a stop)
    ConversionStatus status = STATUS_OK;  // a failed write, or an offence: the stage stops
    bool done = false;  // the stage wants nothing more and has written its end (an end mark)
};

// The characters of one conversion: shown the (line-ruled) bytes of the source in order, a
// chunk at a time, it writes what they come to into the sink and carries a character that a
// chunk cuts to the next.
class Stage {
  public:
    virtual Fed feed(const std::uint8_t* in, std::size_t n, Sink* sink) = 0;
    // The end of the data: STATUS_READ when it ended inside a character of a stage that does
    // not judge, an offence of one that does, or what the writer still holds written.
    virtual ConversionStatus finish(Sink* sink) = 0;

  protected:
    ~Stage() = default;
};

// Says before each chunk whether the conversion goes on: a check of the source whose first
// offence ends it.
class Gate {
  public:
    virtual bool closed() const = 0;

  protected:
    ~Gate() = default;
};

// The drive loop over one source.
class Pipeline {
  public:
    Pipeline(TextStream* source, Sink* sink, LinePlace lines);
    // Feeds `stage` until the source ends, the stage stops or is done, or `gate` closes: OK,
    // STATUS_READ for a failed read (or, from the stage's end, data that ended inside a
    // character: ended_inside()), or the stage's status. What the working area holds is
    // written in every case but a failed write.
    ConversionStatus convert(Stage* stage, const Gate* gate = nullptr);
    bool ended_inside() const { return ended_inside_; }
    // The rest of the source read for those who watch it, up to its end (or to where the text
    // ended at its end mark), or until `gate` closes: OK or STATUS_READ.
    ConversionStatus drain(const Gate* gate = nullptr);

  private:
    ConversionStatus run(Stage* stage, const Gate* gate);
    Fed feed_with_line_ends(Stage* stage, const std::uint8_t* in, std::size_t n);

    TextStream* source_;
    Sink* sink_;
    bool lines_on_source_;
    bool pending_cr_ = false;  // the last chunk ended with a CR, which the next byte decides
    bool at_mark_ = false;     // the text ended at its end mark
    bool probe_ = false;       // the mark ended its chunk: whether data follows is yet unseen
    bool ended_inside_ = false;
    std::uint8_t area_[PIPELINE_AREA];
};

// The arithmetic pair's characters: the kernel set's block converter over the bytes at hand,
// the character rule for one that a chunk or the room cuts.
class ArithmeticStage final : public Stage {
  public:
    using Rule = Step (*)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          std::size_t room);
    ArithmeticStage(BlockConverter block, Rule rule) : block_(block), rule_(rule) {}
    Fed feed(const std::uint8_t* in, std::size_t n, Sink* sink) override;
    ConversionStatus finish(Sink*) override { return carried_ != 0 ? STATUS_READ : STATUS_OK; }

  private:
    BlockConverter block_;
    Rule rule_;
    std::uint8_t carry_[MAX_CHARACTER_BYTES] = {};
    std::size_t carried_ = 0;
};

// Where a conversion stands in the source, in the file's own bytes: the offset of the next
// byte, and the line that it is on.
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

// A pair through Unicode: the kernel of the direction or its loop over the bytes at hand, and
// the rule of any direction, with the reader's and the writer's states, for a character that
// a chunk or the room cuts (its bytes gathered one by one from the next). Always judged: it
// stops at the first offence, which offence() describes.
class UnicodeStage final : public Stage {
  public:
    explicit UnicodeStage(const Conversion& c);
    Fed feed(const std::uint8_t* in, std::size_t n, Sink* sink) override;
    ConversionStatus finish(Sink* sink) override;
    const Verdict& offence() const { return offence_; }

    // For a conversion that begins after the file's first bytes, which its caller wrote (its
    // byte order mark too, if any): where it begins.
    void begin_after(const Place& place) {
        place_ = place;
        begun_ = true;
    }
    // After an offence: the bytes from the offending character on that it gathered, which lie
    // before the rest of the chunk.
    std::size_t gathered(const std::uint8_t** bytes) const {
        *bytes = gathered_;
        return gathered_count_;
    }

  private:
    std::size_t bulk(const std::uint8_t* in, std::size_t n, Sink* sink);
    // Takes the characters from the gathered bytes while the rule has them whole.
    ConversionStatus take_gathered(bool at_end, Sink* sink);
    ConversionStatus begin(Sink* sink);
    void offend(const unicode::RuleStep& step, const std::uint8_t* bytes);
    void pass(const std::uint8_t* bytes, std::size_t n, const unicode::RuleStep& step) {
        if (ascii_source_) {
            place_.pass(bytes, n, count_lines_);
        } else {
            place_.pass_step(n, step.line_ends);
        }
    }

    Conversion c_;
    TableConverter block_;
    unicode::StatefulRunner runner_;  // when there is no kernel
    LineCounter count_lines_;
    Place place_;
    bool ascii_source_ = true;  // its bytes 0x0A are its line ends
    unicode::CodecState read_state_;
    unicode::CodecState write_state_;
    std::uint8_t gathered_[2 * unicode::MAX_BYTES] = {};
    std::size_t gathered_count_ = 0;
    bool begun_ = false;     // by the caller: the byte order marks are behind
    bool started_ = false;   // begin() is behind
    bool skipping_ = false;  // the first bytes of UTF-8 may be its byte order mark
    bool ended_ = false;     // at the end mark
    Verdict offence_;
};
