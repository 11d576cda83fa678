/*
 * Asks isatty about the stream's descriptor; a failed query counts as no terminal.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace platform {

bool is_console(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

}  // namespace platform
