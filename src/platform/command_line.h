// What the platform's file names leave of the command's option syntax.
#pragma once

namespace platform {

// Whether an argument that begins with "/" or "-" may be read as an option group at all, or
// is plainly a file name of this platform, and so a pattern.
bool can_be_option_group(const char* argument);

}  // namespace platform
