// Interrupts: for each of the signals 2, 15 and 21 the action in place, the hook that runs a
// routine of ours when the signal comes, and the clean-up that the entry registers for all
// three: close the open streams, remove the temporary file, end with exit status 3.
#pragma once

#include <atomic>
#include <chrono>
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

// The interrupt protocol. The clean-up (interrupt_cleanup) runs on the thread that took the
// interrupt while the main flow may be anywhere; from the moment it begins, each module keeps
// its part, so the main flow needs no check of its own beyond the ones named here:
//
// - messages: write_text and write_own_text write nothing more, so no caller asks first;
// - batch: makes no temporary file, lists no further match and converts no further file
//   (it asks interrupt_begun() before each of these steps); a conversion that the clean-up cut
//   short is never copied back;
// - streams: open_stream opens nothing more; close_all_streams closes each open stream between
//   two platform calls of its owner, waiting at most STREAM_CLOSE_PATIENCE for the call under
//   way, and drops what is still buffered; the owner's next call fails;
// - copy back: none starts; the file put beside a target is removed; a rewrite in place
//   under way is waited for however long it takes, so that its file ends whole;
// - the temporary file is removed when it is still the one the batch made;
// - the prompt: the terminal's mode is put back; a terminal that hung up waits at most
//   HANGUP_GRACE for the hang-up's own clean-up to begin, then as below;
// - the end: the main flow never ends the run normally once the clean-up has begun; it waits
//   until the clean-up has ended and the process ends with exit status 3.
//
// The waits, all of them: the streams' STREAM_CLOSE_PATIENCE per stream, HANGUP_GRACE at the
// prompt, and the two that have no bound because what they wait for ends by itself: a rewrite
// in place, and (on Linux) the signal thread's turn at the interrupts already pending.
inline constexpr std::chrono::seconds HANGUP_GRACE{1};

// True once interrupt_cleanup has begun.
bool interrupt_begun();

// For the main flow, after a step that the clean-up may have cut short and at its last step:
// once the clean-up has begun, waits until it has ended and ends the process with exit status
// 3, instead of letting a normal exit flush what the clean-up drops. Returns at once otherwise.
void wait_if_interrupted();

// For an interrupt that the platform has just raised (the terminal hung up): waits up to
// HANGUP_GRACE for its clean-up to begin, then as wait_if_interrupted. Returns when none
// began (the interrupt is ignored).
void await_interrupt();

// The registrar of console handlers, replaceable so that tests can have the platform refuse.
using ConsoleRegistrar = int (*)(int (*)(int));
void set_console_registrar(ConsoleRegistrar registrar);
