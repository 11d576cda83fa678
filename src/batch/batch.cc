#include "batch/batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch/copy_back.h"
#include "batch/temp_file.h"
#include "console/confirm.h"
#include "console/interrupt.h"
#include "console/messages.h"
#include "platform/search.h"
#include "stream/text_stream.h"

namespace {

using platform::FileIdentity;

// The descriptors that one file's conversion and copy back hold at most, the terminal of /E
// included, and the directories that may wait for the flush at the end at most.
constexpr int HANDLES_PER_FILE = 12;
constexpr int PENDING_DIRECTORIES = 64;

// What one listed file comes to: the batch goes on after a file done or left, and stops after
// a failure, whose message has been shown.
enum class FileOutcome {
    DONE,    // converted, declined, or found to need nothing (ASCII, in the target already)
    LEFT,    // left as it is for what it holds: not well-formed, a character that the target
             // lacks, in no one encoding
    FAILED,  // opening, reading, writing or copying back failed, or the clean-up cut it short
};

// Every file listed in this run, and every file that a conversion put in a listed file's place:
// a second match of one of them is the same file under another name (a link, a second pattern,
// the name given again), and a second conversion would garble it.
class ListedFiles {
  public:
    bool contains(const FileIdentity& identity) const { return seen_.count(key(identity)) != 0; }
    void add(const FileIdentity& identity) { seen_.insert(key(identity)); }

