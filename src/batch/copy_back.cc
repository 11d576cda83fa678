#include "batch/copy_back.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch/temp_file.h"
#include "console/messages.h"
#include "platform/temp.h"

namespace {

using platform::CarriedAttributes;
using platform::EntryFacts;
using platform::FailureKind;
using platform::FileHandle;
using platform::FileIdentity;
using platform::INVALID_FILE_HANDLE;
using platform::Place;

// FALL_BACK: this way cannot be taken here, and the next is tried: after the temporary file
// itself, a new file beside the target; after that, the rewrite in place. CHANGED: another
// program wrote the target. PASSED: not tried, for what another program or user does.
enum class Outcome { DONE, FAILED, FALL_BACK, CHANGED, BACKUP_KEPT, PASSED };

// A failure with what it came to, for the notes.
Outcome failed(CopyNotes* notes, FailureKind kind) {
    if (notes != nullptr && notes->failure == platform::FAILURE_NONE) notes->failure = kind;
    return Outcome::FAILED;
}

// The calling thread's last failed call, as above.
Outcome failed_here(CopyNotes* notes) {
    return failed(notes, platform::last_failure());
}

Outcome passed(CopyNotes* notes, int reason, const std::string& about) {
    if (notes != nullptr) {
        notes->reason = reason;
        notes->reason_about = about;
    }
    return Outcome::PASSED;
}

CopyResult result_of(Outcome outcome) {
    switch (outcome) {
        case Outcome::DONE:
            return COPY_DONE;
        case Outcome::CHANGED:
            return COPY_CHANGED;
        case Outcome::BACKUP_KEPT:
            return COPY_BACKUP_KEPT;
        case Outcome::PASSED:
            return COPY_PASSED;
        default:
            return COPY_FAILED;
    }
}

// The files of ours that a copy back could not remove, for the next notes; under its own lock.
std::mutex left_lock;
std::vector<std::string> left_behind;

void note_left(const std::string& path) {
    std::lock_guard<std::mutex> lock(left_lock);
    left_behind.push_back(path);
}

void take_left(CopyNotes* notes) {
    std::lock_guard<std::mutex> lock(left_lock);
    if (notes == nullptr) return;
    notes->left_behind.insert(notes->left_behind.end(), left_behind.begin(), left_behind.end());
    left_behind.clear();
}

// Removes a file of ours beside a target; one that stays is noted.
void remove_ours(const Place& place, const std::string& name, const FileIdentity& identity) {
    if (platform::remove_entry(place, name, identity) == -1) note_left(place.directory + name);
}

// The directories whose files that a killed run left have been looked for in this run: once
// for each directory.
std::mutex scanned_lock;
std::set<std::pair<std::uint64_t, std::uint64_t>> scanned;

void look_for_left(const Place& place, CopyNotes* notes) {
    FileIdentity directory;
    if (notes == nullptr || platform::place_identity(place, &directory) != 0) return;
    {
        std::lock_guard<std::mutex> lock(scanned_lock);
        if (!scanned.insert({directory.device, directory.number}).second) return;
    }
    platform::find_left_beside(place, &notes->left_by_earlier_run);
}

// The held file as it was when it was opened: nothing has written it, or changed it otherwise.
// Without a held file there is nothing to compare.
bool unchanged(FileHandle handle, const HeldFile* held) {
    if (held == nullptr) return true;
    platform::FileState now;
    return platform::state_of(handle, &now) == 0 && platform::same_state(now, held->state);
}

bool unchanged(const HeldFile* held) {
    return held == nullptr || unchanged(held->handle, held);
}

// After the exchange the old file's change time is the exchange's own; its size and the time
// of its last write still tell whether another program wrote it meanwhile.
bool unwritten(FileHandle handle, const HeldFile* held) {
    if (held == nullptr) return true;
    platform::FileState now;
    return platform::state_of(handle, &now) == 0 && now.size == held->state.size &&
           now.modified == held->state.modified;
}

bool unwritten(const HeldFile* held) {
    return held == nullptr || unwritten(held->handle, held);
}

// With --keep-date, the new contents get the held file's times, set on the descriptor that
// wrote them after their last write: 0, or -1 when the system refused.
int keep_times(FileHandle file, const HeldFile* held) {
    if (held == nullptr || !held->keep_times) return 0;
    return platform::set_times(file, held->times);
}

}  // namespace

// ---- A replacement by a new file, step by step ----

