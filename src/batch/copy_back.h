// The copy back: a converted text put in place of a file's old contents, so that the file ends
// wholly old or wholly new whatever fails on the way, and only while it is still the file that
// was listed and read, as it was when it was read.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"

// The listed file as the batch holds it from before its conversion to the end of its copy
// back: a handle on it (which keeps the lock of other runs off it) and its state when it was
// opened. A file whose state is another by the time of the copy back was changed by another
// program meanwhile, and is not replaced.
struct HeldFile {
    platform::FileHandle handle = platform::INVALID_FILE_HANDLE;
    platform::FileState state;
    // With --keep-date: the times it had when it was opened, which its new contents get.
    bool keep_times = false;
    platform::FileTimes times;
};

enum CopyResult : int {
    COPY_DONE = 0,
    COPY_FAILED = -1,       // the target holds its own contents
    COPY_CHANGED = -2,      // another program changed the target: it keeps what that one wrote
    COPY_BACKUP_KEPT = -3,  // a rewrite in place failed and could not be undone: see `backup`
};

// What a copy back left for the user to know: the backup that holds the target's old contents
// when a failed rewrite in place could not put them back, and the files of ours that could not
// be removed.
struct CopyNotes {
    std::string backup;
    std::vector<std::string> left_behind;
};

// Puts the contents of `source`, the file of identity `source_identity`, in place of the
// contents of the file that `target` leads to, when that is still the file `listed` (and, with
// `held`, still in the state it was). On success `now` receives the identity that the target
// has afterwards (a new one when a new file took its place; the source's own when the source
// itself was moved there, and is gone). A CopyResult; COPY_FAILED once stop_copy_backs has
// been called. `notes`, when given, receives what the result leaves to say. With
// `source_flushed` the source is whole on disk already (nothing has written it since its
// flush), and a move of it into place does not flush it again.
CopyResult copy_back(const char* source, const platform::FileIdentity& source_identity,
                     const char* target, const platform::FileIdentity& listed,
                     platform::FileIdentity* now, const HeldFile* held = nullptr,
                     CopyNotes* notes = nullptr, bool source_flushed = false);

// A rewrite in place keeps the target's old contents beside it, flushed, under the name
// "." + the file's name + BACKUP_SUFFIX until the new contents are whole; a run that was
// killed meanwhile leaves it there. True when such a backup lies beside the file that `target`
// leads to, with its path in `backup`: that file is not to be touched before someone has
// looked at both.
inline constexpr const char* BACKUP_SUFFIX = ".kotobane-backup";
bool backup_in_the_way(const char* target, std::string* backup);

// Flushes each directory that received a renamed file, once; for the end of a batch. Until
// then a crash may bring back the old contents of a file converted just before it, still whole.
void flush_copied_directories();

// How many directories the batch may hold open to flush them at its end; past that number the
// oldest is flushed at once. For a process with few descriptors to spare.
void limit_pending_directories(int count);

// For the interrupt clean-up, from any thread: no copy back starts after this. A file that a
// copy back under way has put beside its target (a new one, or the temporary file moved there)
// is removed: the target keeps its old contents, or the swap has already put the whole new
// ones in place. A rewrite in place is waited for, so that its target is whole again when this
// returns.
void stop_copy_backs();
