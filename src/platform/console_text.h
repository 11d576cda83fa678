// How the command's own texts, and the names of files, reach a standard stream: as their bytes,
// or, on a console that shows text its own way (Windows), through the console's own text output
// so that a person can read them whatever its code page.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

enum OwnTextForm : int {
    OWN_TEXT_AS_IS = 0,       // the bytes as they are
    OWN_TEXT_BY_CONSOLE = 1,  // through write_console_text
};

// The form of the command's own texts on a stream that is a console (`console`) or not. The
// answer is found once for each kind and holds for the whole run.
OwnTextForm own_text_form(bool console);

enum ConsoleTextResult : int {
    CONSOLE_TEXT_WRITTEN = 0,        // every byte reached the console, converted
    CONSOLE_TEXT_NOT_CONVERTED = 1,  // nothing was written: the caller writes the bytes as they are
    CONSOLE_TEXT_FAILED = -1,        // the converted text was not wholly written
};

// Writes `length` bytes of Shift_JIS (code page 932) `text` to `stream`, a console for which
// own_text_form gave OWN_TEXT_BY_CONSOLE, in the console's own encoding. Gives
// CONSOLE_TEXT_NOT_CONVERTED when the text cannot be converted.
ConsoleTextResult write_console_text(std::FILE* stream, const char* text, std::size_t length);

// Writes `length` bytes of `text` in the encoding of the platform's file names (on Windows the
// ANSI code page, in which the system hands the command its arguments and the names it finds)
// to `stream`, a terminal or console, so that the name reads there as it does in a listing of
// the system's own. Gives CONSOLE_TEXT_NOT_CONVERTED where the bytes go out as they are: where
// the terminal reads the names' own bytes, or the stream is no console after all.
ConsoleTextResult write_console_name(std::FILE* stream, const char* text, std::size_t length);

}  // namespace platform
