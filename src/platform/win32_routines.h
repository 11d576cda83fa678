// What the Win32 backends hand to the system or take from it, declared so that tests can call
// them as the system would, where no console can give the real events.
#pragma once

#include "platform/console_input.h"

// Declared without windows.h, which defines the modifier flags' names as macros.
struct _INPUT_RECORD;

namespace platform {

// The routine that SetConsoleCtrlHandler receives: the event goes to the registered handler.
int __stdcall console_event_routine(unsigned long event);

// One console input record in the fields that the key reader uses.
InputEvent input_event_of(const _INPUT_RECORD& record);

}  // namespace platform
