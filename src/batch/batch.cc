#include "batch/batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/backup.h"
#include "batch/copy_back.h"
#include "batch/flush_pool.h"
#include "batch/matches.h"
#include "batch/temp_file.h"
#include "console/confirm.h"
#include "console/interrupt.h"
#include "console/messages.h"
#include "stream/text_stream.h"

namespace {

using platform::FileIdentity;

// The descriptors that one file's conversion and copy back hold at most, the terminal of /E
// included.
constexpr int HANDLES_PER_FILE = 12;
// The files of a group, at most: each is converted ahead into a temporary file of its own,
// made ready beside its target and flushed while the next ones convert, and the group is put
// in place at once, with one flush of each directory. Each holds its file, its new file and
// its directory open, until its old file is freed while the next group converts.
constexpr int GROUP_FILES = 32;
constexpr int HANDLES_PER_GROUPED_FILE = 7;
// Only a small file waits for its copy back while the next ones convert: for a large one the
// flush is not what the time goes to, and it is put in place before the next begins.
constexpr std::uint64_t AHEAD_BYTES = 1u << 20;

// What one listed file comes to: the batch goes on after a file done, left or passed over,
// and stops after a failure, whose message has been shown.
enum class FileOutcome {
    DONE,    // converted, declined, or found to need nothing (ASCII, in the target already)
    LEFT,    // left as it is for what it holds: not well-formed, a character that the target
             // lacks, in no one encoding
    PASSED,  // not converted for what another program or user does (a lock, a writer, a name
             // taken), or for what the file is (append-only): its line, and the batch goes on
    FAILED,  // opening, reading, writing or copying back failed, or the clean-up cut it short
};

// The line of a listed file: its name, before anything is asked or said about it.
void list_name(const char* full_name) {
    write_text(full_name, stdout);
    write_text("\n", stdout);
}

// The message of a conversion that failed. A write into the temporary file that the disk
// failed is told from one that found no room.
void show_failure(ConversionStatus status, const char* full_name = nullptr) {
    switch (status) {
        case STATUS_WRITE:
            if (platform::take_write_failure() == platform::FAILURE_DEVICE &&
                full_name != nullptr) {
                show_message(MSG_FILE_ACCESS);
                show_file_message(MSG_DISK_FAILED, full_name);
            } else {
                show_message(MSG_WORKDIR_FULL);
                show_working_directory(temp_directory_in_use().c_str());
            }
            break;
        case STATUS_OPEN_TARGET:
            show_message(MSG_WORKDIR_BAD);
            show_working_directory(temp_directory_in_use().c_str());
            break;
        default:
            show_message(MSG_FILE_ACCESS);
            break;
    }
}

// A file that is not well-formed is left as it is: its line, and the batch goes on.
FileOutcome left_not_well_formed(const char* full_name, const Verdict& verdict) {
    show_verdict(full_name, verdict);
    return FileOutcome::LEFT;
}

// Why a listed file could not be held.
enum class Hold {
    HELD,
    UNOPENED,     // it cannot be opened, or its state cannot be told
    LOCKED,       // another program holds its lock
    BACKUP,       // the backup of an unfinished rewrite lies beside it
    APPEND_ONLY,  // its flags forbid replacing it
};

// Opens the listed file to hold it until its copy back has ended, takes its lock, looks for the
// backup of an unfinished rewrite and records its state (and with `keep_date` its times): HELD,
// or why not with nothing held (and the backup's path in `backup`). Nothing is said here.
Hold hold_quietly(const char* full_name, const FileIdentity& listed, bool keep_date, HeldFile* held,
                  std::string* backup) {
    held->handle = platform::open_to_hold(full_name, listed);
    if (held->handle == platform::INVALID_FILE_HANDLE) {
        // Another program holds it for a while (another run's rewrite in place among them).
        return platform::last_failure() == platform::FAILURE_BUSY ? Hold::LOCKED : Hold::UNOPENED;
    }
    Hold hold = Hold::HELD;
    if (platform::lock_file(held->handle) == platform::LOCK_BUSY) {
        hold = Hold::LOCKED;
    } else if (platform::is_append_only(held->handle)) {
        hold = Hold::APPEND_ONLY;
    } else if (backup_in_the_way(full_name, held->handle, backup)) {
        hold = Hold::BACKUP;
    } else if (platform::state_of(held->handle, &held->state) != 0 ||
               (keep_date && platform::times_of(held->handle, &held->times) != 0)) {
        hold = Hold::UNOPENED;
    } else {
        held->keep_times = keep_date;
    }
    if (hold != Hold::HELD) {
        platform::close_file(held->handle);
        held->handle = platform::INVALID_FILE_HANDLE;
    }
    return hold;
}

// The message of a file that could not be held, and what it comes to: another program's lock,
// or flags that forbid replacing the file, pass it over; anything else stops the batch.
FileOutcome say_not_held(Hold hold, const char* full_name, const std::string& backup) {
    switch (hold) {
        case Hold::LOCKED:
            show_file_message(MSG_FILE_LOCKED, full_name);
            return FileOutcome::PASSED;
        case Hold::APPEND_ONLY:
            show_file_message(MSG_APPEND_ONLY, full_name);
            return FileOutcome::PASSED;
        case Hold::BACKUP:
            show_file_message(MSG_BACKUP_FOUND, backup.c_str());
            return FileOutcome::FAILED;
        default:
            show_failure(STATUS_OPEN_SOURCE);
            return FileOutcome::FAILED;
    }
}

// Whether the conversion read the held file as it was when it was held: up to the size it had
// then (exactly, when it read to the end; less, when the text ended at a 0x1A), and the file
// still in that state.
bool read_as_it_was(const ReadTally& tally, const HeldFile& held) {
    platform::FileState now;
    bool whole =
        tally.reached_end ? tally.bytes == held.state.size : tally.bytes <= held.state.size;
    return tally.counted && whole && platform::state_of(held.handle, &now) == 0 &&
           platform::same_state(now, held.state);
}

// The copy back's result in lines: the files that a killed run left beside the file, its
// message and why, then every file of ours that stayed.
FileOutcome report_copy(CopyResult copied, const char* full_name, const CopyNotes& notes) {
    for (const std::string& left : notes.left_by_earlier_run) {
        show_file_message(MSG_LEFT_BY_EARLIER_RUN, left.c_str());
    }
    const char* about = notes.reason_about.empty() ? full_name : notes.reason_about.c_str();
    if (copied == COPY_CHANGED) {
        show_file_message(MSG_FILE_CHANGED, full_name);
    } else if (copied == COPY_PASSED) {
        show_file_message(notes.reason, about);
    } else if (copied != COPY_DONE) {
        // A backup kept says where the old text is: the file may hold another by now.
        if (copied != COPY_BACKUP_KEPT || notes.reason < 0) show_message(MSG_COPY_FAILED);
        if (notes.reason >= 0) {
            show_file_message(notes.reason, about);
        } else if (copied == COPY_BACKUP_KEPT) {
        } else if (notes.failure == platform::FAILURE_DEVICE) {
            show_file_message(MSG_DISK_FAILED, full_name);
        } else if (notes.failure == platform::FAILURE_NO_ROOM) {
            show_file_message(MSG_DISK_FULL, full_name);
        }
        if (copied == COPY_BACKUP_KEPT) show_file_message(MSG_BACKUP_KEPT, notes.backup.c_str());
    }
    for (const std::string& left : notes.left_behind) {
        show_file_message(MSG_LEFT_BEHIND, left.c_str());
    }
    if (copied == COPY_DONE) return FileOutcome::DONE;
    return copied == COPY_PASSED ? FileOutcome::PASSED : FileOutcome::FAILED;
}

// A file that recognition found not to be in one encoding other than the target: left as it
// is, with its line when it is in none or in several.
FileOutcome left_as_found(const char* full_name, const Recognition& recognition) {
    Recognised found = decide(recognition);
    if (found.kind == RECOGNISED_ONE || found.kind == RECOGNISED_ASCII) return FileOutcome::DONE;
    show_recognised(full_name, recognition, found, stderr);
    return FileOutcome::LEFT;
}

// What --strict would say of a file whose conversion, which judged nothing, failed in reading it
// (a character cut off by the end of the file): its first offence, read again from the file
// (through `held` when the batch holds it).
bool strict_verdict(const char* full_name, const FileIdentity& listed, Conversion conversion,
                    Verdict* verdict, platform::FileHandle held = platform::INVALID_FILE_HANDLE) {
    if (conversion.verification != VERIFY_NONE) return false;
    conversion.verification = VERIFY_ONLY;
    ConversionFiles files{&listed, nullptr};
    files.source_handle = held;
    return convert(conversion, full_name, nullptr, files, verdict) == STATUS_NOT_WELL_FORMED;
}

// Converts the held file into a temporary file taken for it (in `temporary`), both through the
// handles that hold them: the status, and in `tally` how much of the file the conversion read.
ConversionStatus convert_to_temp(const char* full_name, const FileIdentity& listed,
                                 platform::FileHandle held, const Conversion& conversion,
                                 bool recognising, TempFile* temporary, ReadTally* tally,
                                 Verdict* verdict, Recognition* recognition) {
    if (!next_temp_file(temporary)) return STATUS_OPEN_TARGET;
    ConversionFiles files{&listed, &temporary->identity};
    files.source_handle = held;
    files.target_handle = temporary->handle;
    files.tally = tally;
    platform::take_write_failure();  // what an earlier file's writes came to is not this one's
    const char* temp_path = temporary->path.c_str();
    ConversionStatus status =
        recognising
            ? convert_recognised(conversion, full_name, temp_path, files, recognition, verdict)
            : convert(conversion, full_name, temp_path, files, verdict);
    return status;
}

// A listed file held and converted into a temporary file of its own, before anything has been
// said of it: what is said, and whether it is copied back, is finish_converted's.
struct Converted {
    std::string full_name;
    FileIdentity listed;
    Hold hold = Hold::UNOPENED;
    std::string backup;
    HeldFile held;
    TempFile temporary;
    ConversionStatus status = STATUS_OPEN_SOURCE;
    Verdict verdict;
    Recognition recognition;
    bool read_whole = false;      // the conversion read the file as it was when it was held
    bool explained = false;       // a failed read has the line of --strict in `verdict`
    bool named = false;           // its name has been listed
    bool needed_nothing = false;  // recognised as ASCII or in the target: done, and let go
    // In a group: its new file ready beside the target and that file's flush on the pool; or,
    // when it could not be made ready, what became of it (alone: it is copied back by itself).
    ReplacementPtr replacement;
    PoolTicket flush;
    int readied = READY;
    CopyNotes notes;
    bool copy_tried = false;              // a copy back has begun with its temporary file
    const char* backup_suffix = nullptr;  // --backup: its old text is kept first
};

ConvertedText text_of(const TempFile& temporary) {
    ConvertedText text;
    text.path = temporary.path;
    text.identity = temporary.identity;
    text.handle = temporary.handle;
    text.named = temporary.named;
    return text;
}

// Holds the file and converts it, saying nothing. The conversion reads the file only while it
// is the one listed; how much of it was read, and whether the file is still as it was held, is
// seen at once after it.
void convert_quietly(const char* full_name, const FileIdentity& listed,
                     const Conversion& conversion, bool recognising, bool keep_date, Converted* c) {
    c->full_name = full_name;
    c->listed = listed;
    c->hold = hold_quietly(full_name, listed, keep_date, &c->held, &c->backup);
    if (c->hold != Hold::HELD) return;
    ReadTally tally;
    c->status = convert_to_temp(full_name, listed, c->held.handle, conversion, recognising,
                                &c->temporary, &tally, &c->verdict, &c->recognition);
    c->read_whole = c->status == STATUS_OK && read_as_it_was(tally, c->held);
    if (c->status == STATUS_READ && !interrupt_begun()) {
        c->explained = strict_verdict(full_name, listed, conversion, &c->verdict, c->held.handle);
    }
}

// The file and its temporary file let go: for a file not copied back. A temporary file that
// was made ready as a new file has its target's owner, mode and attributes by now: it goes.
void let_go(Converted* c) {
    if (c->flush != nullptr) flushed(c->flush);
    c->flush = nullptr;
    bool handed = c->replacement != nullptr && moved_text(*c->replacement);
    c->replacement.reset();
    if (c->temporary.identity.known) {
        if (handed) {
            hand_over_temp_file(c->temporary);
        } else if (c->copy_tried) {
            remove_temp_file(c->temporary);
        } else {
            give_back_temp_file(c->temporary);
        }
    }
    c->temporary.identity.known = false;
    if (c->held.handle != platform::INVALID_FILE_HANDLE) platform::close_file(c->held.handle);
    c->held.handle = platform::INVALID_FILE_HANDLE;
}

// After a copy back that put the file's new contents in place: what took the file's place is
// remembered as converted, and the temporary file goes (it is the file itself by now when it
// was put there). The handle of a file that a new one replaced is its last reference: it goes
// to the pool, so that the file's blocks are freed while the next file converts.
void after_copy(Converted* c, const FileIdentity& now, bool moved, ListedFiles* listed_files) {
    if (moved) {
        hand_over_temp_file(c->temporary);
    } else {
        remove_temp_file(c->temporary);
    }
    c->temporary.identity.known = false;
    listed_files->add(now);
    if (!platform::same_file(now, c->listed) && c->held.handle != platform::INVALID_FILE_HANDLE) {
        close_soon(c->held.handle);
        c->held.handle = platform::INVALID_FILE_HANDLE;
    }
}

// The held file's copy back from its converted temporary file, alone, and its lines; the held
// file is closed.
FileOutcome copy_held_back(Converted* c, ListedFiles* listed_files) {
    const char* full_name = c->full_name.c_str();
    if (c->backup_suffix != nullptr) {
        std::string kept;
        BackupResult backup =
            keep_backup(full_name, c->listed, c->held.handle, c->backup_suffix, &kept);
        if (backup != BACKUP_MADE) {
            show_file_message(
                backup == BACKUP_IN_THE_WAY ? MSG_BACKUP_IN_THE_WAY : MSG_BACKUP_NOT_MADE,
                kept.c_str());
            let_go(c);
            return FileOutcome::FAILED;
        }
    }
    FileIdentity now;
    CopyNotes notes;
    bool moved = false;
    c->copy_tried = true;
    CopyResult copied =
        copy_back(text_of(c->temporary), full_name, c->listed, &now, &c->held, &notes, &moved);
    if (copied == COPY_DONE) after_copy(c, now, moved, listed_files);
    if (moved && copied != COPY_DONE) {
        hand_over_temp_file(c->temporary);
        c->temporary.identity.known = false;
    }
    let_go(c);
    return report_copy(copied, full_name, notes);
}

// What is said of a converted file and what becomes of it. A conversion that judges the file
// (--strict, and every pair but the arithmetic one) leaves one that is not well-formed, and it is
// never copied back; with recognition, one that is not in one encoding other than the target is
// left as recognise_one would leave it. The copy back replaces the file only while it still is the
// one listed, as it was when it was held; what took its place is remembered as converted.
FileOutcome finish_converted(Converted* c, ListedFiles* listed_files) {
    const char* full_name = c->full_name.c_str();
    if (c->needed_nothing) return FileOutcome::DONE;
    if (c->hold != Hold::HELD) return say_not_held(c->hold, full_name, c->backup);
    FileOutcome outcome = FileOutcome::FAILED;
    if (interrupt_begun()) {
        outcome = FileOutcome::FAILED;
    } else if (c->status == STATUS_NOT_WELL_FORMED) {
        outcome = left_not_well_formed(full_name, c->verdict);
    } else if (c->status == STATUS_NOT_CONVERTED) {
        outcome = left_as_found(full_name, c->recognition);
    } else if (c->status != STATUS_OK) {
        show_failure(c->status, full_name);
        if (c->explained) show_verdict(full_name, c->verdict);
    } else if (!c->read_whole) {
        // A name that leads elsewhere by now fails as the copy back would.
        FileIdentity named;
        if (platform::identity_at(full_name, &named) != 0 ||
            !platform::same_file(named, c->listed)) {
            show_message(MSG_COPY_FAILED);
        } else {
            show_file_message(MSG_FILE_CHANGED, full_name);
        }
    } else if (c->readied != READY && c->readied != READY_ALONE) {
        outcome = report_copy(static_cast<CopyResult>(c->readied), full_name, c->notes);
    } else {
        return copy_held_back(c, listed_files);
    }
    let_go(c);
    return outcome;
}

// A listed file, held, converted and copied back, one file at a time.
FileOutcome hold_and_convert(const char* full_name, const FileIdentity& listed,
                             const Conversion& conversion, bool keep_date,
                             const char* backup_suffix, ListedFiles* listed_files) {
    Converted c;
    c.backup_suffix = backup_suffix;
    convert_quietly(full_name, listed, conversion, false, keep_date, &c);
    return finish_converted(&c, listed_files);
}

// Whether a converted file joins the group: one converted whole and small, whose new file is
// ready beside its target and its flush on the pool, or one that needed nothing, let go at once.
// A file that must be rewritten in place, or whose new file could not be made, waits for its
// turn outside the group, with what became of it.
bool may_join(Converted* c) {
    if (c->hold != Hold::HELD || interrupt_begun()) return false;
    if (c->status == STATUS_NOT_CONVERTED) {
        Recognised found = decide(c->recognition);
        c->needed_nothing = found.kind == RECOGNISED_ONE || found.kind == RECOGNISED_ASCII;
        if (c->needed_nothing) let_go(c);
        return c->needed_nothing;
    }
    // With --backup the old text is kept first: such a file goes alone.
    if (c->status != STATUS_OK || !c->read_whole || c->held.state.size > AHEAD_BYTES ||
        c->backup_suffix != nullptr) {
        return false;
    }
    c->copy_tried = true;
    c->readied = ready_beside(text_of(c->temporary), c->full_name.c_str(), c->listed, &c->held,
                              &c->replacement, &c->notes);
    if (c->readied != READY) {
        c->replacement.reset();
        return false;
    }
    // Its write-back begins now, while the next files convert; the group flushes them together.
    platform::start_writeback(new_file_of(*c->replacement), 0, 0);
    return true;
}

// The files of a group, in their order: converted ahead, each new file ready beside its target
// and flushing. Settled at once: the flushes waited for, the new files exchanged for the old
// ones in turn up to the first that fails, each directory flushed once, then each file named
// (when it was not yet) and said of in its turn, and the old files freed on the pool. A failure
// stops the batch: the files after it are let go unsaid, as the files after a failure always
// are, and keep their old contents.
class GroupOfFiles {
  public:
    explicit GroupOfFiles(std::size_t capacity) : capacity_(capacity) {}

