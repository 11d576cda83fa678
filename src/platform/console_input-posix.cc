#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console_input.h"
#include "platform/posix/terminal_keys.h"
#include "platform/signals.h"

namespace platform {

static_assert(sizeof(termios) <= sizeof(ConsoleMode::storage));

namespace {

// How long the bytes of one key's sequence may trail its ESC: a terminal sends them at once,
// while a person pressing Esc and then another key takes far longer.
constexpr int SEQUENCE_WAIT_MS = 50;

// The decoder and the events it has completed but not yet given outlive each read, so that
// a sequence or a pair of events split across reads is not lost. There is one terminal.
TerminalKeyDecoder decoder;
InputEvent decoded[MAX_DECODED_EVENTS];
int decoded_count = 0;
int decoded_next = 0;

// The signal with which job control refused the last terminal call, caught instead of acted on.
volatile sig_atomic_t refused_by = 0;

void note_refusal(int signal_number) {
    refused_by = signal_number;
}

// Job control stops a process that sets the terminal's mode (SIGTTOU) or reads it (SIGTTIN)
// from the background inside that call, and the kernel starts the call again once the process
// is continued: still in the background, it stops the process again before an interrupt sent
// meanwhile has had its clean-up done. So the main flow runs such a call with the signal
// caught: the kernel then refuses it (or fails it with EIO in an orphaned process group, where
// nothing may stop), and the process stops here, outside any call. Once continued, interrupts
// that came meanwhile are taken first, then the call is tried again.
template <typename Call>
auto outside_job_stops(int fd, int signal_number, Call call) {
    // A thread that blocks the signal (the clean-up's), or a process that ignores it, is let
    // through by the kernel in the background as well: nothing to catch, nothing to change.
    sigset_t mask;
    struct sigaction previous;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    ::sigaction(signal_number, nullptr, &previous);
    if (sigismember(&mask, signal_number) == 1 || previous.sa_handler != SIG_DFL) return call();

    struct sigaction catching = {};
    catching.sa_handler = note_refusal;  // no SA_RESTART: a refused call gives EINTR
    sigemptyset(&catching.sa_mask);
    for (;;) {
        refused_by = 0;
        ::sigaction(signal_number, &catching, nullptr);
        auto result = call();
        int error = errno;
        ::sigaction(signal_number, &previous, nullptr);
        if (result >= 0 || error != EINTR) {
            errno = error;
            return result;
        }
        // Where the handler's run is deferred, the terminal's foreground tells the refusal.
        bool refused = refused_by != 0;
        if (!refused) {
            pid_t foreground = ::tcgetpgrp(fd);
            refused = foreground >= 0 && foreground != ::getpgrp();
        }
        if (!refused) continue;
        // As the kernel would have stopped it, with the same signal; in a process group that
        // has meanwhile become orphaned the stop is dropped, and the next try fails instead.
        settle_signals();
        ::kill(::getpid(), signal_number);
        settle_signals();
    }
}

// 1 when a byte can be read, 0 when none came within `timeout_ms`, -1 on failure.
int wait_for_byte(int fd, int timeout_ms) {
    pollfd entry = {fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    return ready == 0 ? 0 : 1;
}

// One byte at a time, so that what was typed after the key stays in the terminal. A terminal
// that hung up reads as its end or as EIO; the hangup signal that a closed terminal is here
// may reach us later than that, or only through the shell, so it is raised here as well, and
// any that was on its way merges with it.
int read_byte(int fd, unsigned char* byte) {
    ssize_t got;
    do {
        got = outside_job_stops(fd, SIGTTIN, [&] { return ::read(fd, byte, 1); });
    } while (got < 0 && errno == EINTR);
    if (got == 1) return 0;
    if (got == 0 || errno == EIO) {
        ::kill(::getpid(), SIGHUP);
        return CONSOLE_CLOSED;
    }
    return -1;
}

// TCSANOW keeps what was typed ahead.
int set_terminal_mode(int fd, const termios& attributes) {
    int result =
        outside_job_stops(fd, SIGTTOU, [&] { return ::tcsetattr(fd, TCSANOW, &attributes); });
    return result == 0 ? 0 : -1;
}

}  // namespace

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

// No line input and no echo. Ctrl-C and the suspend key come in as keys, while the terminal's
// quit key stays the break interrupt, as Ctrl-Break stays one at a console read this way.
int set_console_mode_raw(ConsoleHandle console) {
    termios attributes;
    if (::tcgetattr(static_cast<int>(console), &attributes) != 0) return -1;
    attributes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    attributes.c_lflag |= ISIG;
    attributes.c_cc[VINTR] = _POSIX_VDISABLE;
    attributes.c_cc[VSUSP] = _POSIX_VDISABLE;
    attributes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    return set_terminal_mode(static_cast<int>(console), attributes);
}

int set_console_mode(ConsoleHandle console, const ConsoleMode& mode) {
    termios attributes;
    std::memcpy(&attributes, mode.storage, sizeof attributes);
    return set_terminal_mode(static_cast<int>(console), attributes);
}

int read_console_event(ConsoleHandle console, InputEvent* event) {
    int fd = static_cast<int>(console);
    for (;;) {
        if (decoded_next < decoded_count) {
            *event = decoded[decoded_next++];
            return 0;
        }
        decoded_count = 0;
        decoded_next = 0;
        if (key_sequence_pending(decoder)) {
            int ready = wait_for_byte(fd, SEQUENCE_WAIT_MS);
            if (ready < 0) return -1;
            if (ready == 0) {
                decoded_count = finish_key_sequence(&decoder, decoded);
                continue;
            }
        }
        unsigned char byte;
        int got = read_byte(fd, &byte);
        if (got != 0) return got;
        decoded_count = decode_key_byte(&decoder, byte, decoded);
    }
}

}  // namespace platform
