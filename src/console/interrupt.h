// Interrupts: Ctrl-C, the break key, the console or terminal closed and a termination request
// all take one road. The entry hands over its clean-up and the status to end with; the first
// interrupt runs the clean-up once and ends the process with that status.
//
// The clean-up runs on the thread that took the interrupt while the main flow may be anywhere.
// From the moment it begins (interrupt_begun), each module keeps its part of it, as the entry's
// list of steps says, so that the main flow needs no check of its own beyond the waits below;
// the main flow never ends the run normally once the clean-up has begun.
//
// The waits, all of them: HANGUP_GRACE at the prompt, STREAM_CLOSE_PATIENCE per stream (the
// streams'), and the two that have no bound because what they wait for ends by itself: a
// rewrite in place, and (on Linux) the signal thread's turn at the interrupts already pending.
#pragma once

#include <chrono>

using InterruptCleanup = void (*)();

// Hands every interrupt to `cleanup`: the first runs it once and then ends the process with
// `status`; any other that comes meanwhile (on another thread) waits for that end. 0, or -1
// when there is no clean-up or the platform refused to hand its interrupts over: they then end
// the process by the platform's own handling, without the clean-up.
int on_interrupt(InterruptCleanup cleanup, int status);

// An interrupt from within the process (Ctrl-C read as a key at the prompt): the same road, on
// the calling thread, where no stream is in use. Without a clean-up handed over (none, or a
// refused registration) the process ends at once with the status given, or EXIT_FAILURE.
[[noreturn]] void interrupt_now();

// True once the clean-up has begun.
bool interrupt_begun();

// For the main flow, after a step that the clean-up may have cut short and at its last step:
// once the clean-up has begun, waits until it has ended and the process with it, instead of
// letting a normal exit flush what the clean-up drops. Returns at once otherwise.
void wait_if_interrupted();

// For an interrupt that the platform has just raised (the terminal hung up): waits up to
// HANGUP_GRACE for its clean-up to begin, then as wait_if_interrupted. Returns when none
// began (the interrupt is ignored).
inline constexpr std::chrono::seconds HANGUP_GRACE{1};
void await_interrupt();

// How on_interrupt hands its routine to the platform; replaceable, so that tests can have the
// platform refuse, or deliver interrupts themselves.
using InterruptRegistrar = int (*)(void (*routine)());
void set_interrupt_registrar(InterruptRegistrar registrar);
