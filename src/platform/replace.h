// The platform's part of a copy back: the steps out of which the batch puts a converted text in
// place of a file's old contents. Which steps run, in what order, and what is checked between
// them is the batch's; each call here does one thing and gives 0 for success, -1 otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace platform {

// The directory that holds the file a listed name leads to (links followed), held open so that
// every later step works in that very directory, and the file's own name there.
struct Place {
    std::intptr_t folder = -1;  // the platform's handle of the directory, where it has one
    std::string directory;      // its path, with the closing separator
    std::string name;           // the file's name in it
    // Entries may be made there but never removed or renamed (Linux: chattr +a): nothing of
    // ours is to be made there, since it would stay.
    bool append_only = false;
};

// What a directory entry is, read without following a link there.
struct EntryFacts {
    FileIdentity identity;
    bool plain = false;        // a regular file, not a link, directory or device
    unsigned long links = 0;   // the number of names the file has
    bool keeps_owner = false;  // a new file of ours can be given its owner and group
    bool ours = false;         // owned by the user who runs the command
    std::uint32_t mode = 0;    // the permission bits, where the platform has them
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // What grants access beyond the mode (a POSIX access list), as the platform stores it;
    // empty for nothing, or where it could not be read.
    std::string access_list;
};

// Finds the place of the file that `target` leads to and opens its directory.
int find_place(const char* target, Place* place);
// The place of the entry `path` itself: its directory found, its last component not followed.
int find_entry_place(const char* path, Place* place);
void leave_place(Place* place);
// The identity of the place's directory: 0, or -1 where the platform keeps no handle of it.
int place_identity(const Place& place, FileIdentity* identity);

int entry_facts(const Place& place, const char* name, EntryFacts* facts);
// The identity of the entry, when it is a plain file (its facts without the rest): 0, or -1.
int entry_identity(const Place& place, const char* name, FileIdentity* identity);

// Whether the system's paths reach the files that a copy back makes beside the file that
// `target` leads to (Windows: MAX_PATH), so that it can be replaced at all.
bool has_room_beside(const char* target);

// Whether the user may make and remove entries in the place's directory.
bool may_change_entries(const Place& place);

// A new, empty, private file in the place's directory under a fresh name beginning ".ktb",
// made so that nothing else can be at that name; the name goes into `name`.
FileHandle create_beside(const Place& place, std::string* name);

// Moves the file of ours at `from`'s name, when it is the file of identity `expected`, into the
// place's directory under a name that nothing else has there (a fresh one beginning ".ktb", or
// its own where the platform swaps only what lies there already), which goes into `name`. -1,
// with nothing moved, where that is not one step on one file system, or where others could
// have put a file of theirs at `from`'s name (a directory that others may change).
int move_beside(const Place& from, const FileIdentity& expected, const Place& place,
                std::string* name);

// What else a file carries beyond its contents, mode, owner and access list, for a new file to
// be given: its extended attributes (a file's capabilities and security label among them) and
// the inode flags that a user may set (Linux: chattr's), as the platform stores them.
struct CarriedAttributes {
    std::vector<std::pair<std::string, std::string>> extended;  // name, value
    bool has_flags = false;
    std::uint32_t flags = 0;
};

// Reads what the place's file carries: 0, or -1 when it could not be read whole. `held`, when
// given, is that file open already.
int read_attributes(const Place& place, CarriedAttributes* attributes,
                    FileHandle held = INVALID_FILE_HANDLE);

// Give a new file the old one's inode flags (to an empty file: some can be set on no other),
// and its extended attributes (last, after its contents, owner and mode: a write or a change of
// owner takes a file's capabilities away). -1 when one of them could not be given.
int give_flags(FileHandle file, const CarriedAttributes& attributes);
int give_extended(FileHandle file, const CarriedAttributes& attributes);

// Puts back what writing over the old file itself has taken away (its capabilities), where
// that may be done.
void keep_extended(FileHandle file, const CarriedAttributes& attributes);

// Give a new file the old one's owner and group, and its permission bits with its access list
// (never the one that the new file took from its directory). The owner and group come first: a
// change of owner clears the set-user-ID and set-group-ID bits.
// With `changed`, it is told whether the owner or group had to be changed.
int give_owner(FileHandle file, const EntryFacts& facts, bool* changed = nullptr);
int give_mode(FileHandle file, const EntryFacts& facts);

// Puts the old file's permission bits back when writing over it has cleared some of them.
void keep_mode(FileHandle file, const EntryFacts& facts);

// Flushes the file's contents and everything the file system knows of it to disk, through a
// handle that was open before its first write (a failed write-back is reported once, and only
// to the handles open when it failed): 0, or -1 (last_failure tells why). A flush that failed
// is never asked again: what it could not write is lost.
int flush_file(FileHandle file);
// Flushes the open files together: as one flush of the file system that holds them where the
// platform can (Linux: syncfs, then each file's own write-back asked through its handle, which
// tells a failure of that file's data alone), else one by one. Each file's result goes into
// `failures` in their order: FAILURE_NONE when it is whole on disk, else what its failure came
// to. A file whose flush failed is never flushed again by this call.
void flush_files(const std::vector<FileHandle>& files, std::vector<FailureKind>* failures);

// Flushes the place's directory; where it cannot be opened for that (the user may search and
// write it but not read it), the whole file system that holds it, through `on_same` (a file of
// ours there) when given, else through the file at the place's name.
int flush_place(const Place& place, FileHandle on_same = INVALID_FILE_HANDLE);

