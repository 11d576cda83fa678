// Files of ours that go by themselves when the process ends, however it ends (Ctrl-C, a kill,
// TerminateProcess): each is held by a handle of its own, its keeper, on which the file is
// marked for deletion; the system closes the keeper with the process, and the file goes with
// its last handle. In file-win32.cc, for the Win32 backends.
#pragma once

#include <windows.h>

#include <string>

#include "platform/file.h"

namespace platform {

enum class KeptAs {
    // Opened with FILE_FLAG_DELETE_ON_CLOSE: other handles may still open it by name (sharing
    // deletion), and nothing can keep it. For the scratch files of the temporary directory.
    DELETE_ON_CLOSE,
    // Marked by its disposition, which can be cleared again, so that the file can stay: for a
    // new file beside a file, until it takes that file's place.
    DELETE_PENDING,
};

// Takes `keeper`, a handle on the file of that identity at `path` (with DELETE access for
// DELETE_PENDING), marks the file and keeps the handle: true, or false with the handle closed
// and nothing kept.
bool keep_file(const FileIdentity& identity, const std::string& path, HANDLE keeper, KeptAs as);

// Cancels the deletion of the file kept as DELETE_PENDING at `path` and lets its keeper go: the
// file stays. False, with the file still kept, when the system refused; true also when no file
// is kept there.
bool let_file_stay(const std::string& path);

// Lets the keeper of the file go: the file goes once its last handle has closed. True when the
// file was kept.
bool let_file_go(const FileIdentity& identity);

// What the system says of the file kept at `path`, through its keeper: a file whose deletion is
// pending opens by name for nobody on Windows. False when no file is kept there.
bool kept_information(const std::string& path, BY_HANDLE_FILE_INFORMATION* info);

// Gives the file kept at `path` these attributes, through its keeper: false when no file is kept
// there or the system refused.
bool set_kept_attributes(const std::string& path, DWORD attributes);

}  // namespace platform