enum class Stage {
    MADE,       // nothing of it is beside the target yet
    READY,      // the new file is named beside the target
    IN_PLACE,   // exchanged: the new file is at the target's name, the old one beside it
    COMMITTED,  // the directory is flushed: the old file may go
    GONE,       // nothing of it stays (or the clean-up took it)
};

struct Replacement {
    std::string target;
    FileIdentity listed;
    HeldFile* held = nullptr;
    Place place;
    EntryFacts facts;
    CarriedAttributes carried;
    FileHandle file = INVALID_FILE_HANDLE;  // the new file
    bool is_text = false;                   // the new file is the temporary file itself
    bool owns_file = false;  // `file` is closed with the replacement (the text's once in place)
    FileIdentity identity;   // of the new file
    std::string name;        // the new file's name beside the target
    std::string displaced;   // the old file's, once exchanged
    Stage stage = Stage::MADE;
    bool tracked = false;
};

namespace {

// The replacements with a file of theirs beside a target, for the clean-up. Changed and read only
// under `tracking_lock`, which is held for a few calls on directory entries at most (a
// directory's flush in the clean-up), never across a read or a write of contents.
std::mutex tracking_lock;
bool stopped = false;
std::vector<Replacement*> tracked;

// Called with tracking_lock held.
void track(Replacement* r) {
    if (!r->tracked) tracked.push_back(r);
    r->tracked = true;
}

void untrack(Replacement* r) {
    if (!r->tracked) return;
    for (std::size_t i = 0; i < tracked.size(); ++i) {
        if (tracked[i] != r) continue;
        tracked.erase(tracked.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    r->tracked = false;
}

bool is_stopped() {
    std::lock_guard<std::mutex> lock(tracking_lock);
    return stopped;
}

// Called with tracking_lock held: whatever of the replacement lies beside the target goes. A
// new file not yet exchanged is removed; an old one that an exchange put there is removed once
// the directory is flushed (until then a crash could bring its name back with nothing in it).
void clear_beside(Replacement* r) {
    switch (r->stage) {
        case Stage::READY:
            remove_ours(r->place, r->name, r->identity);
            break;
        case Stage::IN_PLACE:
            if (platform::flush_place(r->place, r->file) == 0) {
                remove_ours(r->place, r->displaced, r->facts.identity);
            }
            break;
        case Stage::COMMITTED:
            remove_ours(r->place, r->displaced, r->facts.identity);
            break;
        default:
            break;
    }
    r->stage = Stage::GONE;
}

// Whatever of it is still beside the target goes with it.
void destroy(Replacement* r) {
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        clear_beside(r);
        untrack(r);
    }
    if (r->owns_file && r->file != INVALID_FILE_HANDLE) platform::close_file(r->file);
    platform::leave_place(&r->place);
    delete r;
}

// The new file is named beside the target and tracked: false once the clean-up has begun, or
// when `name` fails (nothing named then).
template <typename Name>
bool name_and_track(Replacement* r, Name name) {
    std::lock_guard<std::mutex> lock(tracking_lock);
    if (stopped || !name()) return false;
    r->stage = Stage::READY;
    track(r);
    return true;
}

// Everything the old file carries beyond its contents, given to the new file after its last
// write. The owner and group come first (a change of owner clears the set-user-ID and
// set-group-ID bits), then the mode with the access list, the flags, and the extended
// attributes last (a write or a change of owner takes away a file's capabilities); the times
// with --keep-date after all that.
bool give_carried(FileHandle file, const Replacement& r) {
    return platform::give_owner(file, r.facts) == 0 && platform::give_mode(file, r.facts) == 0 &&
           platform::give_flags(file, r.carried) == 0 &&
           platform::give_extended(file, r.carried) == 0;
}

// No copy where the temporary file itself will do: on the file system of the file it replaces
// and owned by the same user, it gets everything the old file carries and a name beside the
// target. One with no name is named there directly; a named one is moved there (never out of
// a directory that others may change) and given its mode only there, so that it is never
// readable by others in the temporary directory. Which file it is goes into the replacement
// before it gets that name: the clean-up may take the name away the moment it is made, and
// removes only the file it knows to be ours.
Outcome make_by_moving(const ConvertedText& text, Replacement* r, CopyNotes* notes) {
    if (!r->facts.ours || text.identity.device != r->facts.identity.device) {
        return Outcome::FALL_BACK;
    }
    FileHandle source = text.handle;
    // The next way starts from a replacement with no new file.
    auto fall_back = [&] {
        r->identity = FileIdentity();
        return is_stopped() ? Outcome::FAILED : Outcome::FALL_BACK;
    };
    if (!text.named) {
        if (!give_carried(source, *r) || keep_times(source, r->held) != 0) {
            return Outcome::FALL_BACK;
        }
        r->identity = text.identity;
        if (!name_and_track(
                r, [&] { return platform::link_beside(r->place, source, &r->name) == 0; })) {
            return fall_back();
        }
    } else {
        Place from;
        if (platform::give_owner(source, r->facts) != 0 ||
            platform::find_entry_place(text.path.c_str(), &from) != 0) {
            return Outcome::FALL_BACK;
        }
        r->identity = text.identity;
        bool moved = name_and_track(
            r, [&] { return platform::move_beside(from, text.identity, r->place, &r->name) == 0; });
        platform::leave_place(&from);
        if (!moved) return fall_back();
        if (!give_carried(source, *r) || keep_times(source, r->held) != 0) {
            std::lock_guard<std::mutex> lock(tracking_lock);
            clear_beside(r);
            r->identity = FileIdentity();
            return Outcome::FALL_BACK;
        }
    }
    (void)notes;
    r->file = source;
    r->is_text = true;
    return Outcome::DONE;
}

// A new file beside the target, filled with the converted text and given everything the old
// one carries. It is made with no name where the file system can (named only once it is
// whole); its inode flags go to it while it is empty, as some can be set on no other.
Outcome make_by_copying(const ConvertedText& text, Replacement* r, CopyNotes* notes) {
    std::string made_as;
    FileHandle file;
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        if (stopped) return Outcome::FAILED;
        file = platform::create_new_beside(r->place, &made_as);
        if (file == INVALID_FILE_HANDLE) return Outcome::FALL_BACK;  // a directory we cannot write
        if (platform::identity_of(file, &r->identity) != 0) {
            platform::close_file(file);
            if (!made_as.empty()) platform::remove_entry(r->place, made_as, r->identity);
            return Outcome::FALL_BACK;
        }
        r->file = file;
        r->owns_file = true;
        if (!made_as.empty()) {
            r->name = made_as;
            r->stage = Stage::READY;
            track(r);
        }
    }
    auto give_up = [&](Outcome outcome) {
        std::lock_guard<std::mutex> lock(tracking_lock);
        clear_beside(r);
        untrack(r);
        return outcome;
    };
    // What cannot be given (an owner, a mode, a flag, an attribute) leaves the rewrite in place;
    // anything else fails.
    if (platform::give_owner(file, r->facts) != 0 || platform::give_flags(file, r->carried) != 0) {
        return give_up(Outcome::FALL_BACK);
    }
    if (platform::rewind_file(text.handle) != 0 || platform::copy_data(text.handle, file) != 0) {
        Outcome outcome = failed_here(notes);
        return give_up(outcome);
    }
    if (platform::give_mode(file, r->facts) != 0 ||
        platform::give_extended(file, r->carried) != 0) {
        return give_up(Outcome::FALL_BACK);
    }
    if (keep_times(file, r->held) != 0) return give_up(failed_here(notes));
    if (made_as.empty() &&
        !name_and_track(r, [&] { return platform::link_beside(r->place, file, &r->name) == 0; })) {
        return give_up(failed_here(notes));
    }
    return Outcome::DONE;
}

// Writes `from` over `to` from its first byte, cuts `to` to what was written, gives it the
// held file's times with --keep-date and flushes it.
bool rewrite(FileHandle from, FileHandle to, const HeldFile* held) {
    return platform::rewind_file(from) == 0 && platform::rewind_file(to) == 0 &&
           platform::copy_data(from, to) == 0 && platform::cut_here(to) == 0 &&
           keep_times(to, held) == 0 && platform::flush_file(to) == 0;
}

// The backup of a rewrite in place: the target's old contents, whole and flushed, with its
// name flushed too, before the first byte of the target is written. It is made with no name
// and named only once whole; flushed again once named, so that its name cannot outlive its
// inode. It gets the target's owner where it can (the owner can then put it back), and stays
// private to that owner. A directory where the user may not make a file, or may make one but
// never remove it (append-only), has it in the temporary directory instead, under a name
// beginning "kotobane-backup-": only where that directory survives a power cut.
struct Backup {
    FileHandle handle = INVALID_FILE_HANDLE;
    FileIdentity identity;
    bool beside = true;
    std::string name;  // beside the target
    std::string path;  // its whole path, for the messages and the record
    TempFile in_temp;
    bool recorded = false;        // where it is, recorded in the file (record_backup)
    bool record_flushed = false;  // and that record flushed
};

// The old contents copied in and flushed: DONE, or the failure. No room for the backup says so.
Outcome fill_backup(FileHandle file, const EntryFacts& facts, Backup* backup, CopyNotes* notes,
                    const std::string& target) {
    platform::give_owner(backup->handle, facts);  // a backup of one's own file is one's own
    if (platform::rewind_file(file) == 0 && platform::copy_data(file, backup->handle) == 0 &&
        platform::flush_file(backup->handle) == 0) {
        return Outcome::DONE;
    }
    FailureKind kind = platform::last_failure();
    if (kind == platform::FAILURE_NO_ROOM) {
        passed(notes, MSG_BACKUP_NO_ROOM, target);
        if (notes != nullptr) notes->failure = kind;
        return Outcome::FAILED;
    }
    return failed(notes, kind);
}

Outcome make_backup_beside(const Place& place, FileHandle file, const EntryFacts& facts,
                           const std::string& target, Backup* backup, CopyNotes* notes) {
    std::string made_as;
    backup->handle = platform::create_unnamed_beside(place, &made_as);
    if (backup->handle == INVALID_FILE_HANDLE) return failed_here(notes);
    if (platform::identity_of(backup->handle, &backup->identity) != 0) {
        platform::close_file(backup->handle);
        backup->handle = INVALID_FILE_HANDLE;
        if (!made_as.empty()) platform::remove_entry(place, made_as, backup->identity);
        return Outcome::FAILED;
    }
    // Recorded, and the record flushed, before it has its name, so that neither a kill nor a
    // power cut leaves it named and unrecorded; a record of a file that is not there is dropped
    // by the next run.
    backup->recorded = platform::record_backup(file, backup->path, backup->identity) == 0;
    Outcome outcome = Outcome::DONE;
    if (backup->recorded && platform::flush_file(file) != 0) {
        outcome = failed_here(notes);
    } else {
        backup->record_flushed = backup->recorded;
        outcome = fill_backup(file, facts, backup, notes, target);
    }
    bool named = false;
    if (outcome == Outcome::DONE) {
        named = platform::name_beside(place, backup->handle, made_as, backup->name) == 0;
        EntryFacts there;
        if (!named) {
            // Whatever has the name, it is not ours: the rewrite needs it, and is not made.
            FailureKind kind = platform::last_failure();
            outcome = platform::entry_facts(place, backup->name.c_str(), &there) == 0
                          ? passed(notes, MSG_BACKUP_NAME_TAKEN, backup->path)
                          : failed(notes, kind);
        } else if ((made_as.empty() && platform::flush_file(backup->handle) != 0) ||
                   platform::flush_place(place, backup->handle) != 0) {
            outcome = failed_here(notes);
        }
    }
    if (outcome == Outcome::DONE) return outcome;
    platform::close_file(backup->handle);
    backup->handle = INVALID_FILE_HANDLE;
    if (named) {
        remove_ours(place, backup->name, backup->identity);
    } else if (!made_as.empty()) {
        remove_ours(place, made_as, backup->identity);
    }
    return outcome;
}

Outcome make_backup_in_temp(FileHandle file, const EntryFacts& facts, const std::string& target,
                            Backup* backup, CopyNotes* notes) {
    std::string directory;
    if (!platform::temp_directory(&directory)) return Outcome::FAILED;
    if (!platform::survives_power_cut(directory)) {
        return passed(notes, MSG_BACKUP_VOLATILE, target);
    }
    TempFile& made = backup->in_temp;
    if (make_file_in_temp("kotobane-backup-", &made, &backup->handle) != 0) {
        return failed_here(notes);
    }
    backup->identity = made.identity;
    backup->beside = false;
    Outcome outcome = fill_backup(file, facts, backup, notes, target);
    if (outcome == Outcome::DONE) {
        bool was_named = made.named;
        if (name_file_in_temp("kotobane-backup-", &made) != 0 ||
            (!was_named && platform::flush_file(backup->handle) != 0)) {
            outcome = failed_here(notes);
        }
    }
    backup->path = made.path;
    if (outcome == Outcome::DONE) {
        backup->recorded = platform::record_backup(file, backup->path, backup->identity) == 0;
        return outcome;
    }
    platform::close_file(backup->handle);
    backup->handle = INVALID_FILE_HANDLE;
    if (made.named && platform::delete_own_file(made.path.c_str(), made.identity) == -1) {
        note_left(made.path);
    }
    return outcome;
}

// `target`: the file as the user named it, for the lines.
Outcome make_backup(const Place& place, FileHandle file, const EntryFacts& facts,
                    const std::string& target, Backup* backup, CopyNotes* notes) {
    backup->name = "." + place.name + BACKUP_SUFFIX;
    backup->path = place.directory + backup->name;
    if (!place.append_only && platform::may_change_entries(place)) {
        return make_backup_beside(place, file, facts, target, backup, notes);
    }
    return make_backup_in_temp(file, facts, target, backup, notes);
}

// Removed, and its directory flushed after it: false when it stays.
bool remove_backup(const Place& place, const Backup& backup) {
    if (backup.beside) {
        if (platform::remove_entry(place, backup.name, backup.identity) == -1) {
            note_left(backup.path);
            return false;
        }
        platform::flush_place(place);
        return true;
    }
    if (platform::delete_own_file(backup.path.c_str(), backup.identity) == -1) {
        note_left(backup.path);
        return false;
    }
    flush_temp_directory(backup.in_temp);
    return true;
}

// Held across a rewrite in place, so that the clean-up waits until the target is whole again.
// The rewrite is a copy between two plain files that ends by itself, done or restored.
std::mutex rewrite_lock;

// The target is rewritten where it is (its links, owner and inode stay), through a descriptor
// that is checked to be the listed file, and guarded against other programs meanwhile where
// the platform can; one that another program has open to write it is left. Before the first
// byte is written its old contents are saved in a backup (make_backup), where it lies is
// recorded in the file, and the file is seen to be as it was; any failed step puts the old
// contents back from the backup, and only a backup that could not be put back, or whose file
// may not be whole, stays (with its record). Without room for the backup the target is left as
// it is.
Outcome replace_in_place(FileHandle source, const Replacement& r, HeldFile* held, std::string* kept,
                         CopyNotes* notes) {
    std::lock_guard<std::mutex> lock(rewrite_lock);
    if (is_stopped()) return Outcome::FAILED;
    if (!unchanged(held)) return Outcome::CHANGED;
    const Place& place = r.place;
    if (held != nullptr && platform::written_by_others(held->handle)) {
        return passed(notes, MSG_FILE_IN_USE, r.target);
    }
    FileHandle file = platform::open_for_rewrite(place, r.facts.identity);
    if (file == INVALID_FILE_HANDLE) return failed_here(notes);
    FileHandle unheld = INVALID_FILE_HANDLE;
    platform::GuardResult guard =
        platform::guard_rewrite(held != nullptr ? &held->handle : &unheld, file);
    if (guard == platform::GUARD_LOCKED) {
        platform::close_file(file);
        return passed(notes, MSG_FILE_LOCKED, r.target);
    }
    auto end_guard = [&] {
        return guard != platform::GUARD_TAKEN || platform::end_rewrite_guard(file);
    };
    Backup backup;
    Outcome made = make_backup(place, file, r.facts, r.target, &backup, notes);
    bool recorded = backup.recorded;
    if (made != Outcome::DONE) {
        if (recorded) platform::forget_backup(file);
        end_guard();
        platform::close_file(file);
        return made;
    }
    // The record is flushed before the first byte is written: after a power cut the next run
    // finds the backup through it. It changed the file (its change time): a last look at its
    // size and its last write tells whether another program wrote it.
    Outcome outcome = Outcome::DONE;
    if (!unwritten(file, held)) {
        outcome = Outcome::CHANGED;  // nothing written yet: the other program's text stays
    } else {
        if (recorded && !backup.record_flushed && platform::flush_file(file) != 0) {
            outcome = failed_here(notes);
        } else if (keep_times(file, held) != 0) {
            outcome = failed_here(notes);  // nothing written yet: times that we may not set
        } else if (rewrite(source, file, held)) {
            outcome = Outcome::DONE;
        } else {
            failed_here(notes);
            outcome = rewrite(backup.handle, file, held) ? Outcome::FAILED : Outcome::BACKUP_KEPT;
        }
    }
    // A guard that the system took away let another program open the file during the rewrite:
    // what it wrote, if anything, is mixed with ours, and the old contents stay in the backup.
    if (!end_guard() && outcome == Outcome::DONE) {
        outcome = Outcome::BACKUP_KEPT;
        passed(notes, MSG_FILE_CHANGED, r.target);
    }
    platform::keep_mode(file, r.facts);
    platform::keep_extended(file, r.carried);
    // A close that fails may have lost what was written: the backup then stays.
    if (platform::close_file(file) != 0 && outcome != Outcome::CHANGED) {
        failed_here(notes);
        outcome = Outcome::BACKUP_KEPT;
    }
    platform::close_file(backup.handle);
    if (outcome == Outcome::BACKUP_KEPT) {
        *kept = backup.path;
        return outcome;
    }
    // The record goes once the backup is gone, never before: a backup without its record is
    // not found. One left behind is named, and stays recorded.
    if (remove_backup(place, backup) && recorded) {
        FileHandle again = platform::open_for_rewrite(place, r.facts.identity);
        if (again != INVALID_FILE_HANDLE) {
            platform::forget_backup(again);
            platform::close_file(again);
        }
    }
    return outcome;
}

// The place, the facts and what the target carries: 0, or -1 when the target is not the file
// listed any more.
int find_target(const char* target, const FileIdentity& listed, Replacement* r) {
    if (platform::find_place(target, &r->place) != 0) return -1;
    if (platform::entry_facts(r->place, r->place.name.c_str(), &r->facts) != 0 || !r->facts.plain ||
        !platform::same_file(r->facts.identity, listed)) {
        return -1;
    }
    return 0;
}

ReplacementPtr fresh_replacement() {
    return ReplacementPtr(new Replacement);
}

}  // namespace

