// The temporary file of the file under conversion, made, named, tracked and removed here
// alone: by the batch, and by the interrupt's clean-up from any thread. Each file gets one
// under a fresh name in the temporary directory, so that a name once freed is never used
// again and nobody can stop a batch by taking it; nothing at that name is opened, used or
// removed unless it is the file made there.
#pragma once

#include <string>

#include "platform/file.h"

// A file of ours in the temporary directory: where it is, and which file it is.
struct TempFile {
    std::string path;
    platform::FileIdentity identity;
};

// Finds the run's temporary directory and makes the first temporary file there, before the
// first pattern: 0, or -1 with its message (the directory cannot hold it, or no file could be
// made there).
int begin_temp_files();

// The temporary file for the next conversion: the one made before, or, once that is gone
// (removed, or moved into a file's place by its copy back), a new one under a fresh name.
// False when none could be made, or once the clean-up has begun.
bool next_temp_file(TempFile* file);

// Whether `identity` is the temporary file's, which the batch never lists.
bool is_temp_file(const platform::FileIdentity& identity);

// Removes the temporary file when the file at its name is still the one made: after its copy
// back, at the entry's last step and in the interrupt's clean-up, from any thread. Making and
// naming it are one step to this call, so that it never finds a file made but not yet named;
// a file that someone else put at the name is left alone, and one of ours that cannot be
// removed is named on standard error.
void remove_temp_file();

// A private file under a fresh name beginning with `prefix` in the platform's temporary
// directory as it is now, kept open in `handle`, so that it never needs opening again by its
// name: for the backup of a rewrite in place that cannot lie beside its file. 0, or -1 with
// nothing made.
int make_file_in_temp(const char* prefix, TempFile* file, platform::FileHandle* handle);
