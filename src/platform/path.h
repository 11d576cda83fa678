// Path syntax of the platform: which bytes separate directories, and which bytes begin a
// two-byte character whose second byte must never be taken for a separator.
#pragma once

#include <cstddef>

namespace platform {

bool is_path_separator(unsigned char byte);
bool is_double_byte_lead(unsigned char byte);

// The room, with the NUL, that the batch gives the directory part of a pattern and the full
// name of a match: as long as the platform's own paths run.
std::size_t prefix_buffer_size();
std::size_t full_name_buffer_size();

}  // namespace platform
