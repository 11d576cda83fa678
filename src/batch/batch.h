// The work of one run: the temporary file, the search of each pattern, the plain files listed
// and converted one by one, each copied back only after its whole conversion succeeded.
#pragma once

#include <cstdint>

#include "codec/codec.h"

enum Direction : int {
    DIRECTION_UNSET = -1,
    TO_EUC = 0,   // /U: Shift_JIS to EUC-JP
    TO_SJIS = 1,  // /D: EUC-JP to Shift_JIS
};

inline constexpr int PATH_BUFFER_SIZE = 260;
inline constexpr int FULL_NAME_SIZE = 520;

// The one temporary file of a run: empty until convert_batch has made it, then fixed.
extern char temp_file_name[PATH_BUFFER_SIZE];

// Removes the temporary file when its name is set; for the entry's last step and for the
// interrupt clean-up, from any thread. Its making and naming are one step to this call, so
// that an interrupt never finds a file made but not yet named, nor a name half-written.
void remove_temp_file();

// What became of a batch beyond its result, for the exit status.
struct BatchSummary {
    int file_count = 0;  // plain files listed
    int status = 0;      // the last file's status; nonzero when a failure stopped the batch
};

// 0 once the batch has run, whatever became of each file; -1 when it stopped before the first
// pattern for want of a temporary directory or file.
int convert_batch(int pattern_count, char* const patterns[], Direction direction,
                  int translate_line_ends, int confirm, BatchSummary* summary = nullptr);

// The length of the directory part of `path`, copied with a NUL into `prefix_out`, which holds
// PATH_BUFFER_SIZE bytes. A directory part that does not fit gives -1 and an empty prefix.
int directory_prefix(const char* path, char* prefix_out);

int is_plain_file(std::uint32_t attributes);

int replace_with_temp(const char* temporary_path, const char* target_path);
