/*
 * Picks an encoding's reader or writer at run time, through switches whose cases come from
 * encodings.def, and builds on them the rule that converts one character between any two
 * encodings. stateful_character reads, applies the line rule and writes into a buffer of its own;
 * only when all of that has succeeded does it touch the output and the caller's two states. A wait
 * or an offence therefore leaves them as they were, and the same bytes can be offered again.
 * finish_writing flushes the writer when the text ends without RULE_END, which has flushed it
 * already. any_character keeps no state from one character to the next.
 */
#include "codec/unicode_rules.h"

namespace unicode {

// The state is new on each call, so the bytes are read as if the text began with them.
Reading read_any(Encoding e, const std::uint8_t* in, std::size_t n) {
    CodecState none;
    return read_any(e, in, n, none);
}

Reading read_any(Encoding e, const std::uint8_t* in, std::size_t n, CodecState& state) {
    switch (e) {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...) \
    case ENCODING_##id:                                                                      \
        return call_read(read_##reader, in, n, state);
#include "codec/encodings.def"
#undef ENCODING
    }
    // Reached only when e matches no case, since each case returns.
    return read_wrong(NOT_A_FIRST_BYTE, 1);
}

Written write_any(Encoding e, char32_t c, std::uint8_t* out) {
    CodecState none;
    int w = write_any(e, c, out, none);
    // -1 (no form) becomes 0, the sign that the stateless writers use for it.
    return w < 0 ? 0 : static_cast<Written>(w);
}

int write_any(Encoding e, char32_t c, std::uint8_t* out, CodecState& state) {
    switch (e) {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...) \
    case ENCODING_##id:                                                                      \
        return call_write(write_##writer, c, out, state);
#include "codec/encodings.def"
#undef ENCODING
    }
    return -1;
}

namespace {

RuleStep emitted(std::size_t taken, std::size_t written, std::uint8_t line_ends) {
    RuleStep step = rule_done(taken, written);
    step.line_ends = line_ends;
    return step;
}

}  // namespace

RuleStep stateful_character(Encoding from, Encoding to, const std::uint8_t* in, std::size_t n,
                            std::uint8_t* out, std::size_t room, bool at_end, LineRule lines,
                            CodecState* read_state, CodecState* write_state) {
    // Steps change these copies; an early return simply drops them.
    CodecState rs = *read_state;
    CodecState ws = *write_state;
    char32_t emit[2];
    int count = 0;
    std::size_t taken = 0;
    bool end = false;
    std::uint8_t line_ends = 0;
    // Here a byte below 0x80 is the character itself, so the rule can be decided before anything
    // is read.
    if (ENCODINGS[from].ascii_compatible && is_rule_byte(in[0], lines)) {
        std::uint8_t b = in[0];
        if (b == LF) {  // with line ends to be written as CR LF
            emit[count++] = CR;
            emit[count++] = LF;
            taken = 1;
            line_ends = 1;
        } else if (b == END_MARK) {  // with line ends read from CR LF
            if (n >= 2) return rule_offence(DATA_AFTER_END_MARK, 2);
            // The mark must be the last byte, and more may still come.
            if (!at_end) return rule_wait(RULE_NEEDS_INPUT);
            end = true;
            taken = 1;
        } else {  // a CR, with a rule on it
            if (n < 2 && !at_end) return rule_wait(RULE_NEEDS_INPUT);
            bool before_lf = n >= 2 && in[1] == LF;
            if (before_lf && lines == LINES_TO_WINDOWS) return rule_offence(HAS_CR_LF, 2);
            // Reading CR LF as LF, 0D 0A gives LF, 2 taken and 1 line end; 0D 41 gives CR, 1 taken
            // and none.
            emit[count++] = before_lf ? LF : CR;
            taken = before_lf ? 2 : 1;
            line_ends = before_lf ? 1 : 0;
        }
    } else {
        Reading r = read_any(from, in, n, rs);
        if (r.result == READ_MORE) {
            return at_end ? rule_offence(CUT_OFF_AT_END, n) : rule_wait(RULE_NEEDS_INPUT);
        }
        if (r.result == READ_WRONG) return rule_offence(r.offence, r.length);
        taken = r.length;
        char32_t c = r.character;
        bool ruled = !ENCODINGS[from].ascii_compatible && lines != LINES_KEPT &&
                     (c == CR || (c == END_MARK && lines == LINES_TO_UNIX));
        if (c == NO_CHARACTER) {
            // an escape sequence or a byte order mark: nothing to write
        } else if (ruled) {
            // The line rule on characters: the one after the CR or the end mark decides.
            CodecState peek = rs;
            // Read ahead on a copy of the state: the next character is taken only if it is an LF
            // after a CR.
            Reading next = taken < n ? read_any(from, in + taken, n - taken, peek) : read_more();
            if (c == END_MARK) {
                // An unfinished next character has length 0, so the bytes left are counted
                // instead: a 2-byte mark and 1 stray byte show 3. The sum is capped at MAX_BYTES.
                if (taken < n) {
                    std::size_t shown =
                        taken + (next.result == READ_MORE ? n - taken : next.length);
                    return rule_offence(DATA_AFTER_END_MARK, shown < MAX_BYTES ? shown : MAX_BYTES);
                }
                if (!at_end) return rule_wait(RULE_NEEDS_INPUT);
                end = true;
            } else {
                // At the end, a cut-off character after the CR does not hold the CR back; the next
                // step reports it.
                if (next.result == READ_MORE && !at_end) return rule_wait(RULE_NEEDS_INPUT);
                bool before_lf = next.result == READ_DONE && next.character == LF;
                if (before_lf && lines == LINES_TO_WINDOWS) {
                    return rule_offence(HAS_CR_LF, taken + next.length);
                }
                if (before_lf) {
                    taken += next.length;
                    // The LF is taken too, so the state must be the one after it.
                    rs = peek;
                    line_ends = 1;
                }
                emit[count++] = before_lf ? LF : CR;
            }
        } else if (c == LF) {
            if (lines == LINES_TO_WINDOWS) emit[count++] = CR;
            emit[count++] = LF;
            line_ends = 1;
        } else {
            emit[count++] = c;
            if (r.second != 0) emit[count++] = r.second;
        }
    }
    // Holds two emitted characters and the end of the text, at MAX_WRITTEN bytes each.
    std::uint8_t bytes[3 * MAX_WRITTEN];
    std::size_t w = 0;
    for (int k = 0; k < count; ++k) {
        // The second character is written in the state that the first left; 0 bytes is no failure,
        // as a writer may hold a character back.
        int put = write_any(to, emit[k], bytes + w, ws);
        if (put < 0) return rule_offence(NO_FORM_IN_TARGET, taken, emit[k]);
        w += static_cast<std::size_t>(put);
    }
    if (end) {
        int put = write_any(to, END_OF_TEXT, bytes + w, ws);
        if (put < 0) return rule_offence(NO_FORM_IN_TARGET, taken, 0);
        w += static_cast<std::size_t>(put);
    }
    // Checked before the first byte is stored, so a retry with more room starts clean.
    if (w > room) return rule_wait(RULE_NEEDS_ROOM);
    for (std::size_t k = 0; k < w; ++k) out[k] = bytes[k];
    *read_state = rs;
    *write_state = ws;
    if (end)
        return {RULE_END, static_cast<std::uint8_t>(taken), static_cast<std::uint8_t>(w),
                WELL_FORMED, 0};
    return emitted(taken, w, line_ends);
}

// On -1 neither out nor the state has changed, so the call can be repeated with more room.
int finish_writing(Encoding to, std::uint8_t* out, std::size_t room, CodecState* write_state) {
    CodecState ws = *write_state;
    std::uint8_t bytes[MAX_WRITTEN];
    int put = write_any(to, END_OF_TEXT, bytes, ws);
    if (put < 0 || static_cast<std::size_t>(put) > room) return -1;
    for (int k = 0; k < put; ++k) out[k] = bytes[k];
    *write_state = ws;
    return put;
}

RuleStep any_character(Encoding from, Encoding to, const std::uint8_t* in, std::size_t n,
                       std::uint8_t* out, std::size_t room, bool at_end, LineRule lines) {
    return character_rule(
        in, n, out, room, at_end, lines,
        [from](const std::uint8_t* i, std::size_t k) { return read_any(from, i, k); },
        [to](char32_t c, std::uint8_t* o) { return write_any(to, c, o); });
}

}  // namespace unicode