void ReplacementGone::operator()(Replacement* replacement) const {
    destroy(replacement);
}

int ready_beside(const ConvertedText& text, const char* target, const FileIdentity& listed,
                 HeldFile* held, ReplacementPtr* made, CopyNotes* notes) {
    if (is_stopped()) return COPY_FAILED;
    ReplacementPtr r = fresh_replacement();
    r->target = target;
    r->listed = listed;
    r->held = held;
    if (find_target(target, listed, r.get()) != 0) return COPY_FAILED;
    look_for_left(r->place, notes);
    // A second name of the same file would keep the old contents after an exchange, and a new
    // file that cannot be given the old one's owner would change hands: both are rewritten in
    // place. So is a file in an append-only directory, where a file made beside it would stay,
    // and one whose extended attributes could not all be read, to be carried over.
    bool readable =
        platform::read_attributes(r->place, &r->carried,
                                  held != nullptr ? held->handle : INVALID_FILE_HANDLE) == 0;
    if (r->facts.links != 1 || !r->facts.keeps_owner || r->place.append_only || !readable) {
        *made = std::move(r);
        return READY_ALONE;
    }
    Outcome outcome = make_by_moving(text, r.get(), notes);
    if (outcome == Outcome::FALL_BACK) outcome = make_by_copying(text, r.get(), notes);
    take_left(notes);
    if (outcome == Outcome::FALL_BACK) {
        *made = std::move(r);
        return READY_ALONE;
    }
    if (outcome != Outcome::DONE) return result_of(outcome);
    *made = std::move(r);
    return READY;
}

