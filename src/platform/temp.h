// The platform's directory for temporary files, and a new file made in it.
#pragma once

#include <cstddef>

namespace platform {

// Writes the directory's path, with its closing separator, into `buffer` when it fits in
// `capacity` bytes with its NUL, and returns its length. When it does not fit, returns the
// size that it needs with its NUL and leaves `buffer` alone; 0 on a failure.
std::size_t temp_directory(char* buffer, std::size_t capacity);

// Creates a new, empty file in `directory` whose name begins with `prefix` and that no file had
// before, and writes its path into `name_out` (260 bytes). 0, or -1 when no file was made.
int create_temp_file(const char* directory, const char* prefix, char* name_out);

}  // namespace platform