    bool enabled() const { return capacity_ > 1; }
    bool empty() const { return files_.empty(); }
    bool full() const { return files_.size() >= capacity_; }
    // Each file stays where it was made: its replacement refers to the held file in it.
    void add(std::unique_ptr<Converted> c) { files_.push_back(std::move(c)); }

    // Settles every file: false when one failed, and the batch stops. The old files of the
    // group before are freed first: their handles count against the descriptors too.
    bool settle(ListedFiles* listed_files) {
        for (const PoolTicket& freeing : freeing_) flushed(freeing);
        freeing_.clear();
        // The group's new files flushed together, then put in place in their order up to the
        // first that fails.
        std::vector<platform::FileHandle> handles;
        std::vector<std::size_t> flushed_at;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (files_[i]->needed_nothing) continue;
            handles.push_back(new_file_of(*files_[i]->replacement));
            flushed_at.push_back(i);
        }
        std::vector<platform::FailureKind> failures(files_.size(), platform::FAILURE_NONE);
        if (!interrupt_begun()) {
            std::vector<platform::FailureKind> each;
            platform::flush_files(handles, &each);
            for (std::size_t k = 0; k < flushed_at.size(); ++k) failures[flushed_at[k]] = each[k];
        }
        std::vector<Replacement*> placed;
        std::vector<std::size_t> placed_at;
        std::size_t end = files_.size();  // past the last file to be said of
        for (std::size_t i = 0; i < files_.size(); ++i) {
            Converted& c = *files_[i];
            if (c.needed_nothing) continue;
            if (interrupt_begun()) {
                end = i;
                break;
            }
            int put = COPY_FAILED;
            if (failures[i] != platform::FAILURE_NONE) {
                c.notes.failure = failures[i];
            } else {
                put = put_in_place(c.replacement.get(), &c.notes);
            }
            if (put == COPY_DONE) {
                placed.push_back(c.replacement.get());
                placed_at.push_back(i);
                continue;
            }
            // A directory that cannot exchange two names: the file goes alone in its turn.
            c.readied = put == READY_ALONE ? READY_ALONE : put;
            if (put == READY_ALONE) continue;
            end = i + 1;
            break;
        }
        std::vector<CopyResult> results;
        std::vector<CopyNotes> notes;
        commit_replacements(placed, &results, &notes);
        for (std::size_t k = 0; k < placed.size(); ++k) {
            Converted& c = *files_[placed_at[k]];
            c.readied = results[k];
            c.notes.failure = notes[k].failure;
            c.notes.reason = notes[k].reason;
            c.notes.reason_about = notes[k].reason_about;
            c.notes.backup = notes[k].backup;
            c.notes.left_behind.insert(c.notes.left_behind.end(), notes[k].left_behind.begin(),
                                       notes[k].left_behind.end());
        }
        // After a failure the files that kept their old text are let go unsaid; one whose new
        // text is in place with its old one beside it (its directory could not be flushed) is
        // said of all the same.
        bool going = end == files_.size();
        bool failed = false;
        std::size_t said = end;
        for (std::size_t i = 0; i < end; ++i) {
            Converted& c = *files_[i];
            if (failed && c.readied != COPY_BACKUP_KEPT) continue;
            if (!c.named) list_name(c.full_name.c_str());
            if (say_of(&c, listed_files) != FileOutcome::DONE && !failed) {
                going = false;
                failed = true;
                said = i + 1;
            }
        }
        end = failed ? said : end;
        for (std::size_t i = end; i < files_.size(); ++i) {
            if (files_[i]->temporary.identity.known) let_go(files_[i].get());
        }
        files_.clear();
        return going;
    }

