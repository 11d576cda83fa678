// The interrupt's road: the clean-up handed over, run once, and the end of the process with the
// status given. The platform's routine is taken by a registrar of the test's own, which then
// delivers interrupts as the platform would, from a thread of its own. The state is
// process-wide and an interrupt ends the process, so each case runs in a child of its own and
// reports what it saw on standard error.

#include "console/interrupt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The routine that on_interrupt handed to the platform.
std::atomic<void (*)()> platform_routine{nullptr};
int take_routine(void (*routine)()) {
    platform_routine.store(routine);
    return 0;
}
int refuse(void (*)()) {
    return -1;
}

std::atomic<int> runs{0};
void cleanup() {
    ++runs;
    std::fprintf(stderr, "clean-up %d\n", runs.load());
}
// A clean-up that takes its time, so that whatever comes meanwhile comes while it runs.
void slow_cleanup() {
    cleanup();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::fprintf(stderr, "ended\n");
}

// An interrupt from the platform, on a thread of its own as the platform delivers it.
void deliver_from_the_platform() {
    std::thread([] { platform_routine.load()(); }).detach();
}

void wait_until_begun() {
    while (!interrupt_begun()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class InterruptDispatch : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Nothing reaches the platform before the clean-up is handed over, nor without a clean-up.
TEST_F(InterruptDispatch, WithoutACleanupNothingIsHandedToThePlatform) {
    EXPECT_EXIT(
        {
            set_interrupt_registrar(take_routine);
            bool before = platform_routine.load() != nullptr;
            int registered = on_interrupt(nullptr, 3);
            std::fprintf(stderr, "%d before=%d after=%d begun=%d\n", registered, before ? 1 : 0,
                         platform_routine.load() != nullptr ? 1 : 0, interrupt_begun() ? 1 : 0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^-1 before=0 after=0 begun=0\n$");
}

// An interrupt from the platform runs the clean-up, then ends the process with the status
// given; the main flow goes no further. So does one from within, on the calling thread.
TEST_F(InterruptDispatch, TheCleanupRunsThenTheProcessEndsWithTheStatus) {
    EXPECT_EXIT(
        {
            set_interrupt_registrar(take_routine);
            if (on_interrupt(cleanup, 3) != 0) std::_Exit(1);
            deliver_from_the_platform();
            wait_until_begun();
            wait_if_interrupted();
            std::fprintf(stderr, "still running\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "^clean-up 1\n$");
    EXPECT_EXIT(
        {
            set_interrupt_registrar(take_routine);
            if (on_interrupt(cleanup, 3) != 0) std::_Exit(1);
            interrupt_now();
        },
        ::testing::ExitedWithCode(3), "^clean-up 1\n$");
}

// A second interrupt while the clean-up runs (another event, on another thread, or Ctrl-C at
// the prompt) runs nothing again: it waits for the end, which comes once the clean-up is done.
TEST_F(InterruptDispatch, TheCleanupRunsOnceWhateverComesMeanwhile) {
    EXPECT_EXIT(
        {
            set_interrupt_registrar(take_routine);
            if (on_interrupt(slow_cleanup, 3) != 0) std::_Exit(1);
            deliver_from_the_platform();
            wait_until_begun();
            deliver_from_the_platform();
            interrupt_now();
        },
        ::testing::ExitedWithCode(3), "^clean-up 1\nended\n$");
}

// Without an interrupt the waits of the main flow return at once, and the one for a terminal
// that hung up returns once its grace is over.
TEST_F(InterruptDispatch, WithoutAnInterruptTheWaitsReturn) {
    EXPECT_EXIT(
        {
            set_interrupt_registrar(take_routine);
            if (on_interrupt(cleanup, 3) != 0) std::_Exit(1);
            wait_if_interrupted();
            await_interrupt();
            std::fprintf(stderr, "begun=%d runs=%d\n", interrupt_begun() ? 1 : 0, runs.load());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^begun=0 runs=0\n$");
}

// The main flow that finds the clean-up begun waits for its end: nothing of it comes after.
TEST_F(InterruptDispatch, TheMainFlowWaitsForTheCleanupToEnd) {
    EXPECT_EXIT(
        {
            set_interrupt_registrar(take_routine);
            if (on_interrupt(slow_cleanup, 3) != 0) std::_Exit(1);
            deliver_from_the_platform();
            wait_until_begun();
            wait_if_interrupted();
            std::fprintf(stderr, "main flow went on\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "^clean-up 1\nended\n$");
}

// The platform refuses to hand its interrupts over: they keep the platform's own handling, and
// one from within ends the process with the status, without the clean-up.
TEST_F(InterruptDispatch, ARefusedRegistrationEndsWithoutTheCleanup) {
    EXPECT_EXIT(
        {
            set_interrupt_registrar(refuse);
            int registered = on_interrupt(cleanup, 3);
            std::fprintf(stderr, "%d\n", registered);
            interrupt_now();
        },
        ::testing::ExitedWithCode(3), "^-1\n$");
}

}  // namespace
