#include "batch/copy_back.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/replace.h"
#include "platform/temp.h"

namespace {

using platform::EntryFacts;
using platform::FileHandle;
using platform::FileIdentity;
using platform::INVALID_FILE_HANDLE;
using platform::Place;

enum class Outcome { DONE, FAILED, CANNOT };  // CANNOT: fall back to the rewrite in place

// The file of ours that a copy back under way would leave behind if the process ended now: the
// new file beside the target, or the temporary file moved there. Changed and read only under
// `tracking_lock`, which is held for a few calls on directory entries at most, never across a read
// or a write of contents.
std::mutex tracking_lock;
bool stopped = false;
const Place* tracked_place = nullptr;
std::string tracked_name;
FileIdentity tracked_identity;

// Held across a rewrite in place, so that the clean-up waits until the target is whole again.
// The rewrite is a copy between two plain files that ends by itself, done or restored.
std::mutex rewrite_lock;

// The directories that received a renamed file, held open to be flushed once before the run
// ends rather than after every file. Used by the main flow only. Past the limit the oldest is
// flushed at once, so that a run over many directories holds few descriptors.
constexpr std::size_t PENDING_LIMIT = 64;
std::vector<Place> pending_places;

// Takes the place over, to flush its directory later.
void flush_later(Place* place) {
    FileIdentity identity;
    if (platform::place_identity(*place, &identity) != 0) {
        platform::flush_place(*place);
        platform::leave_place(place);
        return;
    }
    for (const Place& pending : pending_places) {
        FileIdentity known;
        if (platform::place_identity(pending, &known) == 0 &&
            platform::same_file(known, identity)) {
            platform::leave_place(place);
            return;
        }
    }
    if (pending_places.size() == PENDING_LIMIT) {
        platform::flush_place(pending_places.front());
        platform::leave_place(&pending_places.front());
        pending_places.erase(pending_places.begin());
    }
    pending_places.push_back(std::move(*place));
    place->folder = -1;
}

bool is_stopped() {
    std::lock_guard<std::mutex> lock(tracking_lock);
    return stopped;
}

// Called with tracking_lock held: the tracked file is ours no more, removed or given away.
void untrack(bool remove) {
    if (remove && tracked_place != nullptr) {
        platform::remove_entry(*tracked_place, tracked_name, tracked_identity);
    }
    tracked_place = nullptr;
    tracked_name.clear();
}

// Called with tracking_lock held: a file of ours now lies beside the target under `name`.
void track(const Place& place, const std::string& name, const FileIdentity& identity) {
    tracked_place = &place;
    tracked_name = name;
    tracked_identity = identity;
}

Outcome forget(Outcome outcome) {
    std::lock_guard<std::mutex> lock(tracking_lock);
    untrack(true);
    return outcome;
}

// The tracked file beside the target, whole and flushed with the target's owner, group and
// mode, swapped into the target's name. Both files that the swap moved are looked at before
// anything is let go: when the name now holds another file than ours, or gave up another file
// than the one listed (a name was changed meanwhile), the swap is undone, and the files found
// there keep their places.
Outcome swap_in(const Place& place, const EntryFacts& facts, FileIdentity* now) {
    std::lock_guard<std::mutex> lock(tracking_lock);
    if (tracked_place == nullptr) return Outcome::FAILED;  // the clean-up took it away
    std::string displaced;
    platform::SwapResult swapped =
        platform::swap_into_place(place, place, tracked_name, &displaced);
    if (swapped != platform::SWAP_DONE) {
        untrack(true);
        return swapped == platform::SWAP_UNSUPPORTED ? Outcome::CANNOT : Outcome::FAILED;
    }
    EntryFacts in, out;
    bool right = platform::entry_facts(place, place.name.c_str(), &in) == 0 &&
                 platform::same_file(in.identity, tracked_identity) &&
                 platform::entry_facts(place, displaced.c_str(), &out) == 0 &&
                 platform::same_file(out.identity, facts.identity);
    if (!right) {
        platform::undo_swap(place, place, tracked_name, displaced);
        untrack(true);
        return Outcome::FAILED;
    }
    platform::remove_entry(place, displaced, facts.identity);
    *now = tracked_identity;
    untrack(false);
    return Outcome::DONE;
}

// A new file beside the target, filled with the converted text, given the target's owner,
// group and mode, flushed and swapped in. The permission bits come after the contents: a write
// by a user without privilege clears the set-user-ID and set-group-ID bits.
Outcome replace_by_swap(FileHandle source, Place* place_held, const EntryFacts& facts,
                        FileIdentity* now) {
    const Place& place = *place_held;
    FileHandle file;
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        if (stopped) return Outcome::FAILED;
        std::string name;
        file = platform::create_beside(place, &name);
        if (file == INVALID_FILE_HANDLE) return Outcome::CANNOT;  // a directory we cannot write
        FileIdentity made;
        if (platform::identity_of(file, &made) != 0) {
            platform::close_file(file);
            return Outcome::CANNOT;  // a file that remove_entry could not tell from another
        }
        track(place, name, made);
    }
    // An owner or mode that cannot be given leaves the rewrite in place; anything else fails.
    Outcome failure = Outcome::CANNOT;
    bool written = false;
    if (platform::give_owner(file, facts) == 0) {
        if (platform::copy_data(source, file) != 0) {
            failure = Outcome::FAILED;
        } else if (platform::give_mode(file, facts) == 0) {
            failure = Outcome::FAILED;
            written = platform::flush_file(file) == 0;
        }
    }
    if (platform::close_file(file) != 0) written = false;
    if (!written) return forget(failure);
    Outcome outcome = swap_in(place, facts, now);
    if (outcome == Outcome::DONE) flush_later(place_held);
    return outcome;
}

