#include <windows.h>

#include "platform/path.h"

namespace platform {

bool is_path_separator(unsigned char byte) {
    return byte == '\\' || byte == '/' || byte == ':';
}

// The lead bytes of the ANSI code page, in which the system hands us the names: on code page
// 932 exactly 0x81-0x9F and 0xE0-0xFC, on a single-byte code page none, so that a name such
// as "é\" (e9 5c) keeps its separator.
bool is_double_byte_lead(unsigned char byte) {
    return IsDBCSLeadByte(byte) != FALSE;
}

// MAX_PATH for the directory part, and twice that for the part and a found name.
std::size_t prefix_buffer_size() {
    return MAX_PATH;
}

std::size_t full_name_buffer_size() {
    return 2 * MAX_PATH;
}

}  // namespace platform
