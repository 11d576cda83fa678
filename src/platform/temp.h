// The platform's directory for temporary files, and a new file made in it.
#pragma once

#include <cstddef>

#include "platform/file.h"

namespace platform {

// Writes the directory's path, with its closing separator, into `buffer` when it fits in
// `capacity` bytes with its NUL, and returns its length. When it does not fit, returns the
// size that it needs with its NUL and leaves `buffer` alone; 0 on a failure.
std::size_t temp_directory(char* buffer, std::size_t capacity);

// Whether a file made in `directory` can be removed from it again: not where entries can only
// be added (Linux: an append-only directory), where every temporary file would stay.
bool removes_freely(const char* directory);

// Creates a new, empty, private file in `directory` whose name begins with `prefix` and that
// no file had before, writes its path into `name_out` (260 bytes) and gives its identity in
// `made`. With `kept`, the file stays open for reading and writing there, so that it never
// needs opening again by its name. 0, or -1 when no file was made.
int create_temp_file(const char* directory, const char* prefix, char* name_out, FileIdentity* made,
                     FileHandle* kept = nullptr);

}  // namespace platform
