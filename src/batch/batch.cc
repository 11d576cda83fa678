#include "batch/batch.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "batch/file_services.h"
#include "cli/messages.h"
#include "console/confirm.h"
#include "console/interrupt.h"
#include "platform/path.h"
#include "platform/search.h"
#include "platform/temp.h"

char temp_file_name[PATH_BUFFER_SIZE];

namespace {

// Held while the temporary file is made and named, and while it is removed: a quick call on a
// local directory, never a wait on the main flow's progress.
std::mutex temp_file_guard;

constexpr std::uint32_t PLAIN_FILE_BITS = 0xB7;  // read-only, hidden, system, dir, archive, normal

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

// Converts one listed file through the temporary file and copies it back: its status.
int convert_one(const char* full_name, Direction direction, int translate_line_ends) {
    int status = direction == TO_SJIS
                     ? convert_to_sjis(translate_line_ends, full_name, temp_file_name)
                     : convert_to_euc(translate_line_ends, full_name, temp_file_name);
    if (interrupt_begun()) return status == STATUS_OK ? STATUS_READ : status;
    if (status == STATUS_OK) {
        status = replace_with_temp(temp_file_name, full_name);
        if (status != 0 && !interrupt_begun()) show_message(MSG_COPY_FAILED);
        return status;
    }
    show_status(status);
    return status;
}

}  // namespace

void remove_temp_file() {
    std::lock_guard<std::mutex> lock(temp_file_guard);
    if (temp_file_name[0] != '\0') remove_file(temp_file_name);
}

int directory_prefix(const char* path, char* prefix_out) {
    int last = -1;
    for (int k = 0; path[k] != '\0'; ++k) {
        unsigned char byte = static_cast<unsigned char>(path[k]);
        if (platform::is_double_byte_lead(byte) && path[k + 1] != '\0') {
            ++k;  // the trail byte is never a separator, even 0x5C
        } else if (platform::is_path_separator(byte)) {
            last = k;
        }
    }
    int length = last + 1;
    if (length >= PATH_BUFFER_SIZE) {
        prefix_out[0] = '\0';
        return -1;
    }
    std::memcpy(prefix_out, path, static_cast<std::size_t>(length));
    prefix_out[length] = '\0';
    return length;
}

int is_plain_file(std::uint32_t attributes) {
    if (attributes & platform::ATTRIBUTE_DIRECTORY) return 0;
    std::uint32_t m = attributes & PLAIN_FILE_BITS;
    return (m == 0 || m == platform::ATTRIBUTE_ARCHIVE || m == platform::ATTRIBUTE_NORMAL) ? 1 : 0;
}

int replace_with_temp(const char* temporary_path, const char* target_path) {
    if (copy_over(temporary_path, target_path) != 0) return -1;
    remove_file(temporary_path);
    return 0;
}

int convert_batch(int pattern_count, char* const patterns[], Direction direction,
                  int translate_line_ends, int confirm, BatchSummary* summary) {
    char prefix[PATH_BUFFER_SIZE];
    char full_name[FULL_NAME_SIZE];

    std::size_t length = platform::temp_directory(prefix, PATH_BUFFER_SIZE - 1);
    if (length == 0 || length >= PATH_BUFFER_SIZE) {
        show_message(MSG_WORKDIR_BAD);
        return -1;
    }
    int made;
    {
        std::lock_guard<std::mutex> lock(temp_file_guard);
        made = interrupt_begun() ? -1 : platform::create_temp_file(prefix, "ktb", temp_file_name);
        if (made != 0) temp_file_name[0] = '\0';
    }
    if (made != 0) {
        show_message(MSG_FILE_ACCESS);
        return -1;
    }

    int file_count = 0;
    int status = 0;
    FileSearch search;
    for (int p = 0; p < pattern_count && status == 0 && !interrupt_begun(); ++p) {
        int prefix_length = directory_prefix(patterns[p], prefix);
        if (prefix_length < 0 || search_first(patterns[p], &search) != 0) continue;
        do {
            if (interrupt_begun()) break;
            const platform::MatchRecord& match = search.match_record;
            if (!is_plain_file(match.dwFileAttributes)) continue;
            std::snprintf(full_name, sizeof full_name, "%s%s", prefix, match.cFileName);
            write_text(full_name, stdout);
            write_text("\n", stdout);
            ++file_count;
            if (confirm && ask_confirmation() == 0) continue;
            status = convert_one(full_name, direction, translate_line_ends);
        } while (status == 0 && search_next(&search) == 0);
        search_close(&search);
    }
    if (file_count == 0 && !interrupt_begun()) show_message(MSG_NO_MATCH);
    if (summary != nullptr) {
        summary->file_count = file_count;
        summary->status = status;
    }
    return 0;
}