enum SwapResult : int {
    SWAP_DONE = 0,          // the new file is at the place's name; the old one at `displaced`
    SWAP_FAILED = -1,       // nothing moved
    SWAP_UNSUPPORTED = -2,  // nothing moved, and this directory cannot swap: rewrite in place
};

// Puts the new file (closed or only read, at `new_name` in the place's directory) at the
// place's name in one step, and whatever was at that name under `displaced` in the same
// directory, so that the caller can see what it swapped out before anything is lost.
SwapResult swap_into_place(const Place& place, const std::string& new_name, std::string* displaced);

// Undoes a swap: what was displaced goes back to the place's name, and the new file is either
// back at `new_name` or gone.
int undo_swap(const Place& place, const std::string& new_name, const std::string& displaced);

// Removes the entry `name` of the place's directory when it is the file of that identity: 0;
// -1 when it is and could not be removed; NOT_OURS when it is gone or another file.
inline constexpr int NOT_OURS = -2;
int remove_entry(const Place& place, const std::string& name, const FileIdentity& identity);

// A new, empty, private file in the place's directory for a copy that must never be seen
// half-made under its own name: one with no name at all where the platform can make it (then
// `name` is empty), else one under a fresh name beginning ".ktb", which goes into `name`.
FileHandle create_unnamed_beside(const Place& place, std::string* name);

// Gives the file that create_unnamed_beside made (`name` as it gave it) the name `final_name`
// in the place's directory, when nothing has that name yet: 0, or -1 with nothing renamed.
// Where a leading '.' does not keep a file out of listings, the file is marked hidden.
int name_beside(const Place& place, FileHandle file, const std::string& name,
                const std::string& final_name);

// A new, empty, private file in the place's directory that is to take the target's place: one
// with no name where the platform can make it (then `name` is empty, and link_beside names it
// once it is whole), else as create_beside makes it.
FileHandle create_new_beside(const Place& place, std::string* name);

// Gives a file of ours that has no name yet (made by create_unnamed_beside, or an unnamed
// temporary file on the place's file system) a fresh name beginning ".ktb" in the place's
// directory, which goes into `name`: 0, or -1 with nothing named (another file system, a
// directory that the user may not write).
int link_beside(const Place& place, FileHandle file, std::string* name);

// What a run killed in the middle of a swap leaves where the swap is two renames (Windows:
// ReplaceFileA moves the old file aside, then the new one into its place): a file's old text
// and its new text beside each other, the file's own name empty.
struct LeftPair {
    std::string old_text;  // paths
    std::string new_text;
};

// Such pairs in the place's directory that no run holds now, into `found`; nothing where a swap
// is one step.
void find_left_pairs(const Place& place, std::vector<LeftPair>* found);

// Opens the place's file itself (a link there not followed) for reading and writing, when it
// is the plain file of that identity.
FileHandle open_for_rewrite(const Place& place, const FileIdentity& expected);

// Whether another program has the file open to write it, as far as the platform tells (Linux:
// for the file's owner or a privileged user), asked before a rewrite in place, while `held` is
// this process's only handle on the file: a writer's next lines would be lost in the rewrite.
bool written_by_others(FileHandle held);

// A rewrite in place keeps other programs off the file while it runs, where the platform can
// (Linux: a write lease, which makes anyone who opens the file wait until the rewrite is done).
enum GuardResult : int {
    GUARD_TAKEN = 0,    // the file is guarded until end_rewrite_guard
    GUARD_NONE = 1,     // no guard here (or another program has the file open to read it)
    GUARD_LOCKED = -2,  // another run took the file's lock meanwhile: no rewrite
};
// Guards the file open at `rewrite` (read and written by open_for_rewrite). The handle `held`,
// on the same file, keeps other runs off it (lock_file): where the guard needs the file open
// once only, the lock moves to `rewrite` and `held` is closed (INVALID_FILE_HANDLE).
GuardResult guard_rewrite(FileHandle* held, FileHandle rewrite);
// Ends the guard: true when it held to the end, false when the system took it away meanwhile
// (another program waited too long to open the file) and that program may have written it.
bool end_rewrite_guard(FileHandle rewrite);

// A rewrite in place records in its file where the file's backup is until it is removed, so
// that a run that was killed meanwhile is found by the next (Linux: an extended attribute).
// 0, -1 on a failure; MARKS_UNSUPPORTED where the file system keeps no such record.
inline constexpr int MARKS_UNSUPPORTED = -2;
int record_backup(FileHandle file, const std::string& path, const FileIdentity& backup);
// 1 with the recorded backup's path and identity, 0 when none is recorded, MARKS_UNSUPPORTED.
int recorded_backup(FileHandle file, std::string* path, FileIdentity* backup);
// Removes the record: 0, or -1.
int forget_backup(FileHandle file);

// Whether a file at a backup's name looks like one that a rewrite in place of `file` made: owned
// by the file's owner and private to them, where the platform has owners and modes.
bool looks_like_backup_of(const EntryFacts& backup, const EntryFacts& file);

// The files that an earlier run left beside its targets in the place's directory when it was
// killed (names beginning ".ktb", of the user's, held by no run), as paths into `found`.
void find_left_beside(const Place& place, std::vector<std::string>* found);

// Copies everything from `from`, at its position, to `to`, at its: 0, or -1 on any failure, a
// full disk included.
int copy_data(FileHandle from, FileHandle to);
int rewind_file(FileHandle file);
// Cuts the file at its current position.
int cut_here(FileHandle file);

}  // namespace platform
