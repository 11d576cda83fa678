// The command's very first step, before the libraries set themselves up and before main: the
// interrupts are held (platform/signals.h). Linked into the command alone, so that programs
// that link the library (its tests) keep their interrupts.

#include "platform/signals.h"

namespace {

void hold_at_start(int, char**, char**) {
    platform::hold_interrupts();
}

// The ELF loader runs the executable's .preinit_array before every other initialiser.
__attribute__((section(".preinit_array"), used)) void (*const hold_entry)(int, char**,
                                                                          char**) = hold_at_start;

}  // namespace