    void let_go_all() {
        for (std::unique_ptr<Converted>& c : files_) let_go(c.get());
        files_.clear();
    }

  private:
    // One file of the settled group, in its turn: a new file committed in place is said of and
    // its old file freed on the pool (the exchange's name removed, then the last handle on it
    // closed); any other result as copy_held_back would say it.
    FileOutcome say_of(Converted* c, ListedFiles* listed_files) {
        if (c->needed_nothing) return FileOutcome::DONE;
        if (c->readied == READY_ALONE) {
            c->replacement.reset();
            return copy_held_back(c, listed_files);
        }
        if (c->readied != COPY_DONE) {
            CopyResult result = static_cast<CopyResult>(c->readied);
            FileOutcome outcome = report_copy(result, c->full_name.c_str(), c->notes);
            let_go(c);
            return outcome;
        }
        FileIdentity now = new_identity_of(*c->replacement);
        bool moved = moved_text(*c->replacement);
        if (moved) {
            hand_over_temp_file(c->temporary);
        } else {
            remove_temp_file(c->temporary);
        }
        c->temporary.identity.known = false;
        listed_files->add(now);
        Replacement* done = c->replacement.release();
        platform::FileHandle old_file = c->held.handle;
        c->held.handle = platform::INVALID_FILE_HANDLE;
        freeing_.push_back(run_soon([done, old_file] {
            free_replacement(ReplacementPtr(done));
            if (old_file != platform::INVALID_FILE_HANDLE) platform::close_file(old_file);
        }));
        FileOutcome outcome = report_copy(COPY_DONE, c->full_name.c_str(), c->notes);
        let_go(c);
        return outcome;
    }