// No copy where a rename will do: the temporary file itself, on the file system of the file
// it replaces and owned by the same user, is given the file's group and flushed, moved beside
// the file, given its permission bits there and swapped in as a new file would be. It leaves
// the temporary directory before the swap, so that neither its text nor the old text swapped
// out is ever under a name there, where others may open it.
Outcome replace_by_moving(FileHandle source, const char* source_path,
                          const FileIdentity& source_identity, Place* place_held,
                          const EntryFacts& facts, FileIdentity* now) {
    const Place& place = *place_held;
    if (!facts.ours || source_identity.device != facts.identity.device) return Outcome::CANNOT;
    Place from;
    if (platform::find_entry_place(source_path, &from) != 0) return Outcome::CANNOT;
    bool ready = platform::give_owner(source, facts) == 0 && platform::flush_file(source) == 0;
    Outcome moved = Outcome::CANNOT;  // another file system, a directory that others may change
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        std::string name;
        if (stopped) {
            moved = Outcome::FAILED;
        } else if (ready && platform::move_beside(from, source_identity, place, &name) == 0) {
            track(place, name, source_identity);
            moved = Outcome::DONE;
        }
    }
    platform::leave_place(&from);
    if (moved != Outcome::DONE) return moved;
    if (platform::give_mode(source, facts) != 0) return forget(Outcome::CANNOT);
    Outcome outcome = swap_in(place, facts, now);
    if (outcome == Outcome::DONE) flush_later(place_held);
    return outcome;
}

// Writes `from` over `to` from its first byte, cuts `to` to what was written and flushes it.
bool rewrite(FileHandle from, FileHandle to) {
    return platform::rewind_file(from) == 0 && platform::rewind_file(to) == 0 &&
           platform::copy_data(from, to) == 0 && platform::cut_here(to) == 0 &&
           platform::flush_file(to) == 0;
}

// The target is rewritten where it is (its links, owner and inode stay), through a descriptor
// that is checked to be the listed file, with a copy of its old contents in the temporary
// directory from which it is restored when the rewrite fails.
Outcome replace_in_place(FileHandle source, const Place& place, const EntryFacts& facts) {
    std::lock_guard<std::mutex> lock(rewrite_lock);
    if (is_stopped()) return Outcome::FAILED;
    FileHandle file = platform::open_for_rewrite(place, facts.identity);
    if (file == INVALID_FILE_HANDLE) return Outcome::FAILED;

    char directory[260];
    char backup_name[260];
    FileIdentity backup_identity;
    FileHandle backup = INVALID_FILE_HANDLE;
    std::size_t length = platform::temp_directory(directory, sizeof directory - 1);
    if (length == 0 || length >= sizeof directory - 1 ||
        platform::create_temp_file(directory, "ktb", backup_name, &backup_identity, &backup) != 0) {
        platform::close_file(file);
        return Outcome::FAILED;
    }
    bool saved = platform::copy_data(file, backup) == 0 && platform::flush_file(backup) == 0;
    Outcome outcome = Outcome::FAILED;
    bool keep_backup = false;
    if (saved) {
        if (rewrite(source, file)) {
            outcome = Outcome::DONE;
        } else if (!rewrite(backup, file)) {
            keep_backup = true;  // the only whole copy of the old contents: never removed
        }
    }
    platform::keep_mode(file, facts);
    if (platform::close_file(file) != 0 && outcome == Outcome::DONE) outcome = Outcome::FAILED;
    platform::close_file(backup);
    if (!keep_backup) platform::delete_own_file(backup_name, backup_identity);
    return outcome;
}

}  // namespace

int copy_back(const char* source_path, const FileIdentity& source_identity, const char* target,
              const FileIdentity& listed, FileIdentity* now) {
    if (is_stopped()) return -1;
    Place place;
    if (platform::find_place(target, &place) != 0) return -1;
    EntryFacts facts;
    FileHandle source = INVALID_FILE_HANDLE;
    if (platform::entry_facts(place, place.name.c_str(), &facts) == 0 && facts.plain &&
        platform::same_file(facts.identity, listed)) {
        source = platform::open_for_reading(source_path, &source_identity);
    }
    if (source == INVALID_FILE_HANDLE) {
        platform::leave_place(&place);
        return -1;
    }

    // A second name of the same file would keep the old contents after a swap, and a new file
    // that cannot be given the old one's owner would change hands: both are rewritten in place.
    Outcome outcome = Outcome::CANNOT;
    if (facts.links == 1 && facts.keeps_owner) {
        outcome = replace_by_moving(source, source_path, source_identity, &place, facts, now);
        if (outcome == Outcome::CANNOT) outcome = replace_by_swap(source, &place, facts, now);
    }
    if (outcome == Outcome::CANNOT) {
        outcome = replace_in_place(source, place, facts);
        if (outcome == Outcome::DONE) *now = listed;
    }
    platform::close_file(source);
    platform::leave_place(&place);
    return outcome == Outcome::DONE ? 0 : -1;
}

void flush_copied_directories() {
    for (Place& place : pending_places) {
        platform::flush_place(place);
        platform::leave_place(&place);
    }
    pending_places.clear();
}

void stop_copy_backs() {
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        stopped = true;
        untrack(true);
    }
    // A rewrite in place under way ends whole (done, or restored) before the process does,
    // however long it takes: ending sooner would leave the file half-written.
    std::lock_guard<std::mutex> wait(rewrite_lock);
}
