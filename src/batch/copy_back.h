// The copy back: a converted text put in place of a file's old contents, so that the file ends
// wholly old or wholly new whatever fails on the way (a power cut included), and only while it
// is still the file that was listed and read, as it was when it was read.
//
// Every replacement by a new file takes the same steps, in this order: the new file gets the
// whole text and everything else the old one carries (owner, mode, access list, flags,
// extended attributes, with --keep-date its times), a name beside the target, and is flushed;
// it is exchanged with the old file in one step; the directory is flushed; only then is the
// old file freed. Until the directory is flushed a crash finds the old file under its name or
// the new one, both whole; a name never leads to blocks that another file reused. A batch may
// take these steps for a group of files at once (one flush of each directory for the group).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/replace.h"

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
    COPY_PASSED = -4,       // not tried, for what another program or user does: see `reason`
};

// What a copy back left for the user to know: the backup that holds the target's old contents
// when a failed rewrite in place could not put them back, the files of ours that could not be
// removed, what a failure came to, why a file was passed over (a FileMessageId, about
// `reason_about`), and the files that a killed run left beside the target.
struct CopyNotes {
    std::string backup;
    std::vector<std::string> left_behind;
    platform::FailureKind failure = platform::FAILURE_NONE;
    int reason = -1;
    std::string reason_about;
    std::vector<std::string> left_by_earlier_run;
};

// The converted text of one file: its temporary file, held open.
struct ConvertedText {
    std::string path;  // how this process opens it again
    platform::FileIdentity identity;
    platform::FileHandle handle = platform::INVALID_FILE_HANDLE;
    bool named = true;  // false: a file with no name, which may itself become the target
};

// Puts the contents of the temporary file `text` in place of the contents of the file that
// `target` leads to, when that is still the file `listed` (and, with `held`, still in the
// state it was): all the steps above for one file, or a rewrite in place. On success `now`
// receives the identity that the target has afterwards (a new one when a new file took its
// place; the temporary file's own when it was itself put there: `*moved` is then true, and the
// temporary file and its handle are the target's now). A CopyResult; COPY_FAILED once
// stop_copy_backs has been called. `notes`, when given, receives what the result leaves to
// say. A rewrite in place may close `held`'s handle (its lock then stays with the file until
// the rewrite ends).
CopyResult copy_back(const ConvertedText& text, const char* target,
                     const platform::FileIdentity& listed, platform::FileIdentity* now,
                     HeldFile* held = nullptr, CopyNotes* notes = nullptr, bool* moved = nullptr);

// The same for a temporary file given by its path alone.
CopyResult copy_back(const char* source, const platform::FileIdentity& source_identity,
                     const char* target, const platform::FileIdentity& listed,
                     platform::FileIdentity* now, HeldFile* held = nullptr,
                     CopyNotes* notes = nullptr);

// ---- The steps, for a batch that replaces a group of files at once ----

// One file on its way: made by ready_beside, then flushed (on any thread), put in place,
// committed with its group and freed, or dropped at any step before its commit.
struct Replacement;
struct ReplacementGone {
    void operator()(Replacement* replacement) const;  // whatever of it is beside the target goes
};
using ReplacementPtr = std::unique_ptr<Replacement, ReplacementGone>;

enum ReadyResult : int {
    READY = 0,        // the new file is whole beside the target, to be flushed
    READY_ALONE = 1,  // this file is rewritten in place: copy_back alone does it
};

// Makes the new file of `target` from `text` beside it, with everything it is to carry, named
// but not flushed: READY with `*made` (whose new file may be `text` itself: its handle is then
// the replacement's), READY_ALONE, or a CopyResult of failure with `notes`.
int ready_beside(const ConvertedText& text, const char* target,
                 const platform::FileIdentity& listed, HeldFile* held, ReplacementPtr* made,
                 CopyNotes* notes);

// The new file's handle, to be flushed (flush_file) on any thread, once; the identity that the
// target has once the replacement is in place; and whether the temporary file itself is the
// target's now (its handle is then the replacement's, closed with it).
platform::FileHandle new_file_of(const Replacement& replacement);
platform::FileIdentity new_identity_of(const Replacement& replacement);
bool moved_text(const Replacement& replacement);

// Exchanges the flushed new file with the old one, after a last look at the held file and at
// both names: COPY_DONE (the replacement waits for its commit), READY_ALONE (this directory
// cannot exchange two names: copy_back rewrites the file in place), or COPY_FAILED /
// COPY_CHANGED with the new file removed.
int put_in_place(Replacement* replacement, CopyNotes* notes);

// Flushes the directory of each replacement put in place, once for each directory: a
// replacement whose directory could not be flushed is exchanged back (its old file under its
// name again) and fails; each gets its result in `results` (COPY_DONE for a committed one) and
// its failure in `notes`, both in the order given.
void commit_replacements(const std::vector<Replacement*>& replacements,
                         std::vector<CopyResult>* results, std::vector<CopyNotes>* notes);

// Frees the old file of a committed replacement and lets it go; on any thread.
void free_replacement(ReplacementPtr replacement);

// Lets a replacement go that is not to be put in place (or failed): its new file removed.
void drop_replacement(ReplacementPtr replacement);

// The files of ours that the copy backs could not remove since the last call, for the notes of
// a batch's end.
void take_left_behind(std::vector<std::string>* paths);

// ---- Backups ----

// A rewrite in place keeps the target's old contents in a backup until the new contents are
// whole: beside the file, under the name "." + the file's name + BACKUP_SUFFIX, or (where the
// file's directory takes no file of ours) in the temporary directory, under a name beginning
// "kotobane-backup-". Where it lies is recorded in the file itself while it is there. A run that
// was killed meanwhile leaves it; a later run finds it through that record, and takes for its
// backup only a plain file with one name, private to the file's owner and owned by them, at
// the place recorded: true then, with its path in `backup`, and that file is not to be touched
// before someone has looked at both. A record of a backup that is gone is dropped. `held` is the
// file, held open.
inline constexpr const char* BACKUP_SUFFIX = ".kotobane-backup";
bool backup_in_the_way(const char* target, platform::FileHandle held, std::string* backup);
// The same for a file not held yet: opened for the look, and closed again.
bool backup_in_the_way(const char* target, std::string* backup);

// For the interrupt clean-up, from any thread: no copy back starts after this. A new file that
// a copy back under way has put beside its target is removed: the target keeps its old
// contents; an old file that an exchange has put beside it is freed once the directory is
// flushed. A rewrite in place is waited for, so that its target is whole again when this
// returns.
void stop_copy_backs();
