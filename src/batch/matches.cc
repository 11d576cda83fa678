#include "batch/matches.h"

#include <cstring>
#include <vector>

#include "batch/temp_file.h"
#include "console/interrupt.h"
#include "console/messages.h"
#include "platform/replace.h"

namespace {

using platform::FileIdentity;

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
        case platform::MATCH_TOO_LONG:
            show_file_message(MSG_NAMED_TOO_LONG, name);
            return;
        default:
            show_file_message(MSG_NAMED_NOT_PLAIN, name);
            return;
    }
}

// A name that is missing may be one whose replacement a killed run left half done, where that
// is two renames: its old and its new text lie beside its empty name. Each such pair in its
// directory is named; which file it was is not known, so nothing is moved.
void show_left_pairs(const char* name) {
    platform::Place place;
    if (platform::find_entry_place(name, &place) != 0) return;
    std::vector<platform::LeftPair> pairs;
    platform::find_left_pairs(place, &pairs);
    platform::leave_place(&place);
    for (const platform::LeftPair& pair : pairs) {
        show_file_message(MSG_LEFT_OLD_TEXT, pair.old_text.c_str());
        show_file_message(MSG_LEFT_NEW_TEXT, pair.new_text.c_str());
    }
}

}  // namespace

// A filter whose standard output is a file that is one of its inputs too would read what it
// writes, without end: that input is refused, as a name that cannot be converted.
MatchIterator::MatchIterator(int pattern_count, char* const patterns[], const BatchWork& work,
                             ListedFiles* listed)
    : pattern_count_(pattern_count), patterns_(patterns), work_(work), listed_(listed) {
    platform::FileHandle out = platform::standard_output();
    output_known_ = work.to_stdout && out != platform::INVALID_FILE_HANDLE &&
                    platform::is_disk_file(out) && platform::identity_of(out, &output_) == 0;
}

MatchIterator::~MatchIterator() {
    close();
}

void MatchIterator::close() {
    if (search_ != platform::INVALID_SEARCH_HANDLE) platform::find_close(search_);
    search_ = platform::INVALID_SEARCH_HANDLE;
}

bool MatchIterator::is_output(const char* name, const FileIdentity& input) {
    if (!output_known_ || !platform::same_file(input, output_)) return false;
    show_file_message(MSG_NAMED_IS_OUTPUT, name);
    ++named_left_;
    return true;
}

bool MatchIterator::next(ListedFile* file) {
    for (;;) {
        if (search_ != platform::INVALID_SEARCH_HANDLE) {
            if (platform::find_next(search_, &match_) != 0) {
                close();
                continue;
            }
        } else {
            if (next_pattern_ >= pattern_count_ || interrupt_begun()) return false;
            const char* pattern = patterns_[next_pattern_++];
            if (work_.to_stdout && std::strcmp(pattern, "-") == 0) {
                FileIdentity input;
                if (platform::identity_of(platform::standard_input(), &input) == 0 &&
                    is_output("-", input)) {
                    continue;
                }
                ++file_count_;
                *file = ListedFile{"-", FileIdentity{}, true};
                return true;
            }
            search_ = platform::find_first(pattern, &match_);
            if (search_ == platform::INVALID_SEARCH_HANDLE) {
                if (std::strpbrk(pattern, "*?") == nullptr) {
                    show_file_message(MSG_NAMED_MISSING, pattern);
                    show_left_pairs(pattern);
                    ++named_left_;
                }
                continue;
            }
        }
        if (interrupt_begun()) {
            close();
            return false;
        }
        if (taken(file)) return true;
    }
}

// Whether the match in hand is a file to take, with its line when it is not and was named. A
// file that the system's paths cannot reach, or cannot reach the files of a copy back beside,
// is said of even when a wildcard matched it: it is one the user meant to convert.
bool MatchIterator::taken(ListedFile* file) {
    const char* full_name = match_.full_name.c_str();
    bool in_place = !work_.to_stdout && work_.mode != BATCH_REPORT &&
                    work_.conversion.verification != VERIFY_ONLY;
    if (match_.kind == platform::MATCH_PLAIN && in_place && !platform::has_room_beside(full_name)) {
        match_.kind = platform::MATCH_TOO_LONG;
    }
    if (!takes(match_, work_)) {
        if (match_.as_written || match_.kind == platform::MATCH_TOO_LONG) {
            show_not_taken(full_name, match_.kind);
            ++named_left_;
        }
        return false;
    }
    FileIdentity identity;
    if (platform::identity_at(full_name, &identity) != 0) {
        // Seen by the search, so a link that is not followed (or gone since).
        if (match_.as_written) {
            show_file_message(MSG_NAMED_FOREIGN_LINK, full_name);
            ++named_left_;
        }
        return false;
    }
    if (is_output(full_name, identity)) return false;
    if (!work_.to_stdout) {
        if (listed_->contains(identity) || is_temp_file(identity)) return false;
        listed_->add(identity);
    }
    ++file_count_;
    *file = ListedFile{full_name, identity, false};
    return true;
}
