// What a run that was killed left, found by a later one: for the Win32 backends of the copy back
// (replace-win32.cc) and of the temporary directory (temp-win32.cc). A run holds every file of
// its own open until it removes it or puts it in a file's place, so a file of ours that no
// process holds is one that a run left.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Whether no handle of any process is open on the plain file at `path`.
bool held_by_nobody(const std::string& path);

// The files beside files in `directory` (with its closing separator) under the copy back's own
// names (".ktb" and four hex digits, with ".old" or not) that nobody holds, as paths.
void find_own_left_in(const std::string& directory, std::vector<std::string>* found);

// The files in `directory` whose names are one of `prefixes` with GetTempFileNameA's hex digits
// and ".tmp" that nobody holds, as paths.
void find_temp_left_in(const std::string& directory, const char* const* prefixes, int count,
                       std::vector<std::string>* found);

}  // namespace platform
