// The platform's directory for temporary files, and a new file made in it.
#pragma once

#include <string>

#include "platform/file.h"

namespace platform {

// The directory's path, with its closing separator, into `directory`: true, or false when the
// platform gives none it can use (on Windows, also one too long for its paths).
bool temp_directory(std::string* directory);

// The environment variable that names another temporary directory, for the messages.
const char* temp_directory_variable();

// Whether a file made in `directory` can be removed from it again: not where entries can only
// be added (Linux: an append-only directory), where every temporary file would stay.
bool removes_freely(const std::string& directory);

// Creates a new, empty, private file in `directory` whose name begins with `prefix` and that
// no file had before, writes its path into `name` and gives its identity in `made`. With
// `kept`, the file stays open for reading and writing there, so that it never needs opening
// again by its name. 0, or -1 when no file was made.
int create_temp_file(const std::string& directory, const char* prefix, std::string* name,
                     FileIdentity* made, FileHandle* kept = nullptr);

}  // namespace platform