    std::size_t capacity_;
    std::deque<std::unique_ptr<Converted>> files_;
    std::vector<PoolTicket> freeing_;  // the old files of the group settled last
};

// --check: the file is read once and judged as its conversion would judge it; nothing is
// written.
FileOutcome check_one(const char* full_name, const FileIdentity& listed,
                      const Conversion& conversion) {
    Verdict verdict;
    ConversionFiles files{&listed, nullptr};
    ConversionStatus status = convert(conversion, full_name, nullptr, files, &verdict);
    if (interrupt_begun()) return FileOutcome::FAILED;
    if (status == STATUS_NOT_WELL_FORMED) return left_not_well_formed(full_name, verdict);
    if (status == STATUS_OK) return FileOutcome::DONE;
    show_failure(status);
    return FileOutcome::FAILED;
}

// A file whose encoding is to be found first. It is read once for that; then, in exactly one
// encoding and not in the target yet, it is converted from it (or judged so, with --check).
// ASCII alone, or a file in the target already, is left as it is; in no encoding or in several
// it is left with its line. With --check, and in a report, the file's line on standard output
// says what it is, in place of its name.
FileOutcome recognise_one(const char* full_name, const FileIdentity& listed, const BatchWork& work,
                          ListedFiles* listed_files) {
    // With nothing to ask or report first, the batch's own loop converts the file in the
    // reading that finds its encoding; here it is read for that alone.
    bool reporting = work.mode == BATCH_REPORT || work.conversion.verification == VERIFY_ONLY;
    Recognition recognition;
    ConversionStatus status = recognise_file(full_name, &listed, LINES_KEPT, &recognition);
    if (interrupt_begun()) return FileOutcome::FAILED;
    if (status != STATUS_OK) {
        if (reporting && !work.porcelain) list_name(full_name);
        show_failure(status);
        return FileOutcome::FAILED;
    }
    Recognised found = decide(recognition);
    bool one = found.kind == RECOGNISED_ONE || found.kind == RECOGNISED_ASCII;
    if (reporting && work.porcelain) {
        char token[64];
        porcelain_token(recognition, found, token, sizeof token);
        show_porcelain(token, full_name, work.null_ends);
    } else if (reporting) {
        show_recognised(full_name, recognition, found, stdout);
    } else if (!one) {
        show_recognised(full_name, recognition, found, stderr);
    }
    if (!one) return FileOutcome::LEFT;
    if (work.mode == BATCH_REPORT) return FileOutcome::DONE;
    std::optional<Encoding> from = source_for(recognition, found, work.conversion);
    if (!from) return FileOutcome::DONE;
    Conversion conversion = work.conversion;
    conversion.from = *from;
    if (conversion.verification == VERIFY_ONLY) return check_one(full_name, listed, conversion);
    if (work.confirm && ask_confirmation() == 0) return FileOutcome::DONE;
    return hold_and_convert(full_name, listed, conversion, work.keep_date, work.backup_suffix,
                            listed_files);
}

