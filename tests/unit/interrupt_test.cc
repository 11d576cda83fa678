// The interrupt dispatch: slots, the hook, raising, and console events. The tables are
// process-wide and the default action ends the process, so each case runs in a child of its
// own and reports what it saw on standard error.

#include "console/interrupt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

int runs = 0;
int keep_going() {
    ++runs;
    return 1;
}
int let_default_follow() {
    ++runs;
    std::fprintf(stderr, "routine ran\n");
    return 0;
}
int refuse(int (*)(int)) {
    return -1;
}

class InterruptDispatch : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(InterruptDispatch, UnknownSignalNumbersChangeNothing) {
    EXPECT_EXIT(
        {
            int registered = register_interrupt(9, keep_going);
            int raised = raise_interrupt(9);
            InterruptAction action = set_interrupt_action(9, ACTION_IGNORE);
            std::fprintf(stderr, "%d %d %d runs=%d\n", registered, raised,
                         action == ACTION_ERROR ? 1 : 0, runs);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "-1 -1 1 runs=0");
}

// A routine that gives nonzero keeps the hook in place: every interrupt runs it again and the
// work goes on after each.
TEST_F(InterruptDispatch, ARoutineGivingOneKeepsTheHook) {
    EXPECT_EXIT(
        {
            register_interrupt(SIGNAL_TERMINATE, keep_going);
            int first = raise_interrupt(SIGNAL_TERMINATE);
            int second = raise_interrupt(SIGNAL_TERMINATE);
            int handled = 0;
            if (register_interrupt(SIGNAL_INTERRUPT, keep_going) == 0) {
                handled = console_event_handler(0);
            }
            bool hook_in_place =
                set_interrupt_action(SIGNAL_TERMINATE, ACTION_IGNORE) == action_of(interrupt_hook);
            std::fprintf(stderr, "%d %d %d runs=%d hook=%d\n", first, second, handled, runs,
                         hook_in_place ? 1 : 0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "0 0 1 runs=3 hook=1");
}

TEST_F(InterruptDispatch, RaisingAnIgnoredSignalReturnsAtOnce) {
    EXPECT_EXIT(
        {
            register_interrupt(SIGNAL_BREAK, keep_going);
            set_interrupt_action(SIGNAL_BREAK, ACTION_IGNORE);
            int raised = raise_interrupt(SIGNAL_BREAK);
            int event = console_event_handler(1);
            std::fprintf(stderr, "%d %d runs=%d\n", raised, event, runs);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "0 1 runs=0");
}

// A routine that gives 0 lets the action from before the hook follow: the default one ends
// the process with status 3, after the routine.
TEST_F(InterruptDispatch, ARoutineGivingZeroLetsTheDefaultEndTheProcess) {
    EXPECT_EXIT(
        {
            register_interrupt(SIGNAL_TERMINATE, let_default_follow);
            raise_interrupt(SIGNAL_TERMINATE);
            std::fprintf(stderr, "still running\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "routine ran\n$");
    EXPECT_EXIT(
        {
            register_interrupt(SIGNAL_INTERRUPT, let_default_follow);
            console_event_handler(0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "routine ran\n$");
}

// With the default action in place a console event goes to the platform's own handling.
TEST_F(InterruptDispatch, DefaultActionLeavesConsoleEventsToThePlatform) {
    EXPECT_EXIT(
        {
            int event = console_event_handler(0);
            std::fprintf(stderr, "event=%d\n", event);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "event=0");
}

// The platform refuses the console handler: the slot keeps ACTION_ERROR, the signal keeps its
// default action, and a raised interrupt ends the process without the routine.
TEST_F(InterruptDispatch, ARefusedRegistrationLeavesActionError) {
    EXPECT_EXIT(
        {
            set_console_registrar(refuse);
            int registered = register_interrupt(SIGNAL_INTERRUPT, let_default_follow);
            bool error = interrupt_slots[0].previous_action.load() == ACTION_ERROR;
            std::fprintf(stderr, "%d error=%d\n", registered, error ? 1 : 0);
            raise_interrupt(SIGNAL_INTERRUPT);
            std::fprintf(stderr, "not reached\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "^0 error=1\n$");
}

}  // namespace
