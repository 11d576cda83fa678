#include <iconv.h>
#include <langinfo.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/console_text.h"

namespace platform {

namespace {

// One descriptor for the whole run: the locale is chosen once, before the first text.
enum class ConverterState { NOT_OPENED, UNUSED, OPEN };
ConverterState converter_state = ConverterState::NOT_OPENED;
iconv_t converter = reinterpret_cast<iconv_t>(-1);

// Codesets whose terminals read the texts as they are: Shift_JIS itself under its several
// names, and plain ASCII (the C and POSIX locales), where converted text could not be shown.
bool shows_bytes_as_they_are(const char* codeset) {
    static const char* const names[] = {"SHIFTJIS", "SJIS",         "CP932", "WINDOWS31J",
                                        "MSKANJI",  "ANSIX3.41968", "ASCII", "USASCII"};
    char folded[32];
    std::size_t n = 0;
    for (const char* p = codeset; *p != '\0'; ++p) {
        if (*p == '-' || *p == '_') continue;
        if (n + 1 >= sizeof folded) return false;
        folded[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    folded[n] = '\0';
    for (const char* name : names) {
        if (std::strcmp(folded, name) == 0) return true;
    }
    return false;
}

bool open_converter() {
    if (converter_state == ConverterState::NOT_OPENED) {
        converter_state = ConverterState::UNUSED;
        const char* codeset = ::nl_langinfo(CODESET);
        if (codeset != nullptr && codeset[0] != '\0' && !shows_bytes_as_they_are(codeset)) {
            converter = ::iconv_open(codeset, "CP932");
            if (converter != reinterpret_cast<iconv_t>(-1)) converter_state = ConverterState::OPEN;
        }
    }
    return converter_state == ConverterState::OPEN;
}

// Runs the whole text through the converter, a chunk at a time, handing each converted chunk
// to `sink` (or to nothing when it is null). False when some byte cannot be converted.
bool convert(const char* text, std::size_t length, std::FILE* sink) {
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char chunk[256];
    char* in = const_cast<char*>(text);
    std::size_t in_left = length;
    bool flushing = false;
    for (;;) {
        char* out = chunk;
        std::size_t out_left = sizeof chunk;
        std::size_t done = flushing ? ::iconv(converter, nullptr, nullptr, &out, &out_left)
                                    : ::iconv(converter, &in, &in_left, &out, &out_left);
        bool full = done == static_cast<std::size_t>(-1) && errno == E2BIG;
        if (done == static_cast<std::size_t>(-1) && !full) return false;
        std::size_t produced = sizeof chunk - out_left;
        if (sink != nullptr && std::fwrite(chunk, 1, produced, sink) != produced) return false;
        if (full) continue;
        if (flushing) return true;
        flushing = true;  // the shift state of a stateful codeset closes the text
    }
}

}  // namespace

ConsoleTextResult write_console_text(std::FILE* stream, const char* text, std::size_t length) {
    if (!open_converter()) return CONSOLE_TEXT_NOT_CONVERTED;
    // A first pass writes nothing, so that a text that cannot be converted is shown whole as
    // its bytes rather than half converted.
    if (!convert(text, length, nullptr)) return CONSOLE_TEXT_NOT_CONVERTED;
    return convert(text, length, stream) ? CONSOLE_TEXT_WRITTEN : CONSOLE_TEXT_FAILED;
}

}  // namespace platform