// ---- A filter: the converted text on standard output, the file as it is ----

// What a filter's conversion came to, with its line: the batch goes on after a file done.
FileOutcome filtered(const char* name, ConversionStatus status, const Verdict& verdict) {
    switch (status) {
        case STATUS_OK:
            return FileOutcome::DONE;
        case STATUS_NOT_WELL_FORMED:
            return left_not_well_formed(name, verdict);
        case STATUS_WRITE:
        case STATUS_OPEN_TARGET:
            show_output_failed();
            return FileOutcome::FAILED;
        default:
            show_failure(status);
            return FileOutcome::FAILED;
    }
}

// Copies every byte of `source` to `target` and closes both: the status of the copy.
ConversionStatus copy_stream(TextStream* source, TextStream* target) {
    ConversionStatus status = STATUS_OK;
    for (;;) {
        const unsigned char* bytes;
        unsigned char* room;
        std::size_t n = buffered_input(source, &bytes);
        std::size_t fits = std::min(n, output_room(target, &room));
        if (fits > 0) {
            std::memcpy(room, bytes, fits);
            take_input(source, fits);
            fill_output(target, fits);
            continue;
        }
        int b = read_byte(source);
        if (b == READ_END) break;
        if (b < 0 || write_byte(target, static_cast<unsigned char>(b)) != 0) {
            status = b < 0 ? STATUS_READ : STATUS_WRITE;
            break;
        }
    }
    close_stream(source);
    if (close_stream(target) != 0 && status == STATUS_OK) status = STATUS_WRITE;
    return status;
}

