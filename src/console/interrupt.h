// Interrupts: for each of the signals 2, 15 and 21 the action in place, the hook that runs a
// routine of ours when the signal comes, and the clean-up that the entry registers for all
// three: close the open streams, remove the temporary file, end with exit status 3.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int SIGNAL_INTERRUPT = 2;   // Ctrl-C
inline constexpr int SIGNAL_TERMINATE = 15;  // a termination request
inline constexpr int SIGNAL_BREAK = 21;      // every other console event, and the break key

// ACTION_DEFAULT, ACTION_IGNORE, or a handler (a routine taking the signal number) cast to an
// integer; ACTION_ERROR is no action but the result of an install the platform refused.
using InterruptAction = std::intptr_t;
using InterruptHandler = void (*)(int signal);
inline constexpr InterruptAction ACTION_DEFAULT = 0;
inline constexpr InterruptAction ACTION_IGNORE = 1;
inline constexpr InterruptAction ACTION_ERROR = -1;

inline InterruptAction action_of(InterruptHandler handler) {
    return reinterpret_cast<InterruptAction>(handler);
}

struct InterruptSlot {
    std::atomic<InterruptAction> previous_action{ACTION_ERROR};
    std::atomic<int (*)()> cleanup_routine{nullptr};
};

extern InterruptSlot interrupt_slots[3];

int register_interrupt(int signal, int (*routine)());
void interrupt_hook(int signal);
int interrupt_cleanup();
InterruptAction set_interrupt_action(int signal, InterruptAction action);
int raise_interrupt(int signal);
int console_event_handler(int event);

// True once interrupt_cleanup has begun: the main flow then shows nothing more, converts no
// further and starts no copy back.
bool interrupt_begun();

// For the main flow's last step: once the clean-up has begun, the process ends through it, so
// this waits for that end instead of letting a normal exit flush what the clean-up drops.
void wait_if_interrupted();

// For an interrupt that the platform has just raised: waits a moment for its clean-up to
// begin, then as wait_if_interrupted. Returns when none began (the interrupt is ignored).
void await_interrupt();

// The registrar of console handlers, replaceable so that tests can have the platform refuse.
using ConsoleRegistrar = int (*)(int (*)(int));
void set_console_registrar(ConsoleRegistrar registrar);
