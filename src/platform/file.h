// Plain file access for the streams and the batch: open, read, write, step back, close, delete.
// Each call gives the platform's success as 0 (or a byte count) and anything else as -1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using FileHandle = std::intptr_t;
inline constexpr FileHandle INVALID_FILE_HANDLE = -1;

// Opens an existing file for reading. Fails when it is missing or its kind cannot be told.
FileHandle open_for_reading(const char* path);

// Opens a file for writing: creates it when missing, empties it when present.
FileHandle open_for_writing(const char* path);

// Reads up to `count` bytes: the number read, 0 at the end of the file, -1 on a failure.
long read_file(FileHandle handle, unsigned char* buffer, std::size_t count);

// Writes `count` bytes: the number written; fewer than `count` (or -1) is a failure.
long write_file(FileHandle handle, const unsigned char* buffer, std::size_t count);

// Moves the file position back by one byte: 0, or -1 when the file cannot seek.
int step_back(FileHandle handle);

int close_file(FileHandle handle);

// Removes a file: 0 when it was deleted, -1 otherwise (also when it did not exist).
int delete_file(const char* path);

}  // namespace platform
