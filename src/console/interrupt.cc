#include "console/interrupt.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/signals.h"

namespace {

// What on_interrupt was given: the clean-up only once the platform has taken the routine.
std::atomic<InterruptCleanup> cleanup_steps{nullptr};
std::atomic<int> end_status{EXIT_FAILURE};
std::atomic<InterruptRegistrar> registrar{platform::add_interrupt_routine};

// The clean-up's progress. `begun` is read by every module, without the lock; the end only by
// the flows that wait for it.
std::atomic<bool> begun{false};
std::mutex progress_lock;
std::condition_variable progress;
bool ended = false;  // under progress_lock

// Every interrupt comes here, on the platform's thread or through interrupt_now: the first
// runs the clean-up, any other waits for its end.
[[noreturn]] void take_interrupt() {
    InterruptCleanup steps = cleanup_steps.load();
    if (steps == nullptr) platform::exit_now(end_status.load());
    bool first;
    {
        std::lock_guard<std::mutex> hold(progress_lock);
        first = !begun.exchange(true);
    }
    if (!first) {
        wait_if_interrupted();
        platform::exit_now(end_status.load());  // never reached: the clean-up has begun
    }
    progress.notify_all();
    steps();
    {
        std::lock_guard<std::mutex> hold(progress_lock);
        ended = true;
    }
    progress.notify_all();
    platform::exit_now(end_status.load());
}

}  // namespace

int on_interrupt(InterruptCleanup cleanup, int status) {
    end_status.store(status);
    if (cleanup == nullptr) return -1;
    cleanup_steps.store(cleanup);
    if (registrar.load()(take_interrupt) == 0) return 0;
    cleanup_steps.store(nullptr);
    return -1;
}

void interrupt_now() {
    take_interrupt();
}

bool interrupt_begun() {
    return begun.load(std::memory_order_relaxed);
}

void wait_if_interrupted() {
    if (!interrupt_begun()) return;
    std::unique_lock<std::mutex> hold(progress_lock);
    progress.wait(hold, [] { return ended; });
    platform::exit_now(end_status.load());
}

void await_interrupt() {
    {
        std::unique_lock<std::mutex> hold(progress_lock);
        progress.wait_for(hold, HANGUP_GRACE, [] { return begun.load(); });
    }
    wait_if_interrupted();
}

void set_interrupt_registrar(InterruptRegistrar replacement) {
    registrar.store(replacement);
}
