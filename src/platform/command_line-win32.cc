#include "platform/command_line.h"

namespace platform {

// A Windows path begins with a drive letter or "\", so every argument that begins with "/" or
// "-" may be an option group.
bool can_be_option_group(const char*) {
    return true;
}

}  // namespace platform
