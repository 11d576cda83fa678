// What the key tables' tests and the terminal decoder's share: short names of the modifier
// flags, and the codes that a key press gives at the prompt.
#pragma once

#include <cstdint>
#include <vector>

#include "console/confirm.h"

namespace confirm_test {

inline constexpr std::uint32_t ALT = platform::LEFT_ALT_PRESSED;
inline constexpr std::uint32_t CTRL = platform::LEFT_CTRL_PRESSED;
inline constexpr std::uint32_t SHIFT = platform::SHIFT_PRESSED;
inline constexpr std::uint32_t ENH = platform::ENHANCED_KEY;

// The codes read_key gives for a key press: its character, or the pair; none when the key
// gives nothing.
inline std::vector<int> codes_of(const platform::InputEvent& event) {
    if (event.character != 0) return {event.character};
    KeyCodePair pair;
    if (!look_up_key(event, &pair)) return {};
    return {pair.lead, pair.second};
}

}  // namespace confirm_test
