// The console seams of the Win32 backend: the routine given to SetConsoleCtrlHandler, the
// mapping of an input record into an input event, and the console input without a console.
// Real console events and key presses need a console, which the end-to-end tests give wine
// through a pseudo-terminal.

// clang-format off
// First: windows.h defines the modifier flags' names as macros of the same values.
#include "platform/console_input.h"
#include "platform/signals.h"
#include "platform/win32_routines.h"
// clang-format on

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "console/confirm.h"

namespace {

std::atomic<int> taken{0};
std::atomic<DWORD> taken_on{0};
void take() {
    taken_on.store(GetCurrentThreadId());
    ++taken;
}

// Every console event is an interrupt: each goes to the routine, once, and counts as handled.
// The routine runs on a thread of the command's own, not on the system's thread of the event,
// which returns at once from Ctrl-C and Ctrl-Break and waits for the routine after the others.
// Before there is a routine, each is handed on to the system's own handling.
TEST(Win32Console, TheRoutineHandsEachEventToTheInterruptRoutine) {
    EXPECT_EQ(platform::console_event_routine(CTRL_C_EVENT), FALSE) << "no routine yet";
    ASSERT_EQ(platform::add_interrupt_routine(take), 0);
    ASSERT_EQ(platform::add_interrupt_routine(take), 0) << "added once, kept";
    taken = 0;
    int expected = 0;
    for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT,
                        CTRL_SHUTDOWN_EVENT}) {
        EXPECT_EQ(platform::console_event_routine(event), TRUE) << event;
        ++expected;
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
            EXPECT_EQ(taken.load(), expected) << "waited for: " << event;
        }
        for (int waited = 0; taken.load() < expected && waited < 10000; waited += 5) Sleep(5);
        EXPECT_EQ(taken.load(), expected) << event;
        EXPECT_NE(taken_on.load(), GetCurrentThreadId()) << event;
    }
    Sleep(50);
    EXPECT_EQ(taken.load(), 5) << "each event once";
}

TEST(Win32Console, ExitNowEndsWithTheStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(platform::exit_now(3), ::testing::ExitedWithCode(3), "");
}

INPUT_RECORD key(bool down, char character, WORD scan, DWORD state) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.uChar.AsciiChar = character;
    record.Event.KeyEvent.wVirtualScanCode = scan;
    record.Event.KeyEvent.dwControlKeyState = state;
    return record;
}

TEST(Win32Console, InputRecordsBecomeInputEvents) {
    struct Case {
        INPUT_RECORD record;
        platform::InputEvent event;
    } cases[] = {
        {key(true, 'y', 21, 0), {platform::KEY_EVENT_TYPE, true, 'y', 21, 0}},
        {key(false, 'y', 21, 0), {platform::KEY_EVENT_TYPE, false, 'y', 21, 0}},
        {key(true, 3, 46, LEFT_CTRL_PRESSED), {platform::KEY_EVENT_TYPE, true, 3, 46, 0x0008}},
        {key(true, 0, 64, SHIFT_PRESSED), {platform::KEY_EVENT_TYPE, true, 0, 64, 0x0010}},
        {key(true, 0, 72, ENHANCED_KEY | RIGHT_ALT_PRESSED),
         {platform::KEY_EVENT_TYPE, true, 0, 72, 0x0101}},
        {key(true, '\x82', 0, 0), {platform::KEY_EVENT_TYPE, true, 0x82, 0, 0}},
    };
    for (const Case& c : cases) {
        platform::InputEvent got = platform::input_event_of(c.record);
        EXPECT_EQ(got.event_type, c.event.event_type);
        EXPECT_EQ(got.key_down, c.event.key_down);
        EXPECT_EQ(got.character, c.event.character);
        EXPECT_EQ(got.scan_code, c.event.scan_code);
        EXPECT_EQ(got.control_state, c.event.control_state);
    }
    INPUT_RECORD mouse = {};
    mouse.EventType = MOUSE_EVENT;
    platform::InputEvent got = platform::input_event_of(mouse);
    EXPECT_EQ(got.event_type, MOUSE_EVENT);
    EXPECT_FALSE(got.key_down);
}

// Detached from every console, CONIN$ does not open and the reader gives up at once.
TEST(Win32Console, WithoutAConsoleNoKeyCanBeRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FreeConsole();
            bool none = platform::open_console_input() == platform::INVALID_CONSOLE;
            std::fprintf(stderr, "none %d key %d again %d\n", none, read_key(), read_key());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "none 1 key -1 again -1");
}

}  // namespace
