#include <io.h>
#include <windows.h>

#include "platform/console_text.h"

namespace platform {

namespace {

constexpr UINT SHIFT_JIS_CODE_PAGE = 932;

bool is_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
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

}  // namespace

// Redirected, the texts stay the bytes that the system's code page reads.
OwnTextForm own_text_form(bool console) {
    return console ? OWN_TEXT_BY_CONSOLE : OWN_TEXT_AS_IS;
}

ConsoleTextResult write_console_text(std::FILE* stream, const char* text, std::size_t length) {
    HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // A character device that is no console (NUL, a serial line) takes the bytes as they are.
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        return CONSOLE_TEXT_NOT_CONVERTED;
    }
    if (length == 0) return CONSOLE_TEXT_WRITTEN;
    // Checked whole first, so that a text that cannot be converted is shown whole as its bytes.
    if (length > 0x7FFFFFFF || MultiByteToWideChar(SHIFT_JIS_CODE_PAGE, MB_ERR_INVALID_CHARS, text,
                                                   static_cast<int>(length), nullptr, 0) == 0) {
        return CONSOLE_TEXT_NOT_CONVERTED;
    }
    // Bytes that the stream still holds go first, so that the texts keep their order.
    if (std::fflush(stream) != 0) return CONSOLE_TEXT_FAILED;

    // Converted in chunks cut between characters; each LF goes out as CR LF, as text mode does.
    constexpr std::size_t CHUNK = 256;
    wchar_t wide[CHUNK];
    wchar_t lines[2 * CHUNK];
    std::size_t at = 0;
    while (at < length) {
        std::size_t end = at;
        while (end < length && end - at < CHUNK - 1) {
            end += is_lead_byte(static_cast<unsigned char>(text[end])) && end + 1 < length ? 2 : 1;
        }
        int count = MultiByteToWideChar(SHIFT_JIS_CODE_PAGE, 0, text + at,
                                        static_cast<int>(end - at), wide, CHUNK);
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

}  // namespace platform
