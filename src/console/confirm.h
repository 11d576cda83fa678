// The Y/N confirmation before each file, read as a single key press at the console.
#pragma once

#include <cstdint>

#include "platform/console_input.h"

struct KeyCodePair {
    std::uint8_t lead;
    std::uint8_t second;
};

// The four states of the modifier keys, in the order of the tables' columns.
enum KeyColumn : int { COLUMN_PLAIN = 0, COLUMN_SHIFT = 1, COLUMN_CTRL = 2, COLUMN_ALT = 3 };

struct EnhancedKeyRow {
    std::uint16_t scan_code;
    KeyCodePair pairs[4];
};

inline constexpr int ENHANCED_KEY_ROWS = 12;
inline constexpr int SCAN_CODE_ROWS = 89;

extern const EnhancedKeyRow enhanced_key_table[ENHANCED_KEY_ROWS];
extern const KeyCodePair scan_code_table[SCAN_CODE_ROWS][4];

// -1 when nothing is held, else the second code of the last two-code key.
extern int pending_key;

// 1 for yes, 0 for no; writes the prompt and the answer on standard error. With no console
// to read, the file is declined and "N" shown, so that an unattended run changes nothing.
int ask_confirmation();

// Whether a console to ask at is there: its input is opened (and kept for the prompt) at the
// first call. For the run to refuse /E at once where no key could answer.
bool can_ask();

// The next key code: 1..255 a character; 0 or 224 and then a second code for a key without
// one; -1 when no console input can be read.
int read_key();

// Looks up a key press without a character: true and the pair when the key has one.
bool look_up_key(const platform::InputEvent& event, KeyCodePair* pair);

// Puts the console's input mode back when a read is under way; for the interrupt clean-up,
// which must not wait for the main flow: this never does.
void restore_console_input();