  private:
    static std::pair<std::uint64_t, std::uint64_t> key(const FileIdentity& identity) {
        return {identity.device, identity.number};
    }
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
};

// The line of a listed file: its name, before anything is asked or said about it.
void list_name(const char* full_name) {
    write_text(full_name, stdout);
    write_text("\n", stdout);
}

// The message of a conversion that failed.
void show_failure(ConversionStatus status) {
    switch (status) {
        case STATUS_WRITE:
            show_message(MSG_WORKDIR_FULL);
            break;
        case STATUS_OPEN_TARGET:
            show_message(MSG_WORKDIR_BAD);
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

// Opens the listed file to hold it until its copy back has ended, takes its lock, looks for the
// backup of an unfinished rewrite beside it and records its state: true, or false with its
// message shown and nothing held (another program holds its lock, a backup lies beside it, it
// cannot be opened).
bool hold_file(const char* full_name, const FileIdentity& listed, bool keep_date, HeldFile* held) {
    held->handle = platform::open_to_hold(full_name, listed);
    if (held->handle == platform::INVALID_FILE_HANDLE) {
        show_failure(STATUS_OPEN_SOURCE);
        return false;
    }
    std::string backup;
    bool holding = false;
    if (platform::lock_file(held->handle) == platform::LOCK_BUSY) {
        show_file_message(MSG_FILE_LOCKED, full_name);
    } else if (backup_in_the_way(full_name, &backup)) {
        show_file_message(MSG_BACKUP_FOUND, backup.c_str());
    } else if (platform::state_of(held->handle, &held->state) != 0 ||
               (keep_date && platform::times_of(held->handle, &held->times) != 0)) {
        show_failure(STATUS_OPEN_SOURCE);
    } else {
        held->keep_times = keep_date;
        holding = true;
    }
    if (!holding) {
        platform::close_file(held->handle);
        held->handle = platform::INVALID_FILE_HANDLE;
    }
    return holding;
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

// The copy back's result in lines: its message, then every file of ours that stayed.
FileOutcome report_copy(CopyResult copied, const char* full_name, const CopyNotes& notes) {
    if (copied == COPY_CHANGED) {
        show_file_message(MSG_FILE_CHANGED, full_name);
    } else if (copied != COPY_DONE) {
        show_message(MSG_COPY_FAILED);
        if (copied == COPY_BACKUP_KEPT) show_file_message(MSG_BACKUP_KEPT, notes.backup.c_str());
    }
    for (const std::string& left : notes.left_behind) {
        show_file_message(MSG_LEFT_BEHIND, left.c_str());
    }
    return copied == COPY_DONE ? FileOutcome::DONE : FileOutcome::FAILED;
}

// A file that recognition found not to be in one encoding other than the target: left as it
// is, with its line when it is in none or in several.
FileOutcome left_as_found(const char* full_name, const Recognition& recognition) {
    Recognised found = decide(recognition);
    if (found.kind == RECOGNISED_ONE || found.kind == RECOGNISED_ASCII) return FileOutcome::DONE;
    show_recognised(full_name, recognition, found, stderr);
    return FileOutcome::LEFT;
}

// Converts one held file through the temporary file and copies it back. The conversion reads
// the file only while it is the one listed, and the copy back replaces it only while it still
// is, as it was when it was held; what took its place is remembered as converted. A conversion
// that judges the file (--strict, and every pair but the seed's) leaves one that is not
// well-formed, and it is never copied back. With `recognising`, the file's encoding is found by
// the same reading that converts it; one that is not in one encoding other than the target is
// left as recognise_one would leave it.
FileOutcome convert_held(const char* full_name, const FileIdentity& listed, const HeldFile& held,
                         const Conversion& conversion, bool recognising,
                         ListedFiles* listed_files) {
    TempFile temporary;
    if (!next_temp_file(&temporary)) {
        show_failure(STATUS_OPEN_TARGET);
        return FileOutcome::FAILED;
    }
    ConversionFiles files{&listed, &temporary.identity};
    Verdict verdict;
    ReadTally tally;
    tally.file = listed;
    tally_reads(&tally);
    Recognition recognition;
    const char* temp_path = temporary.path.c_str();
    ConversionStatus status =
        recognising
            ? convert_recognised(conversion, full_name, temp_path, files, &recognition, &verdict)
            : convert(conversion, full_name, temp_path, files, &verdict);
    tally_reads(nullptr);
    if (interrupt_begun()) return FileOutcome::FAILED;
    if (status == STATUS_NOT_WELL_FORMED) return left_not_well_formed(full_name, verdict);
    if (status == STATUS_NOT_CONVERTED) return left_as_found(full_name, recognition);
    if (status != STATUS_OK) {
        show_failure(status);
        return FileOutcome::FAILED;
    }
    if (!read_as_it_was(tally, held)) {
        // A name that leads elsewhere by now fails as the copy back would.
        FileIdentity named;
        if (platform::identity_at(full_name, &named) != 0 || !platform::same_file(named, listed)) {
            show_message(MSG_COPY_FAILED);
        } else {
            show_file_message(MSG_FILE_CHANGED, full_name);
        }
        return FileOutcome::FAILED;
    }
    FileIdentity now;
    CopyNotes notes;
    CopyResult copied =
        copy_back(temp_path, temporary.identity, full_name, listed, &now, &held, &notes);
    if (copied == COPY_DONE) {
        remove_temp_file();  // gone already when the copy back moved it into the file's place
        listed_files->add(now);
    }
    return report_copy(copied, full_name, notes);
}

// A listed file, held for its conversion and copy back.
FileOutcome hold_and_convert(const char* full_name, const FileIdentity& listed,
                             const Conversion& conversion, bool recognising, bool keep_date,
                             ListedFiles* listed_files) {
    HeldFile held;
    if (!hold_file(full_name, listed, keep_date, &held)) return FileOutcome::FAILED;
    FileOutcome outcome =
        convert_held(full_name, listed, held, conversion, recognising, listed_files);
    platform::close_file(held.handle);
    return outcome;
}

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
    bool reporting = work.mode == BATCH_REPORT || work.conversion.verification == VERIFY_ONLY;
    // Nothing to ask first: the reading that finds the encoding converts the file as well.
    if (!reporting && !work.confirm) {
        return hold_and_convert(full_name, listed, work.conversion, true, work.keep_date,
                                listed_files);
    }
    Recognition recognition;
    ConversionStatus status = recognise_file(full_name, &listed, LINES_KEPT, &recognition);
    if (interrupt_begun()) return FileOutcome::FAILED;
    if (status != STATUS_OK) {
        if (reporting) list_name(full_name);
        show_failure(status);
        return FileOutcome::FAILED;
    }
    Recognised found = decide(recognition);
    bool one = found.kind == RECOGNISED_ONE || found.kind == RECOGNISED_ASCII;
    if (reporting) {
        show_recognised(full_name, recognition, found, stdout);
    } else if (!one) {
        show_recognised(full_name, recognition, found, stderr);
    }
    if (!one) return FileOutcome::LEFT;
    if (found.kind == RECOGNISED_ASCII || work.mode == BATCH_REPORT) return FileOutcome::DONE;
    if (is_in_target(found.encoding, work.conversion.to)) return FileOutcome::DONE;
    Conversion conversion = work.conversion;
    conversion.from = reading_for(found.encoding, conversion.to);
    if (conversion.verification == VERIFY_ONLY) return check_one(full_name, listed, conversion);
    if (work.confirm && ask_confirmation() == 0) return FileOutcome::DONE;
    return hold_and_convert(full_name, listed, conversion, false, work.keep_date, listed_files);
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

// A file that needs no conversion (ASCII, or in the target already): its bytes as they are.
FileOutcome copy_as_it_is(const char* full_name, const FileIdentity& listed) {
    TextStream* source = open_stream(full_name, "rb", &listed);
    if (source == nullptr) return filtered(full_name, STATUS_OPEN_SOURCE, Verdict{});
    TextStream* target = open_standard_stream("wb");
    if (target == nullptr) {
        close_stream(source);
        return filtered(full_name, STATUS_OPEN_TARGET, Verdict{});
    }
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
    return filtered(full_name, status, Verdict{});
}

// A named file to standard output. With recognition it is read twice, once to find its
// encoding and once to convert it, so that nothing is written from a wrong guess; ASCII and a
// file in the target already go out as they are.
FileOutcome filter_file(const char* full_name, const FileIdentity& listed, const BatchWork& work) {
    Conversion conversion = work.conversion;
    if (work.mode == BATCH_RECOGNISE) {
        Recognition recognition;
        ConversionStatus status = recognise_file(full_name, &listed, LINES_KEPT, &recognition);
        if (interrupt_begun()) return FileOutcome::FAILED;
        if (status != STATUS_OK) return filtered(full_name, status, Verdict{});
        Recognised found = decide(recognition);
        if (found.kind == RECOGNISED_ASCII ||
            (found.kind == RECOGNISED_ONE && is_in_target(found.encoding, conversion.to))) {
            return copy_as_it_is(full_name, listed);
        }
        if (found.kind != RECOGNISED_ONE) {
            show_recognised(full_name, recognition, found, stderr);
            return FileOutcome::LEFT;
        }
        conversion.from = reading_for(found.encoding, conversion.to);
    }
    Verdict verdict;
    ConversionFiles files{&listed, nullptr, false, true};
    ConversionStatus status = convert(conversion, full_name, nullptr, files, &verdict);
    if (interrupt_begun()) return FileOutcome::FAILED;
    return filtered(full_name, status, verdict);
}

// The pattern "-": standard input to standard output, named "-" in its lines.
FileOutcome filter_standard_input(const BatchWork& work) {
    Verdict verdict;
    ConversionFiles files{nullptr, nullptr, true, true};
    ConversionStatus status = convert(work.conversion, nullptr, nullptr, files, &verdict);
    if (interrupt_begun()) return FileOutcome::FAILED;
    return filtered("-", status, verdict);
}

// ---- What a pattern names ----

// Whether the batch takes a match of this kind: a plain file; for a filter, which only reads
// it, a read-only file too, and a hidden or system file that the pattern names as it is.
bool takes(const platform::Match& match, const BatchWork& work) {
    if (match.kind == platform::MATCH_PLAIN) return true;
    if (!work.to_stdout) return false;
    if (match.kind == platform::MATCH_READ_ONLY) return true;
    return match.as_written &&
           (match.kind == platform::MATCH_HIDDEN || match.kind == platform::MATCH_SYSTEM);
}

// The line of a name written out in full that the batch does not take, and why.
void show_not_taken(const char* name, platform::MatchKind kind) {
    switch (kind) {
        case platform::MATCH_DIRECTORY:
            show_file_message(MSG_NAMED_DIRECTORY, name);
            return;
        case platform::MATCH_HIDDEN:
            show_file_message(MSG_NAMED_HIDDEN, name);
            return;
        case platform::MATCH_SYSTEM:
            show_file_message(MSG_NAMED_SYSTEM, name);
            return;
        case platform::MATCH_READ_ONLY:
            show_file_message(MSG_NAMED_READ_ONLY, name);
            return;
        default:
            show_file_message(MSG_NAMED_NOT_PLAIN, name);
            return;
    }
}

}  // namespace

int convert_batch(int pattern_count, char* const patterns[], const BatchWork& work,
                  BatchSummary* summary) {
    // --check and a report write nothing, so they need no temporary file, and no question is
    // worth asking; the lines of a report say what each file is, in place of its name. Nor
    // does a filter, whose files stay as they are.
    bool only_check = work.conversion.verification == VERIFY_ONLY || work.mode == BATCH_REPORT;
    bool reporting = only_check && work.mode != BATCH_CONVERT;
    if (!only_check && !work.to_stdout && begin_temp_files() != 0) return -1;
    BatchWork asked = work;
    if (only_check) asked.confirm = false;
    // The directories held open for the last flush take what one file's conversion and copy
    // back leave of the descriptors; with few to spare, each is flushed at once.
    limit_pending_directories(
        std::clamp(platform::handles_to_spare() - HANDLES_PER_FILE, 0, PENDING_DIRECTORIES));

    // A filter whose standard output is a file that is one of its inputs too would read what
    // it writes, without end: that input is refused, as a name that cannot be converted.
    FileIdentity output;
    platform::FileHandle out = platform::standard_output();
    bool output_known = asked.to_stdout && out != platform::INVALID_FILE_HANDLE &&
                        platform::is_disk_file(out) && platform::identity_of(out, &output) == 0;
    auto is_output = [&](const char* name, const FileIdentity& input) {
        if (!output_known || !platform::same_file(input, output)) return false;
        show_file_message(MSG_NAMED_IS_OUTPUT, name);
        return true;
    };
    ListedFiles listed_files;
    int file_count = 0;
    int left = 0;
    int named_left = 0;
    bool stopped = false;
    bool ended = false;  // by a failure, or by the first file that a filter leaves
    auto account = [&](FileOutcome outcome) {
        if (outcome == FileOutcome::LEFT) ++left;
        stopped = outcome == FileOutcome::FAILED;
        ended = stopped || (asked.to_stdout && outcome == FileOutcome::LEFT);
    };
    // Held for the whole run: its full name keeps its room from one match to the next.
    platform::Match match;
    for (int p = 0; p < pattern_count && !ended && !interrupt_begun(); ++p) {
        const char* pattern = patterns[p];
        if (asked.to_stdout && std::strcmp(pattern, "-") == 0) {
            FileIdentity input;
            if (platform::identity_of(platform::standard_input(), &input) == 0 &&
                is_output("-", input)) {
                ++named_left;
                continue;
            }
            ++file_count;
            account(filter_standard_input(asked));
            continue;
        }
        // A name written out in full is never passed over in silence; wildcard matches are.
        platform::SearchHandle search = platform::find_first(pattern, &match);
        if (search == platform::INVALID_SEARCH_HANDLE) {
            if (std::strpbrk(pattern, "*?") == nullptr) {
                show_file_message(MSG_NAMED_MISSING, pattern);
                ++named_left;
            }
            continue;
        }
        do {
            if (interrupt_begun()) break;
            const char* full_name = match.full_name.c_str();
            if (!takes(match, asked)) {
                if (match.as_written) {
                    show_not_taken(full_name, match.kind);
                    ++named_left;
                }
                continue;
            }
            FileIdentity identity;
            if (platform::identity_at(full_name, &identity) != 0) {
                // Seen by the search, so a link that is not followed (or gone since).
                if (match.as_written) {
                    show_file_message(MSG_NAMED_FOREIGN_LINK, full_name);
                    ++named_left;
                }
                continue;
            }
            if (is_output(full_name, identity)) {
                ++named_left;
                continue;
            }
            // A file converted in place is converted once; a filter writes what it is named.
            if (!asked.to_stdout) {
                if (listed_files.contains(identity) || is_temp_file(identity)) continue;
                listed_files.add(identity);
            }
            if (asked.list_names && !reporting) list_name(full_name);
            ++file_count;
            FileOutcome outcome = FileOutcome::DONE;
            if (asked.to_stdout) {
                outcome = filter_file(full_name, identity, asked);
            } else if (asked.mode != BATCH_CONVERT) {
                outcome = recognise_one(full_name, identity, asked, &listed_files);
            } else if (only_check) {
                outcome = check_one(full_name, identity, asked.conversion);
            } else {
                if (asked.confirm && ask_confirmation() == 0) continue;
                outcome = hold_and_convert(full_name, identity, asked.conversion, false,
                                           asked.keep_date, &listed_files);
            }
            account(outcome);
        } while (!ended && platform::find_next(search, &match) == 0);
        platform::find_close(search);
    }
    flush_copied_directories();
    if (file_count == 0) show_message(MSG_NO_MATCH);
    if (summary != nullptr) {
        summary->file_count = file_count;
        summary->stopped = stopped;
        summary->not_well_formed = left;
        summary->named_left = named_left;
    }
    return 0;
}
