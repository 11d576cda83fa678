// The two key tables and the lookup of a key press without a character in them.

#include "console/confirm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "confirm_test.h"

namespace {

using namespace confirm_test;
using platform::InputEvent;
using platform::RIGHT_ALT_PRESSED;
using platform::RIGHT_CTRL_PRESSED;

// Builds a key-down event and sets no character, so the lookup has only the scan code and the
// control state to go by.
InputEvent key_without_character(std::uint16_t scan_code, std::uint32_t control_state) {
    InputEvent event;
    event.event_type = platform::KEY_EVENT_TYPE;
    event.key_down = true;
    event.scan_code = scan_code;
    event.control_state = control_state;
    return event;
}

// Each expected pair is a lead code 0 and then the code that matters: 121 is 'y', 89 is 'Y', 110
// is 'n', and 3 is the interrupt. The left and right forms of Ctrl and Alt must give the same
// pair. The last three rows hold two modifiers at once: Ctrl+Shift+F6 gives 99, from the Ctrl
// column, and not the 89 that Shift alone would give.
TEST(KeyLookup, PairsOfTheKeysThatAnswerOrInterrupt) {
    struct Case {
        const char* key;
        std::uint16_t scan_code;
        std::uint32_t control_state;
        std::vector<int> codes;
    } cases[] = {
        {"Ctrl+2", 3, CTRL, {0, 3}},
        {"right Ctrl+2", 3, RIGHT_CTRL_PRESSED, {0, 3}},
        {"Alt+2", 3, ALT, {0, 121}},
        {"right Alt+2", 3, RIGHT_ALT_PRESSED, {0, 121}},
        {"Shift+F6", 64, SHIFT, {0, 89}},
        {"Alt+F7", 65, ALT, {0, 110}},
        // Alt comes before Ctrl, Ctrl before Shift.
        {"Ctrl+Alt+2", 3, CTRL | ALT, {0, 121}},
        {"Ctrl+Shift+F6", 64, CTRL | SHIFT, {0, 99}},
        {"Alt+Shift+F7", 65, ALT | SHIFT, {0, 110}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codes_of(key_without_character(c.scan_code, c.control_state)), c.codes) << c.key;
    }
}

// The function keys show the columns at work: F1 to F10 give their scan code, 59 to 68, and Shift,
// Ctrl and Alt add 25, 35 and 45, so Alt+F10 gives 68 + 45 = 113. Scan code 71 appears twice,
// since only the enhanced flag tells Home, with lead 224, from keypad Home, with lead 0.
TEST(KeyLookup, SampleOfTheOtherRows) {
    struct Case {
        const char* key;
        std::uint16_t scan_code;
        std::uint32_t control_state;
        std::vector<int> codes;  // empty: the key gives nothing
    } cases[] = {
        {"F1", 59, 0, {0, 59}},
        {"Shift+F1", 59, SHIFT, {0, 84}},
        {"Ctrl+F1", 59, CTRL, {0, 94}},
        {"Alt+F1", 59, ALT, {0, 104}},
        {"F10", 68, 0, {0, 68}},
        {"Shift+F10", 68, SHIFT, {0, 93}},
        {"Ctrl+F10", 68, CTRL, {0, 103}},
        {"Alt+F10", 68, ALT, {0, 113}},
        {"F11", 87, 0, {224, 133}},
        {"F12", 88, 0, {224, 134}},
        {"Ctrl+F12", 88, CTRL, {224, 138}},
        {"Alt+1", 2, ALT, {0, 120}},
        {"Alt+=", 13, ALT, {0, 131}},
        {"Alt+Q", 16, ALT, {0, 16}},
        {"Shift+Tab", 15, SHIFT, {0, 15}},
        {"keypad Home", 71, 0, {0, 71}},
        {"Home", 71, ENH, {224, 71}},
        {"Ctrl+Up", 72, ENH | CTRL, {224, 141}},
        {"Alt+Page Up", 73, ENH | ALT, {0, 153}},
        {"Shift+Delete", 83, ENH | SHIFT, {224, 83}},
        {"Alt+Insert", 82, ENH | ALT, {0, 162}},
        {"keypad Enter", 28, ENH, {13, 0}},  // enhanced: a second code 0 is a pair too
        {"keypad /", 53, ENH, {'/', 0}},
        {"a without its character", 30, 0, {}},
        {"Ctrl+1", 2, CTRL, {}},
        {"Alt+keypad +", 78, ALT, {}},
        {"left Shift", 42, SHIFT, {}},
        {"scan code 89", 89, 0, {}},
        {"enhanced right Ctrl", 29, ENH | CTRL, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codes_of(key_without_character(c.scan_code, c.control_state)), c.codes) << c.key;
    }
}

// Only the four keys above give a code that the prompt acts on; every other pair, whatever
// its key, is ignored there.
TEST(KeyLookup, NoOtherPairAnswersOrInterrupts) {
    // These are the codes that would interrupt or answer the prompt, in either case of the letter.
    auto acted_on = [](int code) {
        return code == 3 || code == 'Y' || code == 'y' || code == 'N' || code == 'n';
    };
    for (int scan = 0; scan < SCAN_CODE_ROWS; ++scan) {
        for (int column = 0; column < 4; ++column) {
            KeyCodePair pair = scan_code_table[scan][column];
            // An entry counts as a pair only with lead 0 or 224 and a second code other than 0.
            // Other entries of this table are passed over.
            bool usable = (pair.lead == 0 || pair.lead == 224) && pair.second != 0;
            // The exempt entries are Ctrl+2, Alt+2, Shift+F6 and Alt+F7, the same keys that the
            // first test pins to their codes. A key added there with an acting code must be added
            // here too, or this test fails.
            bool named =
                (scan == 3 && column == COLUMN_CTRL) || (scan == 3 && column == COLUMN_ALT) ||
                (scan == 64 && column == COLUMN_SHIFT) || (scan == 65 && column == COLUMN_ALT);
            if (usable && !named) {
                EXPECT_FALSE(acted_on(pair.second)) << "scan " << scan << " column " << column;
            }
        }
    }
    // Enhanced entries have no exemption and no filter for usable pairs: a second code of 0 is
    // valid here, as in keypad Enter's 13 and 0, and neither of those acts on the prompt.
    for (const EnhancedKeyRow& row : enhanced_key_table) {
        for (KeyCodePair pair : row.pairs) {
            // Both codes of an enhanced entry reach the prompt, the lead code included.
            EXPECT_FALSE(acted_on(pair.lead)) << "enhanced scan " << row.scan_code;
            EXPECT_FALSE(acted_on(pair.second)) << "enhanced scan " << row.scan_code;
        }
    }
}

}  // namespace
