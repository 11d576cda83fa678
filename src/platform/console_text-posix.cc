#include "platform/console_text.h"

namespace platform {

// A terminal shows the bytes in the locale's encoding, which the texts are in already.
OwnTextForm own_text_form(bool) {
    return OWN_TEXT_AS_IS;
}

ConsoleTextResult write_console_text(std::FILE*, const char*, std::size_t) {
    return CONSOLE_TEXT_NOT_CONVERTED;
}

// A terminal shows the names' own bytes, as ls writes them.
ConsoleTextResult write_console_name(std::FILE*, const char*, std::size_t) {
    return CONSOLE_TEXT_NOT_CONVERTED;
}

}  // namespace platform