// A file that needs no conversion (ASCII, or in the target already), or one that --as-is lets
// through: its bytes as they are. `shown` names it in the lines.
FileOutcome copy_as_it_is(const char* path, const char* shown, const FileIdentity& listed) {
    TextStream* source = open_stream(path, "rb", &listed);
    if (source == nullptr) return filtered(shown, STATUS_OPEN_SOURCE, Verdict{});
    TextStream* target = open_standard_stream("wb");
    if (target == nullptr) {
        close_stream(source);
        return filtered(shown, STATUS_OPEN_TARGET, Verdict{});
    }
    return filtered(shown, copy_stream(source, target), Verdict{});
}

// A named file to standard output. With recognition it is read twice, once to find its
// encoding and once to convert it, so that nothing is written from a wrong guess; ASCII and a
// file in the target already go out as they are. With --as-is a file that the conversion
// would leave is judged first, and goes out as it is. `shown` names the file in the lines.
FileOutcome filter_file(const char* full_name, const char* shown, const FileIdentity& listed,
                        const BatchWork& work) {
    Conversion conversion = work.conversion;
    if (work.mode == BATCH_RECOGNISE) {
        Recognition recognition;
        ConversionStatus status = recognise_file(full_name, &listed, LINES_KEPT, &recognition);
        if (interrupt_begun()) return FileOutcome::FAILED;
        if (status != STATUS_OK) return filtered(shown, status, Verdict{});
        Recognised found = decide(recognition);
        if (found.kind != RECOGNISED_ONE && found.kind != RECOGNISED_ASCII) {
            if (!work.as_is || !work.quiet) show_recognised(shown, recognition, found, stderr);
            return work.as_is ? copy_as_it_is(full_name, shown, listed) : FileOutcome::LEFT;
        }
        std::optional<Encoding> from = source_for(recognition, found, conversion);
        if (!from) return copy_as_it_is(full_name, shown, listed);
        conversion.from = *from;
    }
    if (work.as_is && conversion.verification != VERIFY_NONE) {
        Conversion judged = conversion;
        judged.verification = VERIFY_ONLY;
        Verdict offence;
        ConversionFiles files{&listed, nullptr};
        ConversionStatus status = convert(judged, full_name, nullptr, files, &offence);
        if (interrupt_begun()) return FileOutcome::FAILED;
        if (status == STATUS_NOT_WELL_FORMED) {
            if (!work.quiet) show_verdict(shown, offence);
            return copy_as_it_is(full_name, shown, listed);
        }
        if (status != STATUS_OK) return filtered(shown, status, offence);
    }
    Verdict verdict;
    ConversionFiles files{&listed, nullptr, false, true};
    ConversionStatus status = convert(conversion, full_name, nullptr, files, &verdict);
    if (interrupt_begun()) return FileOutcome::FAILED;
    Verdict cut;
    bool explained = status == STATUS_READ && strict_verdict(full_name, listed, conversion, &cut);
    FileOutcome outcome = filtered(shown, status, verdict);
    if (explained) show_verdict(shown, cut);
    return outcome;
}