FileHandle new_file_of(const Replacement& replacement) {
    return replacement.file;
}

FileIdentity new_identity_of(const Replacement& replacement) {
    return replacement.identity;
}

bool moved_text(const Replacement& replacement) {
    return replacement.is_text && replacement.owns_file;
}

// Both files that the exchange moved are looked at before anything is let go: when the name
// now holds another file than ours, or gave up another file than the one listed (a name was
// changed meanwhile), the exchange is undone, and the files found there keep their places.
// The held file is looked at just before the exchange and just after: when another program
// has written it, nothing is replaced.
int put_in_place(Replacement* r, CopyNotes* notes) {
    Outcome outcome = Outcome::FAILED;
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        if (stopped || r->stage != Stage::READY) return COPY_FAILED;
        if (!unchanged(r->held)) {
            clear_beside(r);
            return COPY_CHANGED;
        }
        // Flushed by now: a new file of its own is closed before the exchange, as some systems
        // exchange only files that nobody has open for writing.
        if (r->owns_file && r->file != INVALID_FILE_HANDLE) {
            platform::close_file(r->file);
            r->file = INVALID_FILE_HANDLE;
        }
        platform::SwapResult swapped = platform::swap_into_place(r->place, r->name, &r->displaced);
        if (swapped != platform::SWAP_DONE) {
            if (swapped == platform::SWAP_FAILED) failed_here(notes);
            clear_beside(r);
            return swapped == platform::SWAP_UNSUPPORTED ? static_cast<int>(READY_ALONE)
                                                         : static_cast<int>(COPY_FAILED);
        }
        FileIdentity in, out;
        bool right = platform::entry_identity(r->place, r->place.name.c_str(), &in) == 0 &&
                     platform::same_file(in, r->identity) &&
                     platform::entry_identity(r->place, r->displaced.c_str(), &out) == 0 &&
                     platform::same_file(out, r->facts.identity);
        bool written = right && !unwritten(r->held);
        if (!right || written) {
            if (platform::undo_swap(r->place, r->name, r->displaced) != 0 && written) {
                note_left(r->place.directory + r->displaced);  // the other program's text
            }
            r->stage = Stage::READY;
            clear_beside(r);
            outcome = written ? Outcome::CHANGED : Outcome::FAILED;
        } else {
            r->stage = Stage::IN_PLACE;
            outcome = Outcome::DONE;
        }
    }
    take_left(notes);
    return result_of(outcome);
}

