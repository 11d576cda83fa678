#include "platform/posix/terminal_keys.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

namespace {

enum DecoderState : int {
    STATE_GROUND = 0,
    STATE_ESCAPE = 1,          // after ESC
    STATE_CSI = 2,             // after ESC [
    STATE_SS3 = 3,             // after ESC O
    STATE_LINUX_FUNCTION = 4,  // after ESC [ [, the Linux console's F1 to F5
};

constexpr std::uint16_t SCAN_ESC = 1;
constexpr std::uint16_t SCAN_2 = 3;
constexpr std::uint16_t SCAN_TAB = 15;
constexpr std::uint16_t SCAN_ENTER = 28;
constexpr std::uint16_t SCAN_F1 = 59;
constexpr std::uint16_t SCAN_F6 = 64;
constexpr std::uint16_t SCAN_F11 = 87;
constexpr std::uint16_t SCAN_F12 = 88;
constexpr std::uint16_t SCAN_HOME = 71;
constexpr std::uint16_t SCAN_UP = 72;
constexpr std::uint16_t SCAN_PAGE_UP = 73;
constexpr std::uint16_t SCAN_LEFT = 75;
constexpr std::uint16_t SCAN_CENTER = 76;
constexpr std::uint16_t SCAN_RIGHT = 77;
constexpr std::uint16_t SCAN_END = 79;
constexpr std::uint16_t SCAN_DOWN = 80;
constexpr std::uint16_t SCAN_PAGE_DOWN = 81;
constexpr std::uint16_t SCAN_INSERT = 82;
constexpr std::uint16_t SCAN_DELETE = 83;

// The key of a US keyboard that types a byte, and the modifiers held for it; scan code 0
// for a byte that no single key types.
struct ByteKey {
    std::uint8_t scan_code;
    std::uint8_t modifiers;
};

constexpr std::array<ByteKey, 128> make_byte_keys() {
    std::array<ByteKey, 128> keys{};
    constexpr std::uint8_t shift = SHIFT_PRESSED;
    constexpr std::uint8_t ctrl = LEFT_CTRL_PRESSED;
    struct Row {
        const char* keys;  // the plain and the shifted character of each key, in pairs
        std::uint8_t first_scan_code;
    };
    const Row symbol_rows[] = {{"1!2@3#4$5%6^7&8*9(0)-_=+", 2},
                               {"[{]}", 26},
                               {";:'\"`~", 39},
                               {"\\|", 43},
                               {",<.>/?", 51}};
    for (const Row& row : symbol_rows) {
        std::uint8_t scan_code = row.first_scan_code;
        for (const char* p = row.keys; p[0] != '\0'; p += 2, ++scan_code) {
            keys[static_cast<unsigned char>(p[0])] = {scan_code, 0};
            keys[static_cast<unsigned char>(p[1])] = {scan_code, shift};
        }
    }
    const Row letter_rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
    for (const Row& row : letter_rows) {
        std::uint8_t scan_code = row.first_scan_code;
        for (const char* p = row.keys; *p != '\0'; ++p, ++scan_code) {
            keys[static_cast<unsigned char>(*p)] = {scan_code, 0};
            keys[static_cast<unsigned char>(*p - 'a' + 'A')] = {scan_code, shift};
            keys[static_cast<unsigned char>(*p - 'a' + 1)] = {scan_code, ctrl};
        }
    }
    // Control bytes that terminals send for keys of their own rather than Ctrl and a letter.
    keys[0x00] = {SCAN_2, ctrl};
    keys[0x08] = {14, 0};  // Backspace
    keys[0x09] = {SCAN_TAB, 0};
    keys[0x0a] = {SCAN_ENTER, ctrl};
    keys[0x0d] = {SCAN_ENTER, 0};
    keys[0x1b] = {SCAN_ESC, 0};
    keys[0x1c] = {43, ctrl};
    keys[0x1d] = {27, ctrl};
    keys[0x1e] = {7, ctrl | shift};
    keys[0x1f] = {12, ctrl | shift};
    keys[' '] = {57, 0};
    keys[0x7f] = {14, 0};  // Backspace
    return keys;
}

constexpr std::array<ByteKey, 128> BYTE_KEYS = make_byte_keys();

InputEvent key_event(std::uint16_t scan_code, std::uint32_t control_state,
                     unsigned char character) {
    InputEvent event;
    event.event_type = KEY_EVENT_TYPE;
    event.key_down = true;
    event.character = character;
    event.scan_code = scan_code;
    event.control_state = control_state;
    return event;
}

// The xterm modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4 and Meta 8, which counts as Alt.
std::uint32_t modifiers_of(int parameter) {
    if (parameter < 2) return 0;
    int bits = (parameter - 1) & 15;
    std::uint32_t state = 0;
    if (bits & 1) state |= SHIFT_PRESSED;
    if (bits & (2 | 8)) state |= LEFT_ALT_PRESSED;
    if (bits & 4) state |= LEFT_CTRL_PRESSED;
    return state;
}

void reset(TerminalKeyDecoder* decoder) {
    *decoder = TerminalKeyDecoder{};
}

// The key that a sequence's final byte names.
struct SequenceKey {
    unsigned char final;
    std::uint16_t scan_code;
    bool enhanced;
    unsigned char character;
};

// "CSI 1 ; m X" and "SS3 X": the cursor keys, Home, End, the keypad's centre and F1 to F4.
constexpr SequenceKey LETTER_KEYS[] = {
    {'A', SCAN_UP, true, 0},      {'B', SCAN_DOWN, true, 0},    {'C', SCAN_RIGHT, true, 0},
    {'D', SCAN_LEFT, true, 0},    {'H', SCAN_HOME, true, 0},    {'F', SCAN_END, true, 0},
    {'E', SCAN_CENTER, false, 0}, {'P', SCAN_F1, false, 0},     {'Q', SCAN_F1 + 1, false, 0},
    {'R', SCAN_F1 + 2, false, 0}, {'S', SCAN_F1 + 3, false, 0},
};

// SS3 only: the keypad in application mode, should a program before us have left it so.
constexpr SequenceKey KEYPAD_KEYS[] = {
    {'M', SCAN_ENTER, true, '\r'}, {'j', 55, false, '*'}, {'k', 78, false, '+'},
    {'m', 74, false, '-'},         {'n', 83, false, '.'}, {'o', 53, true, '/'},
    {'p', 82, false, '0'},         {'q', 79, false, '1'}, {'r', 80, false, '2'},
    {'s', 81, false, '3'},         {'t', 75, false, '4'}, {'u', 76, false, '5'},
    {'v', 77, false, '6'},         {'w', 71, false, '7'}, {'x', 72, false, '8'},
    {'y', 73, false, '9'},
};

template <std::size_t N>
bool find_key(const SequenceKey (&keys)[N], unsigned char final, SequenceKey* key) {
    for (const SequenceKey& candidate : keys) {
        if (candidate.final == final) {
            *key = candidate;
            return true;
        }
    }
    return false;
}

bool key_of_letter(unsigned char final, bool ss3, SequenceKey* key) {
    if (find_key(LETTER_KEYS, final, key)) return true;
    if (ss3) return find_key(KEYPAD_KEYS, final, key);
    if (final != 'Z') return false;
    *key = {final, SCAN_TAB, false, '\t'};  // back tab: Shift is added by the caller
    return true;
}

bool key_of_number(int number, SequenceKey* key) {
    static constexpr std::uint16_t EDITING[9] = {
        0,         SCAN_HOME, SCAN_INSERT, SCAN_DELETE, SCAN_END, SCAN_PAGE_UP, SCAN_PAGE_DOWN,
        SCAN_HOME, SCAN_END};
    if (number >= 1 && number <= 8) {
        *key = {'~', EDITING[number], true, 0};
    } else if (number >= 11 && number <= 15) {
        *key = {'~', static_cast<std::uint16_t>(SCAN_F1 + number - 11), false, 0};
    } else if (number >= 17 && number <= 21) {
        *key = {'~', static_cast<std::uint16_t>(SCAN_F6 + number - 17), false, 0};
    } else if (number == 23 || number == 24) {
        *key = {'~', number == 23 ? SCAN_F11 : SCAN_F12, false, 0};
    } else {
        return false;
    }
    return true;
}

// The event of a whole CSI or SS3 sequence, or 0 events for one that names no key.
int end_sequence(TerminalKeyDecoder* decoder, unsigned char final, InputEvent* events) {
    bool ss3 = decoder->state == STATE_SS3;
    int count = decoder->parameter_count;
    const int* p = decoder->parameters;
    SequenceKey key;
    bool known = false;
    int modifier = 1;
    if (!decoder->unknown && count <= 2) {
        if (final == '~' && !ss3) {
            known = count >= 1 && key_of_number(p[0], &key);
            if (count == 2) modifier = p[1];
        } else {
            known = key_of_letter(final, ss3, &key);
            // "CSI 1 ; m X", and the older "SS3 m X".
            if (count == 2) modifier = p[1];
            if (count == 1 && ss3) modifier = p[0];
            if (count == 1 && !ss3 && p[0] > 1) known = false;
        }
    }
    std::uint32_t state = modifiers_of(modifier);
    if (final == 'Z' && !ss3) state |= SHIFT_PRESSED;
    if (decoder->alt_prefix) state |= LEFT_ALT_PRESSED;
    reset(decoder);
    if (!known) return 0;
    if (key.enhanced) state |= ENHANCED_KEY;
    events[0] = key_event(key.scan_code, state, key.character);
    return 1;
}

// A byte outside any sequence: the key that types it, with its character.
int plain_byte(TerminalKeyDecoder* decoder, unsigned char byte, InputEvent* events) {
    if (byte == 0x1b) {
        decoder->state = STATE_ESCAPE;
        return 0;
    }
    ByteKey key = byte < BYTE_KEYS.size() ? BYTE_KEYS[byte] : ByteKey{0, 0};
    events[0] = key_event(key.scan_code, key.modifiers, byte);
    return 1;
}

InputEvent esc_event(bool alt) {
    return alt ? key_event(SCAN_ESC, LEFT_ALT_PRESSED, 0) : key_event(SCAN_ESC, 0, 0x1b);
}

int after_escape(TerminalKeyDecoder* decoder, unsigned char byte, InputEvent* events) {
    if (byte == '[' || byte == 'O') {
        decoder->state = byte == '[' ? STATE_CSI : STATE_SS3;
        return 0;
    }
    if (byte == 0x1b && !decoder->alt_prefix) {
        decoder->alt_prefix = true;
        return 0;
    }
    if (decoder->alt_prefix) {
        // ESC ESC and no sequence: Alt with Esc, then the byte afresh.
        events[0] = esc_event(true);
        reset(decoder);
        return 1 + plain_byte(decoder, byte, events + 1);
    }
    ByteKey key = byte < BYTE_KEYS.size() ? BYTE_KEYS[byte] : ByteKey{0, 0};
    reset(decoder);
    if (key.scan_code == 0) {
        // No key types this byte with Alt held: the ESC was the Esc key on its own.
        events[0] = esc_event(false);
        return 1 + plain_byte(decoder, byte, events + 1);
    }
    events[0] = key_event(key.scan_code, key.modifiers | LEFT_ALT_PRESSED, 0);
    return 1;
}

int inside_sequence(TerminalKeyDecoder* decoder, unsigned char byte, InputEvent* events) {
    bool first = decoder->parameter_count == 0 && !decoder->unknown;
    if (byte >= '0' && byte <= '9') {
        if (decoder->parameter_count == 0) decoder->parameter_count = 1;
        int index = decoder->parameter_count - 1;
        if (index < 2) {
            int& value = decoder->parameters[index];
            value = value >= 1000 ? value : value * 10 + (byte - '0');
        }
        return 0;
    }
    if (byte == ';') {
        if (decoder->parameter_count == 0) decoder->parameter_count = 1;
        if (decoder->parameter_count < 3) ++decoder->parameter_count;
        if (decoder->parameter_count > 2) decoder->unknown = true;
        return 0;
    }
    if (byte >= 0x20 && byte <= 0x3f) {
        decoder->unknown = true;  // private parameters and intermediates: no key of ours
        return 0;
    }
    if (byte >= 0x40 && byte <= 0x7e) {
        if (byte == '[' && first && decoder->state == STATE_CSI) {
            decoder->state = STATE_LINUX_FUNCTION;
            return 0;
        }
        return end_sequence(decoder, byte, events);
    }
    // A control byte or a byte above 0x7E cannot be inside a sequence: the sequence is
    // dropped and the byte taken afresh.
    reset(decoder);
    return plain_byte(decoder, byte, events);
}

}  // namespace