// The pattern "-": standard input to standard output, named "-" in its lines.
FileOutcome filter_standard_input(const BatchWork& work) {
    Verdict verdict;
    ConversionFiles files{nullptr, nullptr, true, true};
    ConversionStatus status = convert(work.conversion, nullptr, nullptr, files, &verdict);
    if (interrupt_begun()) return FileOutcome::FAILED;
    return filtered("-", status, verdict);
}

// --as-is with the pattern "-": standard input is read twice, so it is kept in a temporary file
// of the run first, and filtered from there as a named file would be.
FileOutcome filter_kept_input(const BatchWork& work, bool* temp_begun) {
    if (!*temp_begun) {
        if (begin_temp_files() != 0) return FileOutcome::FAILED;
        *temp_begun = true;
    }
    TempFile kept;
    if (!next_temp_file(&kept)) {
        show_failure(STATUS_OPEN_TARGET);
        return FileOutcome::FAILED;
    }
    ConversionStatus status = STATUS_OPEN_TARGET;
    TextStream* source = open_standard_stream("rb");
    TextStream* target =
        source == nullptr ? nullptr : open_stream(kept.path.c_str(), "wb", &kept.identity);
    if (source == nullptr) {
        status = STATUS_OPEN_SOURCE;
    } else if (target == nullptr) {
        close_stream(source);
    } else {
        status = copy_stream(source, target);
    }
    FileOutcome outcome = FileOutcome::FAILED;
    if (interrupt_begun()) {
        outcome = FileOutcome::FAILED;
    } else if (status != STATUS_OK) {
        show_failure(status);
    } else {
        outcome = filter_file(kept.path.c_str(), "-", kept.identity, work);
    }
    remove_temp_file(kept);
    return outcome;
}

// ---- One handler for each way of taking the files ----

// What the batch carries from one file to the next.
struct BatchRun {
    BatchWork work;            // as asked, the prompt taken off where nothing is written
    bool reporting = false;    // the lines of a report or of --check say what each file is
    ListedFiles listed_files;  // what the batch has listed or put in place so far
    GroupOfFiles group;
    bool temp_begun = false;  // the temporary files are begun (a filter begins them if need be)

    explicit BatchRun(std::size_t group_size) : group(group_size) {}
};

// What becomes of one file that the patterns led to.
using FileHandler = FileOutcome (*)(const ListedFile&, BatchRun*);

// The name of a file that the other handlers take, before they take it.
void list_taken(const ListedFile& file, const BatchRun& run) {
    if (run.work.list_names && !run.reporting) list_name(file.full_name);
}

// A file of which nothing is asked or reported first is converted before anything is said of
// it, and, with the pool, in a group with the files after it; it is said of in its turn. Its
// name comes first when no file before it is waiting.
FileOutcome convert_ahead(const ListedFile& file, BatchRun* run) {
    GroupOfFiles& group = run->group;
    auto c = std::make_unique<Converted>();
    c->backup_suffix = run->work.backup_suffix;
    // Under --quiet no name is listed: each counts as said already.
    if (group.empty() || !run->work.list_names) {
        if (run->work.list_names) list_name(file.full_name);
        c->named = true;
    }
    convert_quietly(file.full_name, file.identity, run->work.conversion,
                    run->work.mode == BATCH_RECOGNISE, run->work.keep_date, c.get());
    if (group.enabled() && may_join(c.get())) {
        group.add(std::move(c));
        if (group.full() && !group.settle(&run->listed_files)) return FileOutcome::FAILED;
        return FileOutcome::DONE;
    }
    if (!group.settle(&run->listed_files)) {
        let_go(c.get());
        return FileOutcome::FAILED;
    }
    if (!c->named) list_name(file.full_name);
    return finish_converted(c.get(), &run->listed_files);
}

