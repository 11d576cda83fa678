#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/signals.h"

namespace platform {

namespace {

std::atomic<ConsoleEventHandler> console_handler{nullptr};
std::atomic<void (*)()> termination_routine{nullptr};
std::mutex thread_lock;
bool thread_running = false;  // under thread_lock

sigset_t interrupt_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGTERM);
    return set;
}

// The platform's own handling of an event that no routine took: the signal's default action.
[[noreturn]] void default_action(int signal_number) {
    ::signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

// The signals stay blocked in every thread and are taken here, one at a time, so that no
// routine of ours ever runs inside an asynchronous signal handler. SIGINT is Ctrl-C; SIGQUIT
// (the terminal's break key) is the break; SIGHUP (the terminal closed, a logoff) the close.
void* wait_for_signals(void*) {
    sigset_t set = interrupt_signals();
    for (;;) {
        int signal_number = 0;
        if (::sigwait(&set, &signal_number) != 0) continue;
        if (signal_number == SIGTERM) {
            void (*routine)() = termination_routine.load();
            if (routine == nullptr) default_action(SIGTERM);
            routine();
            continue;
        }
        int event = signal_number == SIGINT    ? EVENT_CTRL_C
                    : signal_number == SIGQUIT ? EVENT_BREAK
                                               : EVENT_CLOSE;
        ConsoleEventHandler handler = console_handler.load();
        if (handler == nullptr || handler(event) == 0) default_action(signal_number);
    }
    return nullptr;
}

// Blocks the signals in the calling thread, from which every later thread inherits the mask,
// and starts the thread that takes them; when that fails, the next registration tries again.
bool start_thread() {
    std::lock_guard<std::mutex> lock(thread_lock);
    if (thread_running) return true;
    sigset_t set = interrupt_signals();
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, wait_for_signals, nullptr) != 0) {
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return false;
    }
    ::pthread_detach(thread);
    thread_running = true;
    return true;
}

}  // namespace

int add_console_handler(ConsoleEventHandler handler) {
    console_handler.store(handler);
    return start_thread() ? 0 : -1;
}

int add_termination_handler(void (*routine)()) {
    termination_routine.store(routine);
    return start_thread() ? 0 : -1;
}

// The system call itself, not _exit: a sanitizer's _exit may flush the standard streams first,
// which would wait for a write of the main flow's that cannot end (a full pipe).
void exit_now(int status) {
    ::syscall(SYS_exit_group, status);
    ::_exit(status);
}

void prepare_process() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