void commit_replacements(const std::vector<Replacement*>& replacements,
                         std::vector<CopyResult>* results, std::vector<CopyNotes>* notes) {
    results->assign(replacements.size(), COPY_FAILED);
    notes->assign(replacements.size(), CopyNotes());
    // Each replacement's directory, and what its flush came to: once for each directory.
    struct Flush {
        FileIdentity directory;
        bool asked = false;
        bool whole = false;
        FailureKind kind = platform::FAILURE_NONE;
    };
    std::vector<Flush> flushes(replacements.size());
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        Replacement* r = replacements[i];
        {
            // The clean-up may take the replacement from another thread at any moment.
            std::lock_guard<std::mutex> lock(tracking_lock);
            if (r->stage != Stage::IN_PLACE) continue;
        }
        Flush& flush = flushes[i];
        bool known = platform::place_identity(r->place, &flush.directory) == 0;
        for (std::size_t j = 0; j < i && known; ++j) {
            if (flushes[j].asked && platform::same_file(flushes[j].directory, flush.directory)) {
                flush = flushes[j];
                break;
            }
        }
        if (!flush.asked) {
            flush.asked = true;
            flush.whole = platform::flush_place(r->place, r->file) == 0;
            if (!flush.whole) flush.kind = platform::last_failure();
        }
        std::lock_guard<std::mutex> lock(tracking_lock);
        if (r->stage != Stage::IN_PLACE) continue;  // the clean-up took it
        if (flush.whole) {
            r->stage = Stage::COMMITTED;
            r->owns_file = true;
            (*results)[i] = COPY_DONE;
            continue;
        }
        // Whether the exchange is on disk is not known (a journal may hold it all the same):
        // the new file stays in place and the old one beside it, both whole and flushed, so
        // that whatever the disk kept, both texts are there under a name that the line gives.
        (*notes)[i].failure = flush.kind;
        (*notes)[i].reason = MSG_NEW_NAME_UNSURE;
        (*notes)[i].reason_about = r->target;
        (*notes)[i].backup = r->place.directory + r->displaced;
        (*results)[i] = COPY_BACKUP_KEPT;
        r->owns_file = true;
        r->stage = Stage::GONE;
    }
    for (CopyNotes& one : *notes) take_left(&one);
}

