// The platform's interrupts, handed to a routine of ours on a thread of the platform's, and the
// immediate end of the process.
#pragma once

namespace platform {

// Hands every interrupt to `routine`, on a thread of the platform's: Ctrl-C, the break key
// (Windows: Ctrl-Break; POSIX: the terminal's quit key), the console or terminal closed (and on
// Windows a logoff or a shutdown), and on POSIX a termination request. Until a routine is in
// place an interrupt gets the platform's own handling, which ends the process. 0, or -1 when
// the platform refused.
int add_interrupt_routine(void (*routine)());

// Returns once every interrupt that came before the call has been taken and handed to its
// routine; never, when that routine ends the process. For the main flow once it has been
// stopped and continued: an interrupt sent to the stopped process goes first.
void settle_signals();

// For the very start of the process, before anything else: the interrupts stay blocked, and
// the thread that hands them to their routines waits, until take_interrupts, so that one that
// comes before the entry has put every routine in place goes to its routine all the same.
void hold_interrupts();
// Lets the interrupts held since the start, and every later one, go to their routines; returns
// once those held have been taken (never, when their routine ends the process).
void take_interrupts();

// Ends the process at once with `status`: no routine of ours runs, no buffer is flushed.
[[noreturn]] void exit_now(int status);

// Process-wide settings taken once at the start: a write to a closed pipe, or past a file
// size limit, fails as a write instead of ending the process; memory given back is kept for
// the next file.
void prepare_process();

}  // namespace platform
