// The console's own input device, read one input event at a time with no line input, no echo
// and Ctrl-C as a key, even when the standard input is redirected.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t RIGHT_ALT_PRESSED = 0x0001;
inline constexpr std::uint32_t LEFT_ALT_PRESSED = 0x0002;
inline constexpr std::uint32_t RIGHT_CTRL_PRESSED = 0x0004;
inline constexpr std::uint32_t LEFT_CTRL_PRESSED = 0x0008;
inline constexpr std::uint32_t SHIFT_PRESSED = 0x0010;
inline constexpr std::uint32_t ENHANCED_KEY = 0x0100;

inline constexpr int KEY_EVENT_TYPE = 1;

// One input event, as the Windows console reports it.
struct InputEvent {
    int event_type = 0;  // KEY_EVENT_TYPE for a key; anything else is passed over
    bool key_down = false;
    unsigned char character = 0;  // 0 for a key without a character
    std::uint16_t scan_code = 0;
    std::uint32_t control_state = 0;
};

using ConsoleHandle = std::intptr_t;
inline constexpr ConsoleHandle INVALID_CONSOLE = -1;

// The mode of the console input, saved before a read and put back after it.
struct ConsoleMode {
    alignas(8) unsigned char storage[128];
};

ConsoleHandle open_console_input();
int get_console_mode(ConsoleHandle console, ConsoleMode* mode);
// Mode 0: every key press delivered at once, nothing echoed, Ctrl-C an ordinary key; the
// break key still interrupts.
int set_console_mode_raw(ConsoleHandle console);
int set_console_mode(ConsoleHandle console, const ConsoleMode& mode);
// What read_console_event gives when the console itself has gone (the terminal hung up); the
// platform's own event for a closed console has been raised by then.
inline constexpr int CONSOLE_CLOSED = -2;

// Waits for the next input event: 0, CONSOLE_CLOSED, or -1 when none could be read.
int read_console_event(ConsoleHandle console, InputEvent* event);

}  // namespace platform
