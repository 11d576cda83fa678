#include "platform/posix/wildcard.h"

#include <cstring>
#include <cwchar>

namespace platform {

namespace {

// The length of the character that begins at `text` (not empty); a byte that begins no valid
// character counts as one.
std::size_t character_length(const char* text) {
    std::mbstate_t state{};
    std::size_t length = std::mbrlen(text, std::strlen(text), &state);
    if (length == 0 || length == static_cast<std::size_t>(-1) ||
        length == static_cast<std::size_t>(-2)) {
        return 1;
    }
    return length;
}

}  // namespace

// Iterative, with one backtrack point: the last '*' seen, which takes one more character of
// the name each time the rest fails. Linear in practice and never recursive.
bool wildcard_match(const char* pattern, const char* name) {
    const char* star_pattern = nullptr;
    const char* star_name = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star_pattern = ++pattern;
            star_name = name;
        } else if (*pattern == '?') {
            ++pattern;
            name += character_length(name);
        } else if (*pattern != '\0' && *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star_pattern != nullptr) {
            star_name += character_length(star_name);
            pattern = star_pattern;
            name = star_name;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

}  // namespace platform
