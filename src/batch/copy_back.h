// The copy back: a converted text put in place of a file's old contents, so that the file ends
// wholly old or wholly new whatever fails on the way, and only while it is still the file that
// was listed and read.
#pragma once

#include "platform/file.h"

// Puts the contents of `source`, the file of identity `source_identity`, in place of the
// contents of the file that `target` leads to, when that is still the file `listed`. On
// success `now` receives the identity that the target has afterwards (a new one when a new
// file took its place; the source's own when the source itself was moved there, and is gone). 0, or
// -1 when the target still holds its own contents. Refused (-1) once stop_copy_backs has been
// called.
int copy_back(const char* source, const platform::FileIdentity& source_identity, const char* target,
              const platform::FileIdentity& listed, platform::FileIdentity* now);

// Flushes each directory that received a renamed file, once; for the end of a batch. Until
// then a crash may bring back the old contents of a file converted just before it, still whole.
void flush_copied_directories();

// For the interrupt clean-up, from any thread: no copy back starts after this. A file that a
// copy back under way has put beside its target (a new one, or the temporary file moved there)
// is removed: the target keeps its old contents, or the swap has already put the whole new
// ones in place. A rewrite in place is waited for, so that its target is whole again when this
// returns.
void stop_copy_backs();
