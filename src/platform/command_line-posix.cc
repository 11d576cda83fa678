#include <cstring>

#include "platform/command_line.h"

namespace platform {

// An absolute path begins with "/", as an option group does; a further "/" tells it apart,
// since no option letter is "/". A name in the root directory alone ("/notes.txt") stays an
// option group: written "//notes.txt", or after "--", it is a path.
bool can_be_option_group(const char* argument) {
    return !(argument[0] == '/' && std::strchr(argument + 1, '/') != nullptr);
}

}  // namespace platform
