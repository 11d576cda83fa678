#include <climits>

#include "platform/path.h"

namespace platform {

// '/' is the only separator, and it is never the second byte of a Shift_JIS, EUC-JP or UTF-8
// character, so no byte needs skipping: ':' and '\' are ordinary bytes of a name here.
bool is_path_separator(unsigned char byte) {
    return byte == '/';
}

bool is_double_byte_lead(unsigned char) {
    return false;
}

// Linux paths run to PATH_MAX, and trees that deep are common.
std::size_t prefix_buffer_size() {
    return PATH_MAX;
}

std::size_t full_name_buffer_size() {
    return PATH_MAX;
}

}  // namespace platform
