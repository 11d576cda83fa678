#include "console/interrupt.h"

#include <condition_variable>
#include <mutex>

#include "batch/batch.h"
#include "batch/copy_back.h"
#include "cli/exit_status.h"
#include "console/confirm.h"
#include "platform/signals.h"
#include "stream/text_stream.h"

InterruptSlot interrupt_slots[3];

namespace {

// The action table and the console registration flag. Atomic, not locked: a slot is read
// and written whole, and two deliveries that both take the hook only run the clean-up twice.
std::atomic<InterruptAction> action_table[3] = {ACTION_DEFAULT, ACTION_DEFAULT, ACTION_DEFAULT};
std::atomic<bool> console_registered{false};
std::atomic<bool> termination_routed{false};
std::atomic<bool> cleanup_started{false};
// The clean-up's progress, for the main flow that waits for it.
std::mutex progress_lock;
std::condition_variable progress;
bool cleanup_ended = false;  // under progress_lock
std::atomic<ConsoleRegistrar> console_registrar{platform::add_console_handler};

int slot_of(int signal) {
    switch (signal) {
        case SIGNAL_INTERRUPT:
            return 0;
        case SIGNAL_TERMINATE:
            return 1;
        case SIGNAL_BREAK:
            return 2;
        default:
            return -1;
    }
}

// Delivers a signal with the action in place, on the calling thread: 0 once a handler has
// returned or when the signal is ignored; with the default action the process ends here.
int deliver(int slot, int signal) {
    InterruptAction action = action_table[slot].load();
    if (action == ACTION_IGNORE) return 0;
    if (action == ACTION_DEFAULT || action == ACTION_ERROR) platform::exit_now(EXIT_INTERRUPTED);
    action_table[slot].store(ACTION_DEFAULT);
    reinterpret_cast<InterruptHandler>(action)(signal);
    return 0;
}

void deliver_termination() {
    deliver(slot_of(SIGNAL_TERMINATE), SIGNAL_TERMINATE);
}

}  // namespace

int register_interrupt(int signal, int (*routine)()) {
    int slot = slot_of(signal);
    if (slot < 0) return -1;
    interrupt_slots[slot].cleanup_routine.store(routine);
    interrupt_slots[slot].previous_action.store(
        set_interrupt_action(signal, action_of(interrupt_hook)));
    return 0;
}

void interrupt_hook(int signal) {
    int slot = slot_of(signal);
    if (slot < 0) return;
    int (*routine)() = interrupt_slots[slot].cleanup_routine.load();
    int result = routine != nullptr ? routine() : 0;
    if (result != 0) {
        set_interrupt_action(signal, action_of(interrupt_hook));
        return;
    }
    InterruptAction previous = interrupt_slots[slot].previous_action.load();
    if (previous == ACTION_ERROR) return;
    set_interrupt_action(signal, previous);
    raise_interrupt(signal);
}

// The main flow may be anywhere; each step below is safe against it (see the protocol in
// interrupt.h). The flag stops its messages, conversions and copies back; no stream opens
// again; a copy back under way ends with its file whole; the streams close between two
// platform calls; the temporary file and the terminal's mode are put right.
int interrupt_cleanup() {
    {
        std::lock_guard<std::mutex> hold(progress_lock);
        cleanup_started.store(true);
    }
    progress.notify_all();
    refuse_new_streams();
    stop_copy_backs();
    close_all_streams();
    remove_temp_file();
    restore_console_input();
    {
        std::lock_guard<std::mutex> hold(progress_lock);
        cleanup_ended = true;
    }
    progress.notify_all();
    return 0;
}

InterruptAction set_interrupt_action(int signal, InterruptAction action) {
    int slot = slot_of(signal);
    if (slot < 0) return ACTION_ERROR;
    if (signal != SIGNAL_TERMINATE && !console_registered.load()) {
        if (console_registrar.load()(console_event_handler) != 0) return ACTION_ERROR;
        console_registered.store(true);
    }
    // Where termination requests are signals of the platform, they are routed to the same
    // dispatch; where they are not, nothing needs routing and a refusal changes nothing.
    if (signal == SIGNAL_TERMINATE && !termination_routed.exchange(true)) {
        platform::add_termination_handler(deliver_termination);
    }
    return action_table[slot].exchange(action);
}

int raise_interrupt(int signal) {
    int slot = slot_of(signal);
    if (slot < 0) return -1;
    return deliver(slot, signal);
}

int console_event_handler(int event) {
    int signal = event == platform::EVENT_CTRL_C ? SIGNAL_INTERRUPT : SIGNAL_BREAK;
    int slot = slot_of(signal);
    InterruptAction action = action_table[slot].load();
    if (action == ACTION_DEFAULT || action == ACTION_ERROR) return 0;
    if (action == ACTION_IGNORE) return 1;
    action_table[slot].store(ACTION_DEFAULT);
    reinterpret_cast<InterruptHandler>(action)(signal);
    return 1;
}

bool interrupt_begun() {
    return cleanup_started.load(std::memory_order_relaxed);
}

void wait_if_interrupted() {
    if (!interrupt_begun()) return;
    std::unique_lock<std::mutex> hold(progress_lock);
    progress.wait(hold, [] { return cleanup_ended; });
    platform::exit_now(EXIT_INTERRUPTED);
}

void await_interrupt() {
    {
        std::unique_lock<std::mutex> hold(progress_lock);
        progress.wait_for(hold, HANGUP_GRACE, [] { return cleanup_started.load(); });
    }
    wait_if_interrupted();
}

void set_console_registrar(ConsoleRegistrar registrar) {
    console_registrar.store(registrar);
}