// /E: each file converted in its turn, once the prompt is answered yes.
FileOutcome confirm_and_convert(const ListedFile& file, BatchRun* run) {
    list_taken(file, *run);
    if (ask_confirmation() == 0) return FileOutcome::DONE;
    return hold_and_convert(file.full_name, file.identity, run->work.conversion,
                            run->work.keep_date, run->work.backup_suffix, &run->listed_files);
}

// --check of one given conversion. Its porcelain line names the source for a file well-formed
// in it, and none for one that is not.
FileOutcome check_listed(const ListedFile& file, BatchRun* run) {
    list_taken(file, *run);
    const BatchWork& work = run->work;
    FileOutcome outcome = check_one(file.full_name, file.identity, work.conversion);
    if (work.porcelain && outcome != FileOutcome::FAILED) {
        const char* token =
            outcome == FileOutcome::DONE ? encoding_row(work.conversion.from).names[0] : "none";
        show_porcelain(token, file.full_name, work.null_ends);
    }
    return outcome;
}

// Recognition with something asked or reported first.
FileOutcome recognise_listed(const ListedFile& file, BatchRun* run) {
    list_taken(file, *run);
    return recognise_one(file.full_name, file.identity, run->work, &run->listed_files);
}

// A filter: a named file or standard input to standard output.
FileOutcome filter_listed(const ListedFile& file, BatchRun* run) {
    if (file.standard_input && run->work.as_is)
        return filter_kept_input(run->work, &run->temp_begun);
    if (file.standard_input) return filter_standard_input(run->work);
    list_taken(file, *run);
    return filter_file(file.full_name, file.full_name, file.identity, run->work);
}

FileHandler handler_for(const BatchWork& work, bool only_check) {
    if (work.to_stdout) return filter_listed;
    if (work.mode != BATCH_CONVERT && (only_check || work.confirm)) return recognise_listed;
    if (only_check) return check_listed;
    if (work.confirm) return confirm_and_convert;
    return convert_ahead;
}

}  // namespace

int convert_batch(int pattern_count, char* const patterns[], const BatchWork& work,
                  BatchSummary* summary) {
    // --check and a report write nothing, so they need no temporary file, and no question is
    // worth asking; the lines of a report say what each file is, in place of its name. Nor
    // does a filter, whose files stay as they are.
    bool only_check = work.conversion.verification == VERIFY_ONLY || work.mode == BATCH_REPORT;
    if (!only_check && !work.to_stdout && begin_temp_files() != 0) return -1;
    // The files of a group take what one file's conversion and copy back leave of the
    // descriptors; with few to spare, each file is put in place before the next converts.
    int spare = platform::handles_to_spare() - HANDLES_PER_FILE;
    int group = FLUSH_POOL && !only_check
                    ? std::clamp(spare / HANDLES_PER_GROUPED_FILE, 0, GROUP_FILES)
                    : 0;
    BatchRun run(static_cast<std::size_t>(group));
    run.work = work;
    if (only_check) run.work.confirm = false;
    // The porcelain lines name each file in place of the list.
    if (work.porcelain) run.work.list_names = false;
    run.reporting = only_check && work.mode != BATCH_CONVERT;
    FileHandler handle = handler_for(run.work, only_check);

    int left = 0;
    int passed = 0;
    bool stopped = false;
    MatchIterator matches(pattern_count, patterns, run.work, &run.listed_files);
    ListedFile file;
    // The batch ends at a failure, and a filter at the first file that it leaves.
    while (matches.next(&file)) {
        FileOutcome outcome = handle(file, &run);
        if (outcome == FileOutcome::LEFT) ++left;
        if (outcome == FileOutcome::PASSED) ++passed;
        stopped = outcome == FileOutcome::FAILED;
        if (stopped || (run.work.to_stdout && outcome == FileOutcome::LEFT)) break;
    }
    matches.close();
    if (stopped || !run.group.settle(&run.listed_files)) {
        run.group.let_go_all();
        stopped = true;
    }
    // The replaced files are freed on the pool; what could not be removed is named.
    finish_pool_jobs();
    end_temp_files();
    std::vector<std::string> left_behind;
    take_left_behind(&left_behind);
    for (const std::string& path : left_behind) show_file_message(MSG_LEFT_BEHIND, path.c_str());
    if (matches.file_count() == 0) show_message(MSG_NO_MATCH);
    if (summary != nullptr) {
        summary->file_count = matches.file_count();
        summary->stopped = stopped;
        summary->not_well_formed = left;
        summary->named_left = matches.named_left();
        summary->passed_over = passed;
    }
    return 0;
}