void free_replacement(ReplacementPtr replacement) {
    replacement.reset();
}

void drop_replacement(ReplacementPtr replacement) {
    replacement.reset();
}

CopyResult copy_back(const ConvertedText& text, const char* target, const FileIdentity& listed,
                     FileIdentity* now, HeldFile* held, CopyNotes* notes, bool* moved) {
    if (moved != nullptr) *moved = false;
    if (is_stopped()) return COPY_FAILED;
    ReplacementPtr r;
    int ready = ready_beside(text, target, listed, held, &r, notes);
    if (ready == READY) {
        if (platform::flush_file(r->file) != 0) {
            if (notes != nullptr) notes->failure = platform::last_failure();
            return COPY_FAILED;
        }
        int put = put_in_place(r.get(), notes);
        if (put != COPY_DONE && put != READY_ALONE) return static_cast<CopyResult>(put);
        if (put == COPY_DONE) {
            std::vector<CopyResult> results;
            std::vector<CopyNotes> committed;
            std::vector<Replacement*> one(1, r.get());
            commit_replacements(one, &results, &committed);
            if (notes != nullptr) {
                if (notes->failure == platform::FAILURE_NONE) notes->failure = committed[0].failure;
                if (results[0] == COPY_BACKUP_KEPT) {
                    notes->reason = committed[0].reason;
                    notes->reason_about = committed[0].reason_about;
                    notes->backup = committed[0].backup;
                }
                notes->left_behind.insert(notes->left_behind.end(),
                                          committed[0].left_behind.begin(),
                                          committed[0].left_behind.end());
            }
            if (results[0] == COPY_DONE) *now = r->identity;
            if (moved != nullptr) *moved = moved_text(*r);
            r.reset();
            take_left(notes);
            return results[0];
        }
        // This directory cannot exchange two names: the file is rewritten in place.
        ready = READY_ALONE;
        r.reset();
        r = fresh_replacement();
        r->target = target;
        r->listed = listed;
        r->held = held;
        if (find_target(target, listed, r.get()) != 0) return COPY_FAILED;
        platform::read_attributes(r->place, &r->carried);
    }
    if (ready != READY_ALONE) return static_cast<CopyResult>(ready);
    std::string kept;
    Outcome outcome = replace_in_place(text.handle, *r, held, &kept, notes);
    if (outcome == Outcome::DONE) *now = listed;
    r.reset();
    take_left(notes);
    if (notes != nullptr) notes->backup = kept;
    return result_of(outcome);
}

