// Puts the contents of one file in place of another's, so that the target ends either wholly
// with its old contents or wholly with the new ones, whatever fails on the way.
#pragma once

namespace platform {

// 0 when `target` now holds the contents of `source`; -1 when it still holds its own.
// Refused (-1) once stop_replacements has been called.
int replace_contents(const char* source, const char* target);

// For the interrupt clean-up, from any thread: no replacement starts after this. A new file
// that a replacement under way has made beside its target is removed (the target keeps its
// old contents, or the rename has already put the whole new ones in place); a rewrite in
// place is waited for, so that its target is whole again when this returns.
void stop_replacements();

}  // namespace platform
