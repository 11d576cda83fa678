// Whether a standard stream leads to a terminal or console (a character device).
#pragma once

#include <cstdio>

namespace platform {

bool is_console(std::FILE* stream);

}  // namespace platform