CopyResult copy_back(const char* source, const FileIdentity& source_identity, const char* target,
                     const FileIdentity& listed, FileIdentity* now, HeldFile* held,
                     CopyNotes* notes) {
    ConvertedText text;
    text.path = source;
    text.identity = source_identity;
    text.handle = platform::open_for_reading(source, &source_identity);
    if (text.handle == INVALID_FILE_HANDLE) return COPY_FAILED;
    bool moved = false;
    CopyResult result = copy_back(text, target, listed, now, held, notes, &moved);
    if (!moved) platform::close_file(text.handle);
    return result;
}

// The record is read first, from the held file itself: most files have none, and need no
// look at their directory.
bool backup_in_the_way(const char* target, FileHandle held, std::string* backup) {
    std::string path;
    FileIdentity identity;
    int recorded = platform::recorded_backup(held, &path, &identity);
    if (recorded != 1 && recorded != platform::MARKS_UNSUPPORTED) return false;
    Place place;
    EntryFacts file;
    if (platform::find_place(target, &place) != 0) return false;
    bool found = false;
    if (platform::entry_facts(place, place.name.c_str(), &file) == 0) {
        std::string name = "." + place.name + BACKUP_SUFFIX;
        Place there;
        EntryFacts facts;
        bool looked = false;
        if (recorded == 1) {
            looked = platform::find_entry_place(path.c_str(), &there) == 0 &&
                     platform::entry_facts(there, there.name.c_str(), &facts) == 0 &&
                     platform::same_file(facts.identity, identity);
        } else {
            path = place.directory + name;
            looked = platform::entry_facts(place, name.c_str(), &facts) == 0;
        }
        found = looked && facts.plain && facts.links == 1 &&
                platform::looks_like_backup_of(facts, file);
        if (found) *backup = path;
        // A record of a backup that is gone, or is not ours, is dropped.
        if (recorded == 1 && !found) platform::forget_backup(held);
        platform::leave_place(&there);
    }
    platform::leave_place(&place);
    return found;
}

bool backup_in_the_way(const char* target, std::string* backup) {
    FileIdentity listed;
    if (platform::identity_at(target, &listed) != 0) return false;
    FileHandle held = platform::open_for_reading(target, &listed);
    if (held == INVALID_FILE_HANDLE) return false;
    bool found = backup_in_the_way(target, held, backup);
    platform::close_file(held);
    return found;
}

void stop_copy_backs() {
    {
        std::lock_guard<std::mutex> lock(tracking_lock);
        stopped = true;
        for (Replacement* r : tracked) {
            clear_beside(r);
            r->tracked = false;
        }
        tracked.clear();
    }
    // A rewrite in place under way ends whole (done, or restored) before the process does,
    // however long it takes: ending sooner would leave the file half-written.
    std::lock_guard<std::mutex> wait(rewrite_lock);
}

void take_left_behind(std::vector<std::string>* paths) {
    CopyNotes notes;
    take_left(&notes);
    paths->insert(paths->end(), notes.left_behind.begin(), notes.left_behind.end());
}