int decode_key_byte(TerminalKeyDecoder* decoder, unsigned char byte,
                    InputEvent events[MAX_DECODED_EVENTS]) {
    switch (decoder->state) {
        case STATE_ESCAPE:
            return after_escape(decoder, byte, events);
        case STATE_CSI:
        case STATE_SS3:
            return inside_sequence(decoder, byte, events);
        case STATE_LINUX_FUNCTION: {
            bool alt = decoder->alt_prefix;
            reset(decoder);
            if (byte >= 'A' && byte <= 'E') {
                events[0] = key_event(static_cast<std::uint16_t>(SCAN_F1 + byte - 'A'),
                                      alt ? LEFT_ALT_PRESSED : 0, 0);
                return 1;
            }
            return byte >= 0x20 && byte <= 0x7e ? 0 : plain_byte(decoder, byte, events);
        }
        default:
            return plain_byte(decoder, byte, events);
    }
}

bool key_sequence_pending(const TerminalKeyDecoder& decoder) {
    return decoder.state != STATE_GROUND;
}

int finish_key_sequence(TerminalKeyDecoder* decoder, InputEvent events[MAX_DECODED_EVENTS]) {
    int state = decoder->state;
    bool alt = decoder->alt_prefix;
    bool bare = decoder->parameter_count == 0 && !decoder->unknown;
    reset(decoder);
    switch (state) {
        case STATE_ESCAPE:
            events[0] = esc_event(alt);
            return 1;
        case STATE_CSI:
            if (!bare) return 0;
            events[0] = key_event(BYTE_KEYS['['].scan_code, LEFT_ALT_PRESSED, 0);
            return 1;
        case STATE_SS3:
            if (!bare) return 0;
            events[0] =
                key_event(BYTE_KEYS['O'].scan_code, BYTE_KEYS['O'].modifiers | LEFT_ALT_PRESSED, 0);
            return 1;
        default:
            return 0;
    }
}

}  // namespace platform
