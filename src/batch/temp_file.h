// The temporary files of the files under conversion, made, named, tracked and removed here
// alone: by the batch, and by the interrupt's clean-up from any thread. Where the platform can,
// a temporary file has no name at all (it goes with its last handle, however the process
// ends); else it gets a fresh name in the temporary directory, so that a name once freed is
// never used again and nobody can stop a batch by taking it, and nothing at that name is
// opened, used or removed unless it is the file made there. Each is held open from its making,
// so that its flush goes through a handle that saw every write of it.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"

// A file of ours in the temporary directory: how this process opens it (its name, or a path
// through its handle), which file it is, and the handle that holds it.
struct TempFile {
    std::string path;
    platform::FileIdentity identity;
    platform::FileHandle handle = platform::INVALID_FILE_HANDLE;
    bool named = true;  // false: no name anywhere
};

// Finds the run's temporary directory and makes the first temporary file there, before the
// first pattern: 0, or -1 with its message (the directory cannot hold it, or no file could be
// made there). The files that a killed run of the user's left there are named first.
int begin_temp_files();

// The run's temporary directory, or the one that the platform named when it could not be used;
// empty before begin_temp_files.
std::string temp_directory_in_use();

// A temporary file for the next conversion, taken until it is given back, handed over or
// removed: one made before and given back (whatever a conversion left in it is emptied by the
// next), or a new one. A batch that converts files ahead holds several at once. False when none
// could be made, or once the clean-up has begun.
bool next_temp_file(TempFile* file);

// The batch is done with `file` for now: it stays for the next conversion.
void give_back_temp_file(const TempFile& file);

// The file has become a target's new file (its handle and, when it had one, its name are the
// copy back's now): it is no temporary file any more.
void hand_over_temp_file(const TempFile& file);

// Whether `identity` is one of the temporary files', which the batch never lists.
bool is_temp_file(const platform::FileIdentity& identity);

// Removes `file` after its copy back: closed, and when it has a name, removed when the file at
// its name is still the one made, and the directory flushed after it; one of ours that cannot
// be removed is named on standard error.
void remove_temp_file(const TempFile& file);

// Removes every temporary file of the run that has a name as remove_temp_file does: at the
// entry's last step and in the interrupt's clean-up, from any thread (the unnamed ones go with
// the process). Making and naming a file are one step to this call, so that it never finds a
// file made but not yet named; a file that someone else put at a name of ours is left alone.
void remove_temp_files();

// Removes every temporary file of the run as remove_temp_file does, closed: for the batch's end,
// on its own thread, once no conversion holds one.
void end_temp_files();

// A private file for the backup of a rewrite in place that cannot lie beside its file, in the
// platform's temporary directory as it is now, kept open in `handle`, so that it never needs
// opening again by its name: unnamed where the platform can make it so (name_file_in_temp
// names it once it is whole), else under a fresh name beginning with `prefix`. 0, or -1 with
// nothing made.
int make_file_in_temp(const char* prefix, TempFile* file, platform::FileHandle* handle);

// Gives the unnamed file that make_file_in_temp made a fresh name beginning with `prefix` in
// the directory where it was made, and flushes that directory: 0, or -1. A named one keeps
// its name (its directory is flushed all the same).
int name_file_in_temp(const char* prefix, TempFile* file);

// The directory that holds a file of the temporary directory is flushed after the file's
// removal: 0, or -1.
int flush_temp_directory(const TempFile& file);
