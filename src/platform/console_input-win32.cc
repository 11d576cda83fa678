// clang-format off
// First: windows.h defines the modifier flags' names as macros of the same values.
#include "platform/console_input.h"
#include "platform/win32_routines.h"
// clang-format on

#include <windows.h>

#include <cstring>

namespace platform {

static_assert(KEY_EVENT_TYPE == KEY_EVENT);
static_assert(sizeof(DWORD) <= sizeof(ConsoleMode::storage));

InputEvent input_event_of(const INPUT_RECORD& record) {
    InputEvent event;
    event.event_type = record.EventType;
    if (record.EventType != KEY_EVENT) return event;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    event.key_down = key.bKeyDown != FALSE;
    event.character = static_cast<unsigned char>(key.uChar.AsciiChar);
    event.scan_code = key.wVirtualScanCode;
    event.control_state = key.dwControlKeyState;
    return event;
}

// The console's own input, also when the standard input is redirected; no console, no handle.
ConsoleHandle open_console_input() {
    HANDLE handle =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return handle == INVALID_HANDLE_VALUE ? INVALID_CONSOLE
                                          : reinterpret_cast<ConsoleHandle>(handle);
}

int get_console_mode(ConsoleHandle console, ConsoleMode* mode) {
    DWORD value = 0;
    if (!GetConsoleMode(reinterpret_cast<HANDLE>(console), &value)) return -1;
    std::memcpy(mode->storage, &value, sizeof value);
    return 0;
}

// Mode 0: no line input, no echo, and Ctrl-C comes as a key with the character 3.
int set_console_mode_raw(ConsoleHandle console) {
    return SetConsoleMode(reinterpret_cast<HANDLE>(console), 0) ? 0 : -1;
}

int set_console_mode(ConsoleHandle console, const ConsoleMode& mode) {
    DWORD value = 0;
    std::memcpy(&value, mode.storage, sizeof value);
    return SetConsoleMode(reinterpret_cast<HANDLE>(console), value) ? 0 : -1;
}

int read_console_event(ConsoleHandle console, InputEvent* event) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputA(reinterpret_cast<HANDLE>(console), &record, 1, &count) || count == 0) {
        return -1;
    }
    *event = input_event_of(record);
    return 0;
}

}  // namespace platform
