// Turns the bytes a terminal sends for key presses into the key events the Windows console
// would report for the same keys, so that both platforms look keys up in the same tables.
// Pure: bytes in, events out; the reader does the I/O and the short wait after an ESC.
#pragma once

#include "platform/console_input.h"

namespace platform {

// The most events one byte or the end of a sequence can complete: a lone ESC and the byte
// after it that begins no sequence.
inline constexpr int MAX_DECODED_EVENTS = 2;

// Where the decoder stands inside a sequence; it lives as long as the reader, so that a
// sequence split over several reads still decodes.
struct TerminalKeyDecoder {
    int state = 0;
    bool alt_prefix = false;  // ESC ESC: the sequence that follows is the key with Alt
    bool unknown = false;     // the sequence holds bytes that no key of ours sends
    int parameter_count = 0;
    int parameters[2] = {0, 0};
};

// Takes the next byte; gives how many events it completed, stored at `events`.
int decode_key_byte(TerminalKeyDecoder* decoder, unsigned char byte,
                    InputEvent events[MAX_DECODED_EVENTS]);

// True while a sequence has begun and not ended: the reader waits only briefly for more.
bool key_sequence_pending(const TerminalKeyDecoder& decoder);

// Ends the sequence under way because nothing followed it in time: a lone ESC is the Esc
// key, ESC and a sequence's first byte that key with Alt, anything longer is dropped.
int finish_key_sequence(TerminalKeyDecoder* decoder, InputEvent events[MAX_DECODED_EVENTS]);

}  // namespace platform
