// clang-format off
// First: windows.h defines the modifier flags' names as macros of the same values.
#include "platform/signals.h"
#include "platform/win32_routines.h"
// clang-format on

#include <windows.h>

#include <atomic>
#include <mutex>

static_assert(sizeof(BOOL) == sizeof(int) && sizeof(DWORD) == sizeof(unsigned long));

// The command expands its patterns itself: the runtime must hand them over as typed.
extern "C" {
int _dowildcard = 0;
}

namespace platform {

namespace {

std::atomic<void (*)()> interrupt_routine{nullptr};
std::atomic<bool> routine_added{false};

// The console's events are handed to a thread of ours, made at the first of them, which runs
// the routine. The system's own thread for an event holds the console's lock while its handlers
// run, and a routine run there that waits for the main flow (for a lock that the main flow holds
// across a call of the system's that wants the console's lock, as some do) would never go on:
// handed over, the event's thread returns at once and lets that lock go. (Made before, the
// thread would be there at every normal end too, and wine's ending of a process with a second
// thread now and then crashes.)
std::mutex making;                  // the first events make the thread, one of them
std::atomic<HANDLE> wake{nullptr};  // an auto-reset event: events are waiting to be taken
std::atomic<long> events_given{0};  // counted by the system's threads
std::atomic<long> events_taken{0};  // by ours, once the routine has returned for one

// How long the system's thread for a close, logoff or shutdown waits for the routine, which
// ends the process: the system ends it anyway as soon as that thread returns, and a few seconds
// later in any case.
constexpr DWORD CLOSING_WAIT_MS = 10000;

DWORD WINAPI take_events(void*) {
    long taken = 0;
    for (;;) {
        WaitForSingleObject(wake.load(), INFINITE);
        while (taken < events_given.load()) {
            void (*routine)() = interrupt_routine.load();
            if (routine != nullptr) routine();
            events_taken.store(++taken);
        }
    }
}

// The event that wakes our thread, the thread made first when there is none: null when neither
// could be made.
HANDLE waker() {
    std::lock_guard<std::mutex> hold(making);
    if (wake.load() != nullptr) return wake.load();
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) return nullptr;
    wake.store(event);
    HANDLE thread = CreateThread(nullptr, 0, take_events, nullptr, 0, nullptr);
    if (thread == nullptr) {
        wake.store(nullptr);
        CloseHandle(event);
        return nullptr;
    }
    CloseHandle(thread);
    return event;
}

}  // namespace

// The system calls this on a thread of its own for each console event: Ctrl-C, Ctrl-Break, the
// console closed, a logoff, a shutdown. FALSE hands the event on to the next handler, in the
// end the system's own, which ends the process. Ctrl-C and Ctrl-Break are handed to our thread
// and the call returns; after the others the system ends the process once the call returns, so
// it waits for the routine (which ends the process itself) for a bounded time.
BOOL WINAPI console_event_routine(DWORD event) {
    void (*routine)() = interrupt_routine.load();
    if (routine == nullptr) return FALSE;
    HANDLE to_wake = waker();
    if (to_wake == nullptr) {
        routine();  // no thread of ours could be made: the routine runs here
        return TRUE;
    }
    long mine = events_given.fetch_add(1) + 1;
    SetEvent(to_wake);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    for (DWORD waited = 0; events_taken.load() < mine && waited < CLOSING_WAIT_MS; waited += 5) {
        Sleep(5);
    }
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

// Each console event is handed to the routine's thread as it comes: nothing is held back.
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
