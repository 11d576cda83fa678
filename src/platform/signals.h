// The platform's interrupts: console events and termination requests, handed to routines of
// ours on a thread of the platform's, and the immediate end of the process.
#pragma once

namespace platform {

// Console events by their Windows numbers: Ctrl-C 0, Ctrl-Break 1, the console closed 2.
inline constexpr int EVENT_CTRL_C = 0;
inline constexpr int EVENT_BREAK = 1;
inline constexpr int EVENT_CLOSE = 2;

using ConsoleEventHandler = int (*)(int event);

// Adds `handler` for every console event; it runs on a thread of its own and gives nonzero
// for handled, 0 to hand the event to the platform's own handling, which ends the process.
// 0, or -1 when the platform refused.
int add_console_handler(ConsoleEventHandler handler);

// Hands every termination request to `routine`, on the same kind of thread. 0 or -1.
int add_termination_handler(void (*routine)());

// Returns once every interrupt that came before the call has been taken and handed to its
// routine; never, when that routine ends the process. For the main flow once it has been
// stopped and continued: an interrupt sent to the stopped process goes first.
void settle_signals();

// For the very start of the process, before anything else: the interrupts stay blocked, and
// the thread that hands them to their routines waits, until take_interrupts, so that one that
// comes before the entry has put every routine in place goes to its routine all the same.
void hold_interrupts();
// Lets the interrupts held since the start, and every later one, go to their routines.
void take_interrupts();

// Ends the process at once with `status`: no routine of ours runs, no buffer is flushed.
[[noreturn]] void exit_now(int status);

// Process-wide settings taken once at the start: a write to a closed pipe, or past a file
// size limit, fails as a write instead of ending the process.
void prepare_process();

}  // namespace platform
