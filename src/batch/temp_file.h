// The temporary files of the files under conversion, made, named, tracked and removed here
// alone: by the batch, and by the interrupt's clean-up from any thread. Each gets a fresh name
// in the temporary directory, so that a name once freed is never used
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

// The run's temporary directory, or the one that the platform named when it could not be used;
// empty before begin_temp_files.
std::string temp_directory_in_use();

// A temporary file for the next conversion, taken until it is given back or removed: one made
// before and given back (whatever a conversion left in it is emptied by the next), or a new one
// under a fresh name. A batch that converts files ahead holds several at once. False when none
// could be made, or once the clean-up has begun.
bool next_temp_file(TempFile* file);

// The batch is done with `file` for now: it stays for the next conversion.
void give_back_temp_file(const TempFile& file);

// Whether `identity` is one of the temporary files', which the batch never lists.
bool is_temp_file(const platform::FileIdentity& identity);

// Removes `file` when the file at its name is still the one made, after its copy back (gone
// already when the copy back moved it into a file's place); one of ours that cannot be removed
// is named on standard error.
void remove_temp_file(const TempFile& file);

// Removes every temporary file of the run as remove_temp_file does: at the entry's last step
// and in the interrupt's clean-up, from any thread. Making and naming a file are one step to
// this call, so that it never finds a file made but not yet named; a file that someone else
// put at a name of ours is left alone.
void remove_temp_files();

// A private file under a fresh name beginning with `prefix` in the platform's temporary
// directory as it is now, kept open in `handle`, so that it never needs opening again by its
// name: for the backup of a rewrite in place that cannot lie beside its file. 0, or -1 with
// nothing made.
int make_file_in_temp(const char* prefix, TempFile* file, platform::FileHandle* handle);
