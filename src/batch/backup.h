// --backup: the old text of a file that is about to be replaced, kept beside it under its name
// and a suffix ("notes.txt~"), as sed -i.bak and nkf --in-place=SUF keep it.
#pragma once

#include <string>

#include "platform/file.h"

enum BackupResult : int {
    BACKUP_MADE = 0,
    BACKUP_IN_THE_WAY = 1,  // something has that name already: it is never replaced
    BACKUP_FAILED = -1,     // the copy could not be made whole (a full disk, no right to write)
};

// Copies every byte of the held file (`held`, the file that `target` leads to, of identity
// `listed`) into a new file beside it named as the file and `suffix`, with the file's owner,
// group, mode and times, flushed to disk with its name before this returns: the copy back that
// follows may replace the file. The copy is made without a name and named last, so that the
// name never shows a part of the text, and never over anything at that name. Its path goes into
// `path` whatever the result.
BackupResult keep_backup(const char* target, const platform::FileIdentity& listed,
                         platform::FileHandle held, const char* suffix, std::string* path);
