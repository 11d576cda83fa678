// The matcher of the POSIX search: '*' is any run of characters, '?' one character of the
// locale's multibyte encoding; every other byte, '[' and '\' included, stands for itself.
#pragma once

namespace platform {

bool wildcard_match(const char* pattern, const char* name);

}  // namespace platform
