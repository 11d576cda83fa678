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

// Reads what the place's file carries: 0, or -1 when it could not be read whole.
int read_attributes(const Place& place, CarriedAttributes* attributes);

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

int flush_file(FileHandle file);
// Flushes the place's directory; where it cannot be opened for that (the user may search and
// write it but not read it), the whole file system that holds it.
int flush_place(const Place& place);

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

// Copies everything from `from`, at its position, to `to`, at its: 0, or -1 on any failure, a
// full disk included.
int copy_data(FileHandle from, FileHandle to);
int rewind_file(FileHandle file);
// Cuts the file at its current position.
int cut_here(FileHandle file);

}  // namespace platform
