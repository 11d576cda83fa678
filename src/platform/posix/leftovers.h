// The files that a killed run left in a directory, for the POSIX backends of the temporary
// directory and of the copy back.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The entries of the directory open at `folder` whose names are one of `prefixes` and six
// letters or digits: the user's own plain files that no run holds locked now (a run holds every
// file of its own that has a name). Each goes into `found` as `shown` + its name.
void scan_left_behind(int folder, const std::string& shown, const char* const* prefixes,
                      int prefix_count, std::vector<std::string>* found);

}  // namespace platform
