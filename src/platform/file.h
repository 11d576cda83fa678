// Plain file access for the streams and the batch: open, read, write, step back, close, delete,
// and the identity that tells one file from every other. Each call gives the platform's success
// as 0 (or a byte count) and anything else as -1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using FileHandle = std::intptr_t;
inline constexpr FileHandle INVALID_FILE_HANDLE = -1;

// A file's device and its number there: what a name led to, whatever the name leads to later.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool known = false;
};

inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.number == b.number;
}

// The identity of an open file: 0, or -1 when the platform cannot tell it.
int identity_of(FileHandle handle, FileIdentity* identity);

// The identity of the file that `path` leads to, links followed: 0, or -1 when there is none.
// Where links have owners, one is followed only when its owner is the user who runs the
// command or the owner of what it leads to; any other leads nowhere.
int identity_at(const char* path, FileIdentity* identity);

// Opens an existing file for reading. Fails when it is missing or its kind cannot be told, and,
// with `expected`, when the file that the path leads to now is not that one or not a plain file.
FileHandle open_for_reading(const char* path, const FileIdentity* expected = nullptr);

// Opens a file for writing, emptied. Without `expected`: created when missing (private to its
// owner), refused when it is a link, another user's or has a second name. With `expected`:
// never created nor followed; only the plain file of that identity, with no second name.
FileHandle open_for_writing(const char* path, const FileIdentity* expected = nullptr);

// Makes a new, empty, private file at `path`, failing when anything at all is there already
// (a link that leads nowhere included), and gives its identity. 0 or -1.
int create_exclusive(const char* path, FileIdentity* made);

// Reads up to `count` bytes: the number read, 0 at the end of the file, -1 on a failure.
long read_file(FileHandle handle, unsigned char* buffer, std::size_t count);

// Writes `count` bytes: the number written; fewer than `count` (or -1) is a failure.
long write_file(FileHandle handle, const unsigned char* buffer, std::size_t count);

// Moves the file position back by one byte: 0, or -1 when the file cannot seek.
int step_back(FileHandle handle);

int close_file(FileHandle handle);

// A file that this process holds open, to be read through that handle from its first byte: its
// position set to the start. 0, or -1.
int begin_reading(FileHandle handle);

// A file of this process's own that it holds open (a temporary file), to be written through
// that handle from its start as open_for_writing would open it: a plain file of the user's with
// no second name, emptied (unless it is empty already), its position at the start. 0, or -1
// with nothing changed when it is not such a file or cannot be emptied.
int begin_writing(FileHandle handle);

// The writing that begin_writing began is done; the handle stays open: 0, or -1 when the file
// could not be made whole (where runs of zeros were left as holes, its size at its end).
int end_writing(FileHandle handle);

// Starts the write-back to disk of `count` bytes of the file from `offset` without waiting for
// it, so that a later flush waits only for what was written since: 0, or -1. Where the
// platform has no such call it does nothing and gives 0.
int start_writeback(FileHandle handle, std::uint64_t offset, std::uint64_t count);

// Tells the platform that `count` bytes of the file from `offset` will not be read again, so
// that their cached pages may be freed now rather than when the file goes. Nothing where the
// platform has no such call.
void drop_cached(FileHandle handle, std::uint64_t offset, std::uint64_t count);

// What a file is at a moment: its size, and the times of its last change of contents and of
// its last change of any kind, in the platform's finest steps. A program that writes the file
// changes at least one of them.
struct FileState {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
};

inline bool same_state(const FileState& a, const FileState& b) {
    return a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}

// The state of an open file: 0, or -1 when the platform cannot tell it.
int state_of(FileHandle handle, FileState* state);

// Opens the plain file that `path` leads to, when it is the file of identity `expected`, to be
// held while it is converted and copied back: for reading, and shared so that the copy back may
// still rename or replace it.
FileHandle open_to_hold(const char* path, const FileIdentity& expected);

enum LockResult : int {
    LOCK_TAKEN = 0,
    LOCK_UNSUPPORTED = -1,  // the file system keeps no such locks
    LOCK_BUSY = -2,         // another program holds one
};

// Takes an exclusive advisory lock on the open file, without waiting: programs that take the
// same lock on the same file (another run of the command among them) never hold it at once.
// The lock ends when the handle is closed.
LockResult lock_file(FileHandle handle);

// How many more files this process may have open at once, as far as the platform limits it:
// for a batch that would hold directories open.
int handles_to_spare();

// The times of a file that --keep-date keeps: its last access and its last change of contents,
// in the platform's finest steps.
struct FileTimes {
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
};

// The times of an open file: 0, or -1 when the platform cannot tell them.
int times_of(FileHandle handle, FileTimes* times);

// Gives the open file these times: 0, or -1 when the platform refused (a file of another user,
// for one who may not change its times).
int set_times(FileHandle handle, const FileTimes& times);

// The process's standard input and output as the streams' files, for a filter: open from the
// start, and never closed by close_file; INVALID_FILE_HANDLE when the process has none.
FileHandle standard_input();
FileHandle standard_output();

// Whether the open file is a file on a disk, not a pipe, a terminal or a device.
bool is_disk_file(FileHandle handle);

// Closes standard output for the end of the run, so that a failure of what was written last
// shows: 0, also when it was not open; -1 when the system reports a failure.
int close_standard_output();

// Removes the file at `path` only when it is the file of that identity, and not a link to
// it: what another user put under a name of ours stays. 0 when it was deleted (or is gone);
// -1 when it is there and could not be deleted; -2 when another file, or none, is at the name.
int delete_own_file(const char* path, const FileIdentity& identity);

// What a failed open, write, flush or close came to, as far as the platform tells: no room left
// (a full disk, a quota, a size limit), a failing device (an I/O error), a file that another
// program holds, or anything else.
enum FailureKind : int {
    FAILURE_NONE = 0,
    FAILURE_NO_ROOM = 1,
    FAILURE_DEVICE = 2,
    FAILURE_OTHER = 3,
    FAILURE_BUSY = 4,  // another program holds the file (Linux: a lease) and would make us wait
};

// The kind of the calling thread's last platform call that failed, asked at once after it.
FailureKind last_failure();

// The kind of the last write or close of a file that failed, on any thread, since the last
// call of this, which clears it: for a conversion whose writes a stream's second thread made.
FailureKind take_write_failure();

// Whether the file's inode flags forbid replacing it or writing it over (Linux: chattr's
// append-only and immutable flags).
bool is_append_only(FileHandle handle);

}  // namespace platform
