// What the Win32 backends hand to the system or take from it, declared so that tests can call
// them as the system would, where no console can give the real events.
#pragma once

// First: windows.h defines the modifier flags' names as macros of the same values.
#include <windows.h>

#include "platform/console_input.h"

namespace platform {

// The routine that SetConsoleCtrlHandler receives: the event goes to the registered handler.
BOOL WINAPI console_event_routine(DWORD event);

// One console input record in the fields that the key reader uses.
InputEvent input_event_of(const INPUT_RECORD& record);

}  // namespace platform
