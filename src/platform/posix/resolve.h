// Names looked up one component at a time, so that no symbolic link planted by another user
// steers the command: a link, in the directory part or at the end, is followed only when its
// owner is the user who runs the command or the owner of what it leads to. The kernel applies
// that rule only in sticky directories that all may write; here it holds in every directory.
#pragma once

#include <string>

namespace platform {

// Where a name leads: the directory that holds the entry (a descriptor of it, opened O_PATH)
// and the entry's name there, or "." when the name leads to a directory itself. The entry may
// be missing; a link is left at the end only when it was not to be followed.
struct Resolved {
    int folder = -1;
    std::string name;
};

// Resolves `path` from the working directory, following links by the rule above (the last one
// too when `follow_last` is set): 0, or -1 with errno (EACCES for a link refused, ELOOP for
// too many). The caller closes `folder`.
int resolve_name(const char* path, bool follow_last, Resolved* out);

}  // namespace platform
