#include <io.h>
#include <windows.h>

#include "platform/console_text.h"

namespace platform {

namespace {

constexpr UINT SHIFT_JIS_CODE_PAGE = 932;

// The console that `stream` leads to; null for a character device that is no console (NUL, a
// serial line), which takes the bytes as they are.
HANDLE console_of(std::FILE* stream) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

bool write_wide(HANDLE console, const wchar_t* text, DWORD count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, text, count, &written, nullptr) || written == 0) return false;
        text += written;
        count -= written;
    }
    return true;
}

// The bytes of the character that begins at `at`: two after a lead byte of a double-byte code
// page, up to four for UTF-8 (an ANSI code page of its own on recent systems), else one.
std::size_t character_length(UINT code_page, const char* text, std::size_t at, std::size_t length) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    std::size_t size = 1;
    if (code_page == CP_UTF8) {
        while (at + size < length && size < 4 &&
               (static_cast<unsigned char>(text[at + size]) & 0xC0) == 0x80) {
            ++size;
        }
    } else if (IsDBCSLeadByteEx(code_page, byte) && at + 1 < length) {
        size = 2;
    }
    return size;
}

// Writes the text converted from `code_page` to the console, in chunks cut between characters;
// each LF goes out as CR LF, as text mode does. Bytes that the stream still holds go first, so
// that the texts keep their order.
ConsoleTextResult write_converted(std::FILE* stream, HANDLE console, UINT code_page,
                                  const char* text, std::size_t length) {
    if (std::fflush(stream) != 0) return CONSOLE_TEXT_FAILED;
    constexpr std::size_t CHUNK = 256;
    wchar_t wide[CHUNK];
    wchar_t lines[2 * CHUNK];
    std::size_t at = 0;
    while (at < length) {
        std::size_t end = at;
        while (end < length && end - at < CHUNK - 4) {
            end += character_length(code_page, text, end, length);
        }
        int count =
            MultiByteToWideChar(code_page, 0, text + at, static_cast<int>(end - at), wide, CHUNK);
        if (count <= 0) return CONSOLE_TEXT_FAILED;
        DWORD n = 0;
        for (int i = 0; i < count; ++i) {
            if (wide[i] == L'\n') lines[n++] = L'\r';
            lines[n++] = wide[i];
        }
        if (!write_wide(console, lines, n)) return CONSOLE_TEXT_FAILED;
        at = end;
    }
    return CONSOLE_TEXT_WRITTEN;
}

}  // namespace

// Redirected, the texts stay the bytes that the system's code page reads.
OwnTextForm own_text_form(bool console) {
    return console ? OWN_TEXT_BY_CONSOLE : OWN_TEXT_AS_IS;
}

// Checked whole first, so that a text that cannot be converted is shown whole as its bytes.
ConsoleTextResult write_console_text(std::FILE* stream, const char* text, std::size_t length) {
    HANDLE console = console_of(stream);
    if (console == nullptr) return CONSOLE_TEXT_NOT_CONVERTED;
    if (length == 0) return CONSOLE_TEXT_WRITTEN;
    if (length > 0x7FFFFFFF || MultiByteToWideChar(SHIFT_JIS_CODE_PAGE, MB_ERR_INVALID_CHARS, text,
                                                   static_cast<int>(length), nullptr, 0) == 0) {
        return CONSOLE_TEXT_NOT_CONVERTED;
    }
    return write_converted(stream, console, SHIFT_JIS_CODE_PAGE, text, length);
}

// The console's own write of the bytes fails at the first byte of a double-byte character once
// the runtime's locale is a multibyte one, so names take the way of the texts. A name is shown
// whatever its bytes: one that is not of the code page shows the system's stand-in for them.
ConsoleTextResult write_console_name(std::FILE* stream, const char* text, std::size_t length) {
    HANDLE console = console_of(stream);
    if (console == nullptr) return CONSOLE_TEXT_NOT_CONVERTED;
    if (length > 0x7FFFFFFF) return CONSOLE_TEXT_FAILED;
    return write_converted(stream, console, GetACP(), text, length);
}

}  // namespace platform
