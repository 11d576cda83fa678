// Path syntax of the platform: which bytes separate directories, and which bytes begin a
// two-byte character whose second byte must never be taken for a separator.
#pragma once

namespace platform {

bool is_path_separator(unsigned char byte);
bool is_double_byte_lead(unsigned char byte);

}  // namespace platform
