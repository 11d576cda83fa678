// Thin wrappers around the platform's file calls: 0 for the platform's success, -1 otherwise.
#pragma once

#include "batch/copy_back.h"
#include "platform/file.h"
#include "platform/search.h"

struct FileSearch {
    platform::SearchHandle search_handle = platform::INVALID_SEARCH_HANDLE;
    platform::MatchRecord match_record{};
};

int search_first(const char* pattern, FileSearch* search);
int search_next(FileSearch* search);
int search_close(FileSearch* search);
int remove_file(const char* path);

// Puts the contents of `source` (the file of identity `source_identity`) in place of those of
// the file that `target` leads to, while that is the file `listed`; `now` receives the target's
// identity afterwards. Unlike a plain copy over the file, a failure half-way leaves the target
// with its old contents, never half-written.
// With `held`, the target is replaced only while it is as it was then; the result is the copy
// back's (copy_back.h), 0 for done.
int copy_over(const char* source, const platform::FileIdentity& source_identity, const char* target,
              const platform::FileIdentity& listed, platform::FileIdentity* now,
              const HeldFile* held = nullptr, CopyNotes* notes = nullptr);
