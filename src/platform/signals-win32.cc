// clang-format off
// First: windows.h defines the modifier flags' names as macros of the same values.
#include "platform/signals.h"
#include "platform/win32_routines.h"
// clang-format on

#include <windows.h>

#include <atomic>

static_assert(sizeof(BOOL) == sizeof(int) && sizeof(DWORD) == sizeof(unsigned long));

// The command expands its patterns itself: the runtime must hand them over as typed.
extern "C" {
int _dowildcard = 0;
}

namespace platform {

namespace {

std::atomic<void (*)()> interrupt_routine{nullptr};
std::atomic<bool> routine_added{false};

}  // namespace

// The system calls this on a thread of its own for each console event: Ctrl-C, Ctrl-Break, the
// console closed, a logoff, a shutdown. FALSE hands the event on to the next handler, in the
// end the system's own, which ends the process.
BOOL WINAPI console_event_routine(DWORD) {
    void (*routine)() = interrupt_routine.load();
    if (routine == nullptr) return FALSE;
    routine();
    return TRUE;
}

// Windows delivers no termination request to a console program: the console's events are all.
int add_interrupt_routine(void (*routine)()) {
    interrupt_routine.store(routine);
    if (routine_added.load()) return 0;
    if (!SetConsoleCtrlHandler(console_event_routine, TRUE)) return -1;
    routine_added.store(true);
    return 0;
}

// Each console event runs its routine on a thread of its own as it comes: nothing is held back.
void settle_signals() {}

// The system calls no routine of ours before SetConsoleCtrlHandler, and holds no event back.
void hold_interrupts() {}
void take_interrupts() {}

// TerminateProcess, not ExitProcess: ExitProcess runs the detach code of every DLL, which
// flushes the C runtime's buffers and may wait for a lock that another thread of ours holds
// (the loader's, or the console's while a control handler runs), so that the process hangs.
void exit_now(int status) {
    if (!TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status))) {
        ExitProcess(static_cast<UINT>(status));
    }
    for (;;) Sleep(INFINITE);  // the termination of this thread is under way
}

// A write to a closed pipe fails as a write here already, and there is no file size signal.
void prepare_process() {}

}  // namespace platform
