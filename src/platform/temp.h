// The platform's directory for temporary files, and a new file made in it.
#pragma once

#include <string>
#include <vector>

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

// A new, empty, private file in `directory` that has no name at all (Linux: O_TMPFILE), held
// open for reading and writing in `handle`: nothing of it is ever under a name there, and it
// goes with its last handle, however the process ends. `reopen` receives a path through which
// this process alone opens that file again. 0, or -1 where the platform or the directory's
// file system cannot make one (the caller then makes a named one).
int create_unnamed_temp_file(const std::string& directory, FileHandle* handle, FileIdentity* made,
                             std::string* reopen);

// Gives the unnamed file that create_unnamed_temp_file made in `directory` a fresh name there,
// beginning with `prefix` and six characters that no file had, into `path`: 0, or -1.
int name_unnamed_file(const std::string& directory, FileHandle handle, const char* prefix,
                      std::string* path);

// Whether what is written under `directory` survives a power cut: not on a file system that
// lives in memory alone (Linux: tmpfs, ramfs).
bool survives_power_cut(const std::string& directory);

// Flushes the directory's entries to disk, after a file of ours there was named or removed:
// 0, or -1.
int flush_directory(const std::string& directory);

// The files that an earlier run left in `directory` when it was killed, whose names begin with
// one of `prefixes` and six characters of ours: the user's own plain files that no run holds
// now. Their paths go into `found`.
void find_left_in(const std::string& directory, const char* const* prefixes, int prefix_count,
                  std::vector<std::string>* found);

}  // namespace platform
