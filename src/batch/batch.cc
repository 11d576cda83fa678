#include "batch/batch.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "batch/copy_back.h"
#include "batch/file_services.h"
#include "cli/messages.h"
#include "console/confirm.h"
#include "console/interrupt.h"
#include "platform/path.h"
#include "platform/search.h"
#include "platform/temp.h"

char temp_file_name[PATH_BUFFER_SIZE];

namespace {

using platform::FileIdentity;

// Held while the temporary file is made, named and removed: a quick call on a local directory,
// never a wait on the main flow's progress. `temp_identity` is the file made at the name, known
// while it is there as ours; nothing at that name is opened, used or removed unless it is that.
std::mutex temp_file_guard;
FileIdentity temp_identity;

constexpr std::uint32_t PLAIN_FILE_BITS = 0xB7;  // read-only, hidden, system, dir, archive, normal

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

FileIdentity current_temp_identity() {
    std::lock_guard<std::mutex> lock(temp_file_guard);
    return temp_identity;
}

// The temporary file for the next conversion: the one made before, or, once a copy back has
// removed it, a new one made again under the same name and only when nothing is there. A name
// taken meanwhile (another user's file, a link, a FIFO) is never opened: false.
bool prepare_temp_file(FileIdentity* identity) {
    std::lock_guard<std::mutex> lock(temp_file_guard);
    if (!temp_identity.known) {
        if (interrupt_begun() || platform::create_exclusive(temp_file_name, &temp_identity) != 0) {
            temp_identity.known = false;
            return false;
        }
    }
    *identity = temp_identity;
    return true;
}

void show_status(int status) {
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

SourceEncoding source_of(Direction direction) {
    return direction == TO_SJIS ? SOURCE_EUC_JP : SOURCE_SHIFT_JIS;
}

// The seed's direction as the codec's one entry takes it.
Conversion seed_conversion(Direction direction, int translate_line_ends,
                           Verification verification) {
    bool to_sjis = direction == TO_SJIS;
    Conversion c;
    c.from = to_sjis ? ENCODING_EUC_JP : ENCODING_SHIFT_JIS;
    c.to = to_sjis ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
    c.lines = translate_line_ends == 0 ? LINES_KEPT : to_sjis ? LINES_TO_WINDOWS : LINES_TO_UNIX;
    c.verification = verification;
    return c;
}

// What one listed file comes to: its status, and whether it was found not well-formed.
struct FileOutcome {
    int status = 0;
    bool not_well_formed = false;
};

// A file that is not well-formed is left as it is: its line, and the batch goes on.
FileOutcome judged(const char* full_name, Direction direction, const Verdict& verdict) {
    show_verdict(full_name, source_of(direction), verdict);
    return {0, true};
}

// Converts one listed file through the temporary file and copies it back. The conversion reads
// the file only while it is the one listed, and the copy back replaces it only while it still
// is; what took its place is remembered as converted. With --strict the conversion also judges
// the file, and one that is not well-formed is never copied back.
FileOutcome convert_one(const char* full_name, const FileIdentity& listed, Direction direction,
                        int translate_line_ends, Verification verification,
                        ListedFiles* listed_files) {
    FileIdentity temporary;
    if (!prepare_temp_file(&temporary)) {
        show_status(STATUS_OPEN_TARGET);
        return {STATUS_OPEN_TARGET, false};
    }
    ConversionFiles files{&listed, &temporary};
    Verdict verdict;
    int status = convert(seed_conversion(direction, translate_line_ends, verification), full_name,
                         temp_file_name, files, &verdict);
    if (interrupt_begun()) return {status == STATUS_OK ? STATUS_READ : status, false};
    if (status == STATUS_NOT_WELL_FORMED) return judged(full_name, direction, verdict);
    if (status == STATUS_OK) {
        FileIdentity now;
        status = replace_with_temp(temp_file_name, full_name, listed, &now);
        if (status == 0) listed_files->add(now);
        if (status != 0) show_message(MSG_COPY_FAILED);
        return {status, false};
    }
    show_status(status);
    return {status, false};
}

// --check: the file is read once and judged; nothing is written.
FileOutcome check_one(const char* full_name, const FileIdentity& listed, Direction direction,
                      int translate_line_ends) {
    Verdict verdict;
    int status = convert(seed_conversion(direction, translate_line_ends, VERIFY_ONLY), full_name,
                         nullptr, {&listed, nullptr}, &verdict);
    if (interrupt_begun()) return {status == STATUS_OK ? STATUS_READ : status, false};
    if (status == STATUS_NOT_WELL_FORMED) return judged(full_name, direction, verdict);
    if (status != STATUS_OK) show_status(status);
    return {status, false};
}

// The identity of a match that is to be listed: none for a file already listed in this run,
// for the run's own temporary file, and for a file gone since the search saw it.
bool identity_to_list(const char* full_name, const ListedFiles& listed_files,
                      FileIdentity* identity) {
    if (platform::identity_at(full_name, identity) != 0) return false;
    if (listed_files.contains(*identity)) return false;
    return !platform::same_file(*identity, current_temp_identity());
}

}  // namespace

void remove_temp_file() {
    std::lock_guard<std::mutex> lock(temp_file_guard);
    if (temp_file_name[0] != '\0' && temp_identity.known) {
        platform::delete_own_file(temp_file_name, temp_identity);
    }
    temp_identity.known = false;
}

int directory_prefix(const char* path, char* prefix_out, std::size_t capacity) {
    int last = -1;
    for (int k = 0; path[k] != '\0'; ++k) {
        unsigned char byte = static_cast<unsigned char>(path[k]);
        if (platform::is_double_byte_lead(byte) && path[k + 1] != '\0') {
            ++k;  // the trail byte is never a separator, even 0x5C
        } else if (platform::is_path_separator(byte)) {
            last = k;
        }
    }
    std::size_t length = static_cast<std::size_t>(last + 1);
    if (length >= capacity) {
        prefix_out[0] = '\0';
        return -1;
    }
    std::memcpy(prefix_out, path, length);
    prefix_out[length] = '\0';
    return static_cast<int>(length);
}

int is_plain_file(std::uint32_t attributes) {
    if (attributes & platform::ATTRIBUTE_DIRECTORY) return 0;
    std::uint32_t m = attributes & PLAIN_FILE_BITS;
    return (m == 0 || m == platform::ATTRIBUTE_ARCHIVE || m == platform::ATTRIBUTE_NORMAL) ? 1 : 0;
}

int replace_with_temp(const char* temporary_path, const char* target_path,
                      const FileIdentity& listed, FileIdentity* now) {
    FileIdentity temporary = current_temp_identity();
    if (copy_over(temporary_path, temporary, target_path, listed, now) != 0) return -1;
    remove_temp_file();
    return 0;
}

namespace {

// The temporary file of the run, made before the first pattern: 0, or -1 with its message.
int make_temp_file() {
    char temp_directory[PATH_BUFFER_SIZE];
    std::size_t length = platform::temp_directory(temp_directory, PATH_BUFFER_SIZE - 1);
    if (length == 0 || length >= PATH_BUFFER_SIZE) {
        show_message(MSG_WORKDIR_BAD);
        return -1;
    }
    int made;
    {
        std::lock_guard<std::mutex> lock(temp_file_guard);
        made = interrupt_begun() ? -1
                                 : platform::create_temp_file(temp_directory, "ktb", temp_file_name,
                                                              &temp_identity);
        if (made != 0) {
            temp_file_name[0] = '\0';
            temp_identity.known = false;
        }
    }
    if (made != 0) {
        show_message(MSG_FILE_ACCESS);
        return -1;
    }
    return 0;
}

}  // namespace

int convert_batch(int pattern_count, char* const patterns[], Direction direction,
                  int translate_line_ends, int confirm, BatchSummary* summary,
                  Verification verification) {
    // --check writes nothing, so it needs no temporary file, and no question is worth asking.
    bool only_check = verification == VERIFY_ONLY;
    if (!only_check && make_temp_file() != 0) return -1;
    if (only_check) confirm = 0;

    // Held for the whole run: no allocation per file, and room for the platform's longest paths.
    std::vector<char> prefix(platform::prefix_buffer_size());
    std::vector<char> full_name(platform::full_name_buffer_size());
    ListedFiles listed_files;
    int file_count = 0;
    int not_well_formed = 0;
    int status = 0;
    FileSearch search;
    for (int p = 0; p < pattern_count && status == 0 && !interrupt_begun(); ++p) {
        int prefix_length = directory_prefix(patterns[p], prefix.data(), prefix.size());
        if (prefix_length < 0 || search_first(patterns[p], &search) != 0) continue;
        do {
            if (interrupt_begun()) break;
            const platform::MatchRecord& match = search.match_record;
            if (!is_plain_file(match.dwFileAttributes)) continue;
            int named = std::snprintf(full_name.data(), full_name.size(), "%s%s", prefix.data(),
                                      match.cFileName);
            if (named < 0 || static_cast<std::size_t>(named) >= full_name.size()) continue;
            FileIdentity identity;
            if (!identity_to_list(full_name.data(), listed_files, &identity)) continue;
            listed_files.add(identity);
            write_text(full_name.data(), stdout);
            write_text("\n", stdout);
            ++file_count;
            if (confirm && ask_confirmation() == 0) continue;
            FileOutcome outcome =
                only_check ? check_one(full_name.data(), identity, direction, translate_line_ends)
                           : convert_one(full_name.data(), identity, direction, translate_line_ends,
                                         verification, &listed_files);
            status = outcome.status;
            if (outcome.not_well_formed) ++not_well_formed;
        } while (status == 0 && search_next(&search) == 0);
        search_close(&search);
    }
    flush_copied_directories();
    if (file_count == 0) show_message(MSG_NO_MATCH);
    if (summary != nullptr) {
        summary->file_count = file_count;
        summary->status = status;
        summary->not_well_formed = not_well_formed;
    }
    return 0;
}
