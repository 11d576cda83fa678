#include <io.h>
#include <windows.h>

#include "platform/terminal.h"

namespace platform {

// A character device: the console, but also NUL or a serial line, as the CRT's own test for
// a terminal takes it.
bool is_console(std::FILE* stream) {
    int descriptor = _fileno(stream);
    if (descriptor < 0 || !_isatty(descriptor)) return false;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR;
}

}  // namespace platform
