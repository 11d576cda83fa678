// The command's own Shift_JIS texts shown in the encoding of the terminal or console that a
// standard stream leads to, so that a person can read them there.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

enum ConsoleTextResult : int {
    CONSOLE_TEXT_WRITTEN = 0,        // every byte reached the console, converted
    CONSOLE_TEXT_NOT_CONVERTED = 1,  // nothing was written: the caller writes the bytes as they are
    CONSOLE_TEXT_FAILED = -1,        // the converted text was not wholly written
};

// Writes `length` bytes of Shift_JIS (code page 932) `text` to `stream`, which the caller has
// found to be a console, in the console's own encoding. Gives CONSOLE_TEXT_NOT_CONVERTED when
// the console already reads Shift_JIS or plain bytes, or when the text cannot be converted.
ConsoleTextResult write_console_text(std::FILE* stream, const char* text, std::size_t length);

}  // namespace platform
