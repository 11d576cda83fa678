#include "console/confirm.h"

#include <cstdio>
#include <mutex>

#include "console/catalog.h"
#include "console/interrupt.h"
#include "console/messages.h"

int pending_key = -1;

namespace {

constexpr int KEY_CTRL_C = 3;

enum class InputState { NOT_OPENED, UNAVAILABLE, OPEN };
InputState console_state = InputState::NOT_OPENED;
platform::ConsoleHandle console_input = platform::INVALID_CONSOLE;

// The mode saved by a read under way, for the clean-up that may end the process meanwhile
// from another thread. The lock guards these alone and is never held across a console call:
// the main flow may be stopped in one (job control), and the clean-up must never wait for it.
std::mutex mode_lock;
platform::ConsoleMode saved_mode;
bool mode_saved = false;

void keep_saved_mode(const platform::ConsoleMode* mode) {
    std::lock_guard<std::mutex> hold(mode_lock);
    if (mode != nullptr) saved_mode = *mode;
    mode_saved = mode != nullptr;
}

KeyColumn column_of(std::uint32_t control_state) {
    if (control_state & (platform::RIGHT_ALT_PRESSED | platform::LEFT_ALT_PRESSED)) {
        return COLUMN_ALT;
    }
    if (control_state & (platform::RIGHT_CTRL_PRESSED | platform::LEFT_CTRL_PRESSED)) {
        return COLUMN_CTRL;
    }
    if (control_state & platform::SHIFT_PRESSED) return COLUMN_SHIFT;
    return COLUMN_PLAIN;
}

}  // namespace

bool look_up_key(const platform::InputEvent& event, KeyCodePair* pair) {
    KeyColumn column = column_of(event.control_state);
    if (event.control_state & platform::ENHANCED_KEY) {
        for (const EnhancedKeyRow& row : enhanced_key_table) {
            if (row.scan_code == event.scan_code) {
                *pair = row.pairs[column];
                return true;
            }
        }
        return false;
    }
    if (event.scan_code >= SCAN_CODE_ROWS) return false;
    KeyCodePair entry = scan_code_table[event.scan_code][column];
    if ((entry.lead != 0 && entry.lead != 224) || entry.second == 0) return false;
    *pair = entry;
    return true;
}

bool can_ask() {
    if (console_state == InputState::NOT_OPENED) {
        console_input = platform::open_console_input();
        console_state =
            console_input == platform::INVALID_CONSOLE ? InputState::UNAVAILABLE : InputState::OPEN;
    }
    return console_state == InputState::OPEN;
}

int read_key() {
    if (pending_key != -1) {
        int code = pending_key;
        pending_key = -1;
        return code;
    }
    if (!can_ask()) return -1;
    // Without the mode to put back, or without single key presses, no key is read: a read in
    // line mode would wait for Enter, and a terminal left raw would outlive the command.
    platform::ConsoleMode mode;
    if (platform::get_console_mode(console_input, &mode) != 0) return -1;
    keep_saved_mode(&mode);
    if (platform::set_console_mode_raw(console_input) != 0) {
        platform::set_console_mode(console_input, mode);
        keep_saved_mode(nullptr);
        return -1;
    }
    if (interrupt_begun()) {
        // The clean-up may have put the mode back before it was set: put it back once more.
        platform::set_console_mode(console_input, mode);
        wait_if_interrupted();
    }

    int result = -1;
    int got;
    platform::InputEvent event;
    while ((got = platform::read_console_event(console_input, &event)) == 0) {
        if (event.event_type != platform::KEY_EVENT_TYPE || !event.key_down) continue;
        if (event.character != 0) {
            result = event.character;
            break;
        }
        KeyCodePair pair;
        if (!look_up_key(event, &pair)) continue;
        result = pair.lead;
        pending_key = pair.second;
        break;
    }
    platform::set_console_mode(console_input, mode);
    keep_saved_mode(nullptr);
    if (got == platform::CONSOLE_CLOSED) {
        // The closed console's interrupt is under way: its clean-up ends the process, and the
        // prompt must not take the closing for a "no" and let the run end normally first.
        console_state = InputState::UNAVAILABLE;
        await_interrupt();
    }
    return result;
}

int ask_confirmation() {
    // The file's name must be seen before the question about it, even where standard output
    // is a pipe or a file and would otherwise hold it back; a failure is not worth a word.
    if (!interrupt_begun()) std::fflush(stdout);
    write_own_text(tr("Convert it? <Y/N>? "), stderr);
    for (;;) {
        int code = read_key();
        switch (code) {
            case KEY_CTRL_C:
                interrupt_now();
            case 'Y':
            case 'y':
                write_text("Y\n", stderr);
                return 1;
            case 'N':
            case 'n':
                write_text("N\n", stderr);
                return 0;
            case -1:
                // No console input could be read, so no key can answer: the file is passed
                // over rather than waited on for ever.
                write_text("N\n", stderr);
                return 0;
            default:
                break;
        }
    }
}

void restore_console_input() {
    platform::ConsoleMode mode;
    platform::ConsoleHandle console;
    {
        std::lock_guard<std::mutex> hold(mode_lock);
        if (!mode_saved) return;
        mode = saved_mode;
        console = console_input;
    }
    platform::set_console_mode(console, mode);
}
