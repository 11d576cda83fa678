#include "batch/copy_back.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "batch/temp_file.h"
#include "platform/replace.h"

namespace {

using platform::CarriedAttributes;
using platform::EntryFacts;
using platform::FileHandle;
using platform::FileIdentity;
using platform::INVALID_FILE_HANDLE;
using platform::Place;

// FALL_BACK: this way cannot be taken here, and the next is tried: after the move, a new file
// beside the target; after that, the rewrite in place. CHANGED: another program wrote the
// target.
enum class Outcome { DONE, FAILED, FALL_BACK, CHANGED, BACKUP_KEPT };

// The file of ours that a copy back under way would leave behind if the process ended now: the
// new file beside the target, or the temporary file moved there. Changed and read only under
// `tracking_lock`, which is held for a few calls on directory entries at most, never across a read
// or a write of contents.
std::mutex tracking_lock;
bool stopped = false;
const Place* tracked_place = nullptr;
std::string tracked_name;
FileIdentity tracked_identity;

// The files of ours that a copy back could not remove, for its notes; under its own lock.
std::mutex left_lock;
std::vector<std::string> left_behind;

void note_left(const std::string& path) {
    std::lock_guard<std::mutex> lock(left_lock);
    left_behind.push_back(path);
}

// Held across a rewrite in place, so that the clean-up waits until the target is whole again.
// The rewrite is a copy between two plain files that ends by itself, done or restored.
std::mutex rewrite_lock;

// The directories that received a renamed file, held open to be flushed once before the run
// ends rather than after every file. Used by the main flow only. Past the limit the oldest is
// flushed at once, so that a run over many directories holds few descriptors.
std::size_t pending_limit = 64;
std::vector<Place> pending_places;

// Takes the place over, to flush its directory later.
void flush_later(Place* place) {
    FileIdentity identity;
    if (pending_limit == 0 || platform::place_identity(*place, &identity) != 0) {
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
    if (pending_places.size() >= pending_limit) {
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

// The held file as it was when it was opened: nothing has written it, or changed it otherwise.
// Without a held file there is nothing to compare.
bool unchanged(const HeldFile* held) {
    if (held == nullptr) return true;
    platform::FileState now;
    return platform::state_of(held->handle, &now) == 0 && platform::same_state(now, held->state);
}

// After the swap the old file's change time is the swap's own; its size and the time of its
// last write still tell whether another program wrote it meanwhile.
bool unwritten(const HeldFile* held) {
    if (held == nullptr) return true;
    platform::FileState now;
    return platform::state_of(held->handle, &now) == 0 && now.size == held->state.size &&
           now.modified == held->state.modified;
}

// With --keep-date, the new contents get the held file's times, set on the descriptor that
// wrote them after their last write: 0, or -1 when the system refused.
int keep_times(FileHandle file, const HeldFile* held) {
    if (held == nullptr || !held->keep_times) return 0;
    return platform::set_times(file, held->times);
}

// Removes a file of ours beside a target; one that stays is noted.
void remove_ours(const Place& place, const std::string& name, const FileIdentity& identity) {
    if (platform::remove_entry(place, name, identity) == -1) note_left(place.directory + name);
}

// Called with tracking_lock held: the tracked file is the target's now, and ours no more.
void release_tracked() {
    tracked_place = nullptr;
    tracked_name.clear();
}

// Called with tracking_lock held: the tracked file, when there is one, is removed.
void remove_tracked() {
    if (tracked_place != nullptr) remove_ours(*tracked_place, tracked_name, tracked_identity);
    release_tracked();
}

// Called with tracking_lock held: a file of ours now lies beside the target under `name`.
void track(const Place& place, const std::string& name, const FileIdentity& identity) {
    tracked_place = &place;
    tracked_name = name;
    tracked_identity = identity;
}

// The copy under way is given up: the file of ours beside the target is removed.
Outcome give_up(Outcome outcome) {
    std::lock_guard<std::mutex> lock(tracking_lock);
    remove_tracked();
    return outcome;
}

// The tracked file beside the target, whole and flushed with the target's owner, group and
// mode, swapped into the target's name. Both files that the swap moved are looked at before
// anything is let go: when the name now holds another file than ours, or gave up another file
// than the one listed (a name was changed meanwhile), the swap is undone, and the files found
// there keep their places. The held file is looked at just before the swap and just after:
// when another program has written it, nothing is replaced.
Outcome swap_in(const Place& place, const EntryFacts& facts, const HeldFile* held,
                FileIdentity* now) {
    std::lock_guard<std::mutex> lock(tracking_lock);
    if (tracked_place == nullptr) return Outcome::FAILED;  // the clean-up took it away
    if (!unchanged(held)) {
        remove_tracked();
        return Outcome::CHANGED;
    }
    std::string displaced;
    platform::SwapResult swapped = platform::swap_into_place(place, tracked_name, &displaced);
    if (swapped != platform::SWAP_DONE) {
        remove_tracked();
        return swapped == platform::SWAP_UNSUPPORTED ? Outcome::FALL_BACK : Outcome::FAILED;
    }
    EntryFacts in, out;
    bool right = platform::entry_facts(place, place.name.c_str(), &in) == 0 &&
                 platform::same_file(in.identity, tracked_identity) &&
                 platform::entry_facts(place, displaced.c_str(), &out) == 0 &&
                 platform::same_file(out.identity, facts.identity);
    bool written = right && !unwritten(held);
    if (!right || written) {
        if (platform::undo_swap(place, tracked_name, displaced) != 0 && written) {
            note_left(place.directory + displaced);  // the other program's text
        }
        remove_tracked();
        return written ? Outcome::CHANGED : Outcome::FAILED;
    }
    remove_ours(place, displaced, facts.identity);
    *now = tracked_identity;
    release_tracked();
    return Outcome::DONE;
}

// A new file beside the target, filled with the converted text, given the target's owner,
// group, inode flags, mode and extended attributes, flushed and swapped in. The permission bits
// come after the contents: a write by a user without privilege clears the set-user-ID and
// set-group-ID bits; the extended attributes come last, as a write or a change of owner takes
// away a file's capabilities.
Outcome replace_by_swap(FileHandle source, Place* place_held, const EntryFacts& facts,
                        const CarriedAttributes& carried, const HeldFile* held, FileIdentity* now) {
    const Place& place = *place_held;
    FileHandle file;
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        if (stopped) return Outcome::FAILED;
        std::string name;
        file = platform::create_beside(place, &name);
        if (file == INVALID_FILE_HANDLE) return Outcome::FALL_BACK;  // a directory we cannot write
        FileIdentity made;
        if (platform::identity_of(file, &made) != 0) {
            platform::close_file(file);
            return Outcome::FALL_BACK;  // a file that remove_entry could not tell from another
        }
        track(place, name, made);
    }
    // What cannot be given (an owner, a mode, a flag, an attribute) leaves the rewrite in place;
    // anything else fails.
    Outcome failure = Outcome::FALL_BACK;
    bool written = false;
    if (platform::give_owner(file, facts) == 0 && platform::give_flags(file, carried) == 0) {
        if (platform::copy_data(source, file) != 0) {
            failure = Outcome::FAILED;
        } else if (platform::give_mode(file, facts) == 0 &&
                   platform::give_extended(file, carried) == 0) {
            failure = Outcome::FAILED;
            written = keep_times(file, held) == 0 && platform::flush_file(file) == 0;
        }
    }
    if (platform::close_file(file) != 0) written = false;
    if (!written) return give_up(failure);
    Outcome outcome = swap_in(place, facts, held, now);
    if (outcome == Outcome::DONE) flush_later(place_held);
    return outcome;
}

// No copy where a rename will do: the temporary file itself, on the file system of the file
// it replaces and owned by the same user, is given the file's group and flushed, moved beside
// the file, given its permission bits there and swapped in as a new file would be. It leaves
// the temporary directory before the swap, so that neither its text nor the old text swapped
// out is ever under a name there, where others may open it.
Outcome replace_by_moving(FileHandle source, const char* source_path,
                          const FileIdentity& source_identity, bool source_flushed,
                          Place* place_held, const EntryFacts& facts,
                          const CarriedAttributes& carried, const HeldFile* held,
                          FileIdentity* now) {
    const Place& place = *place_held;
    if (!facts.ours || source_identity.device != facts.identity.device) return Outcome::FALL_BACK;
    Place from;
    if (platform::find_entry_place(source_path, &from) != 0) return Outcome::FALL_BACK;
    // A source flushed already needs it again only when its group or its times had to change;
    // times that cannot be set through this descriptor leave the way of a new file.
    bool regrouped = true;
    bool retimed = held != nullptr && held->keep_times;
    bool ready = platform::give_owner(source, facts, &regrouped) == 0 &&
                 keep_times(source, held) == 0 &&
                 ((source_flushed && !regrouped && !retimed) || platform::flush_file(source) == 0);
    Outcome moved = Outcome::FALL_BACK;  // another file system, a directory that others may change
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
    if (platform::give_mode(source, facts) != 0 || platform::give_flags(source, carried) != 0 ||
        platform::give_extended(source, carried) != 0) {
        return give_up(Outcome::FALL_BACK);
    }
    Outcome outcome = swap_in(place, facts, held, now);
    if (outcome == Outcome::DONE) flush_later(place_held);
    return outcome;
}

// Writes `from` over `to` from its first byte, cuts `to` to what was written, gives it the
// held file's times with --keep-date and flushes it.
bool rewrite(FileHandle from, FileHandle to, const HeldFile* held) {
    return platform::rewind_file(from) == 0 && platform::rewind_file(to) == 0 &&
           platform::copy_data(from, to) == 0 && platform::cut_here(to) == 0 &&
           keep_times(to, held) == 0 && platform::flush_file(to) == 0;
}

// The backup of a rewrite in place: the target's old contents, whole and flushed, under the
// backup's name beside the target, with that name flushed too. It gets the target's owner
// where it can (the owner can then put it back), and stays private to that owner. A directory
// where the user may not make a file, or may make one but never remove it (append-only), has
// it in the temporary directory instead, under a name beginning "kotobane-backup-".
struct Backup {
    FileHandle handle = INVALID_FILE_HANDLE;
    FileIdentity identity;
    bool beside = true;
    std::string name;  // beside the target
    std::string path;  // its whole path, for the messages
};

// Copies the old contents in, flushes them and gives the backup its name: true, or false
// with the backup closed.
bool fill_backup(FileHandle file, const EntryFacts& facts, Backup* backup) {
    platform::give_owner(backup->handle, facts);  // a backup of one's own file is one's own
    if (platform::rewind_file(file) == 0 && platform::copy_data(file, backup->handle) == 0 &&
        platform::flush_file(backup->handle) == 0) {
        return true;
    }
    platform::close_file(backup->handle);
    backup->handle = INVALID_FILE_HANDLE;
    return false;
}

bool make_backup_beside(const Place& place, FileHandle file, const EntryFacts& facts,
                        Backup* backup) {
    std::string made_as;
    backup->handle = platform::create_unnamed_beside(place, &made_as);
    if (backup->handle == INVALID_FILE_HANDLE) return false;
    if (platform::identity_of(backup->handle, &backup->identity) != 0) {
        platform::close_file(backup->handle);
        if (!made_as.empty()) platform::remove_entry(place, made_as, backup->identity);
        return false;
    }
    bool named = fill_backup(file, facts, backup) &&
                 platform::name_beside(place, backup->handle, made_as, backup->name) == 0;
    if (named && platform::flush_place(place) == 0) return true;
    if (backup->handle != INVALID_FILE_HANDLE) platform::close_file(backup->handle);
    backup->handle = INVALID_FILE_HANDLE;
    if (named) {
        remove_ours(place, backup->name, backup->identity);
    } else if (!made_as.empty()) {
        remove_ours(place, made_as, backup->identity);
    }
    return false;
}

bool make_backup_in_temp(FileHandle file, const EntryFacts& facts, Backup* backup) {
    TempFile made;
    if (make_file_in_temp("kotobane-backup-", &made, &backup->handle) != 0) return false;
    backup->identity = made.identity;
    backup->beside = false;
    backup->path = made.path;
    Place there;
    bool flushed = fill_backup(file, facts, backup) &&
                   platform::find_entry_place(made.path.c_str(), &there) == 0 &&
                   platform::flush_place(there) == 0;
    platform::leave_place(&there);
    if (flushed) return true;
    if (backup->handle != INVALID_FILE_HANDLE) platform::close_file(backup->handle);
    backup->handle = INVALID_FILE_HANDLE;
    if (platform::delete_own_file(made.path.c_str(), made.identity) == -1) note_left(made.path);
    return false;
}

bool make_backup(const Place& place, FileHandle file, const EntryFacts& facts, Backup* backup) {
    backup->name = "." + place.name + BACKUP_SUFFIX;
    backup->path = place.directory + backup->name;
    if (!place.append_only && platform::may_change_entries(place)) {
        return make_backup_beside(place, file, facts, backup);
    }
    return make_backup_in_temp(file, facts, backup);
}

void remove_backup(const Place& place, const Backup& backup) {
    if (backup.beside) {
        remove_ours(place, backup.name, backup.identity);
        platform::flush_place(place);
    } else if (platform::delete_own_file(backup.path.c_str(), backup.identity) == -1) {
        note_left(backup.path);
    }
}

// The target is rewritten where it is (its links, owner and inode stay), through a descriptor
// that is checked to be the listed file. Before the first byte is written its old contents
// are saved in a backup (make_backup), and the held file is seen to be as it was; any failed
// step puts the old contents back from the backup, and only a backup that could not be put
// back, or whose file may not be whole, stays. Without room for the backup the target is left
// as it is.
Outcome replace_in_place(FileHandle source, const Place& place, const EntryFacts& facts,
                         const CarriedAttributes& carried, const HeldFile* held,
                         std::string* kept) {
    std::lock_guard<std::mutex> lock(rewrite_lock);
    if (is_stopped()) return Outcome::FAILED;
    if (!unchanged(held)) return Outcome::CHANGED;
    FileHandle file = platform::open_for_rewrite(place, facts.identity);
    if (file == INVALID_FILE_HANDLE) return Outcome::FAILED;
    Backup backup;
    if (!make_backup(place, file, facts, &backup)) {
        platform::close_file(file);
        return Outcome::FAILED;
    }
    Outcome outcome;
    if (!unchanged(held)) {
        outcome = Outcome::CHANGED;  // nothing written yet: the other program's text stays
    } else if (keep_times(file, held) != 0) {
        outcome = Outcome::FAILED;  // nothing written yet: times that we may not set
    } else if (rewrite(source, file, held)) {
        outcome = Outcome::DONE;
    } else {
        outcome = rewrite(backup.handle, file, held) ? Outcome::FAILED : Outcome::BACKUP_KEPT;
    }
    platform::keep_mode(file, facts);
    platform::keep_extended(file, carried);
    // A close that fails may have lost what was written: the backup then stays.
    if (platform::close_file(file) != 0 && outcome != Outcome::CHANGED) {
        outcome = Outcome::BACKUP_KEPT;
    }
    platform::close_file(backup.handle);
    if (outcome == Outcome::BACKUP_KEPT) {
        *kept = backup.path;
        return outcome;
    }
    remove_backup(place, backup);
    return outcome;
}

CopyResult result_of(Outcome outcome) {
    switch (outcome) {
        case Outcome::DONE:
            return COPY_DONE;
        case Outcome::CHANGED:
            return COPY_CHANGED;
        case Outcome::BACKUP_KEPT:
            return COPY_BACKUP_KEPT;
        default:
            return COPY_FAILED;
    }
}

}  // namespace

CopyResult copy_back(const char* source_path, const FileIdentity& source_identity,
                     const char* target, const FileIdentity& listed, FileIdentity* now,
                     const HeldFile* held, CopyNotes* notes, bool source_flushed) {
    if (is_stopped()) return COPY_FAILED;
    Place place;
    if (platform::find_place(target, &place) != 0) return COPY_FAILED;
    EntryFacts facts;
    FileHandle source = INVALID_FILE_HANDLE;
    if (platform::entry_facts(place, place.name.c_str(), &facts) == 0 && facts.plain &&
        platform::same_file(facts.identity, listed)) {
        source = platform::open_for_reading(source_path, &source_identity);
    }
    if (source == INVALID_FILE_HANDLE) {
        platform::leave_place(&place);
        return COPY_FAILED;
    }

    // A second name of the same file would keep the old contents after a swap, and a new file
    // that cannot be given the old one's owner would change hands: both are rewritten in place.
    // So is a file in an append-only directory, where a file made beside it would stay.
    // So is one whose extended attributes could not all be read, to be carried over.
    Outcome outcome = Outcome::FALL_BACK;
    std::string kept;
    CarriedAttributes carried;
    bool readable = platform::read_attributes(place, &carried) == 0;
    if (facts.links == 1 && facts.keeps_owner && !place.append_only && readable) {
        outcome = replace_by_moving(source, source_path, source_identity, source_flushed, &place,
                                    facts, carried, held, now);
        if (outcome == Outcome::FALL_BACK) {
            outcome = replace_by_swap(source, &place, facts, carried, held, now);
        }
    }
    if (outcome == Outcome::FALL_BACK) {
        outcome = replace_in_place(source, place, facts, carried, held, &kept);
        if (outcome == Outcome::DONE) *now = listed;
    }
    platform::close_file(source);
    platform::leave_place(&place);
    std::lock_guard<std::mutex> lock(left_lock);
    if (notes != nullptr) {
        notes->backup = kept;
        notes->left_behind = std::move(left_behind);
    }
    left_behind.clear();
    return result_of(outcome);
}

bool backup_in_the_way(const char* target, std::string* backup) {
    Place place;
    if (platform::find_place(target, &place) != 0) return false;
    std::string name = "." + place.name + BACKUP_SUFFIX;
    EntryFacts facts;
    bool there = platform::entry_facts(place, name.c_str(), &facts) == 0;
    if (there) *backup = place.directory + name;
    platform::leave_place(&place);
    return there;
}

void flush_copied_directories() {
    for (Place& place : pending_places) {
        platform::flush_place(place);
        platform::leave_place(&place);
    }
    pending_places.clear();
}

void limit_pending_directories(int count) {
    pending_limit = count < 0 ? 0 : static_cast<std::size_t>(count);
    while (pending_places.size() > pending_limit) {
        platform::flush_place(pending_places.front());
        platform::leave_place(&pending_places.front());
        pending_places.erase(pending_places.begin());
    }
}

void stop_copy_backs() {
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        stopped = true;
        remove_tracked();
    }
    // A rewrite in place under way ends whole (done, or restored) before the process does,
    // however long it takes: ending sooner would leave the file half-written.
    std::lock_guard<std::mutex> wait(rewrite_lock);
}
