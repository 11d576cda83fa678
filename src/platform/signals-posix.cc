#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/signals.h"

namespace platform {

namespace {

std::atomic<void (*)()> interrupt_routine{nullptr};
std::mutex thread_lock;
bool thread_running = false;  // under thread_lock

// Set by hold_interrupts at the start; the signal thread then takes nothing before
// take_interrupts has opened the gate.
std::atomic<bool> held_at_start{false};
std::mutex gate_lock;
std::condition_variable gate;
bool gate_open = false;  // under gate_lock

// settle_signals sends itself this real-time signal and waits until the signal thread has
// taken it: Linux hands out pending standard signals before real-time ones, so every
// interrupt pending by then has gone to its routine first. Each one sent is one taken.
int settle_signal() {
    return SIGRTMIN;
}
std::mutex settle_lock;
std::condition_variable settled;
unsigned long settles_asked = 0;  // under settle_lock
unsigned long settles_done = 0;   // under settle_lock

sigset_t interrupt_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, settle_signal());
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
// routine of ours ever runs inside an asynchronous signal handler. SIGINT is Ctrl-C, SIGQUIT the
// terminal's break key, SIGHUP the terminal closed (or a logoff), SIGTERM a termination request.
// The clean-up runs here and may put the terminal's mode back while the process is in the
// background: with SIGTTOU and SIGTTIN blocked in this thread, the kernel lets that through
// instead of stopping the whole process, the clean-up with it.
void* wait_for_signals(void*) {
    sigset_t terminal_stops;
    sigemptyset(&terminal_stops);
    sigaddset(&terminal_stops, SIGTTOU);
    sigaddset(&terminal_stops, SIGTTIN);
    ::pthread_sigmask(SIG_BLOCK, &terminal_stops, nullptr);
    sigset_t set = interrupt_signals();
    if (held_at_start.load()) {
        std::unique_lock<std::mutex> hold(gate_lock);
        gate.wait(hold, [] { return gate_open; });
    }
    for (;;) {
        int signal_number = 0;
        if (::sigwait(&set, &signal_number) != 0) continue;
        if (signal_number == settle_signal()) {
            std::lock_guard<std::mutex> hold(settle_lock);
            ++settles_done;
            settled.notify_all();
            continue;
        }
        void (*routine)() = interrupt_routine.load();
        if (routine == nullptr) default_action(signal_number);
        routine();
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

int add_interrupt_routine(void (*routine)()) {
    interrupt_routine.store(routine);
    return start_thread() ? 0 : -1;
}

void settle_signals() {
    {
        std::lock_guard<std::mutex> lock(thread_lock);
        if (!thread_running) return;
    }
    std::unique_lock<std::mutex> hold(settle_lock);
    // Without a signal sent there is nothing to wait for; the next look may come too early,
    // which is no worse than not settling at all.
    if (::kill(::getpid(), settle_signal()) != 0) return;
    unsigned long ticket = ++settles_asked;
    settled.wait(hold, [&] { return settles_done >= ticket; });
}

// The system call itself, before any library of the process (a sanitizer's among them) has set
// itself up: the mask that every later thread inherits.
void hold_interrupts() {
    held_at_start.store(true);
    sigset_t set = interrupt_signals();
    ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &set, nullptr, _NSIG / 8);
}

void take_interrupts() {
    {
        std::lock_guard<std::mutex> hold(gate_lock);
        gate_open = true;
    }
    gate.notify_all();
    // An interrupt held since the start is taken before the main flow goes on to the files:
    // one pressed before anything began must leave every file untouched.
    settle_signals();
}

// The system call itself, not _exit: a sanitizer's _exit may flush the standard streams first,
// which would wait for a write of the main flow's that cannot end (a full pipe).
void exit_now(int status) {
    ::syscall(SYS_exit_group, status);
    ::_exit(status);
}

// The streams' blocks (half a megabyte each) are taken and given back for every file: kept on
// the heap rather than mapped and unmapped, or the heap cut back, each time, which in a process
// of several threads makes the kernel flush every processor's address cache.
void prepare_process() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    ::mallopt(M_MMAP_THRESHOLD, 8 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

}  // namespace platform
