#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console_input.h"

namespace platform {

static_assert(sizeof(termios) <= sizeof(ConsoleMode::storage));

ConsoleHandle open_console_input() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return fd < 0 ? INVALID_CONSOLE : fd;
}

int get_console_mode(ConsoleHandle console, ConsoleMode* mode) {
    termios attributes;
    if (::tcgetattr(static_cast<int>(console), &attributes) != 0) return -1;
    std::memcpy(mode->storage, &attributes, sizeof attributes);
    return 0;
}

// No line input, no echo, no signal keys; TCSANOW keeps what was typed ahead.
int set_console_mode_raw(ConsoleHandle console) {
    termios attributes;
    if (::tcgetattr(static_cast<int>(console), &attributes) != 0) return -1;
    attributes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    attributes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    return ::tcsetattr(static_cast<int>(console), TCSANOW, &attributes) == 0 ? 0 : -1;
}

int set_console_mode(ConsoleHandle console, const ConsoleMode& mode) {
    termios attributes;
    std::memcpy(&attributes, mode.storage, sizeof attributes);
    return ::tcsetattr(static_cast<int>(console), TCSANOW, &attributes) == 0 ? 0 : -1;
}

int read_console_event(ConsoleHandle console, InputEvent* event) {
    unsigned char byte;
    ssize_t got;
    do {
        got = ::read(static_cast<int>(console), &byte, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) return -1;
    *event = InputEvent{};
    event->event_type = KEY_EVENT_TYPE;
    event->key_down = true;
    event->character = byte;
    return 0;
}

}  // namespace platform
