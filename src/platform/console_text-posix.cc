#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/console_text.h"

namespace platform {

namespace {

enum class Charset {
    AS_IS,  // Shift_JIS itself, or plain ASCII (the C and POSIX locales): the bytes as they are
    UTF_8,
    EUC_JP,
    OTHER,  // any other: iconv converts for a terminal
};

// Names of a charset as locales and nl_langinfo spell them, without '-' and '_', in lower case.
struct CharsetName {
    const char* folded;
    Charset charset;
};
constexpr CharsetName CHARSET_NAMES[] = {
    {"utf8", Charset::UTF_8},         {"eucjp", Charset::EUC_JP},     {"ujis", Charset::EUC_JP},
    {"eucjpms", Charset::EUC_JP},     {"shiftjis", Charset::AS_IS},   {"sjis", Charset::AS_IS},
    {"cp932", Charset::AS_IS},        {"windows31j", Charset::AS_IS}, {"mskanji", Charset::AS_IS},
    {"ansix3.41968", Charset::AS_IS}, {"ascii", Charset::AS_IS},      {"usascii", Charset::AS_IS},
};

Charset charset_of(const char* begin, const char* end) {
    char folded[32];
    std::size_t n = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p == '-' || *p == '_') continue;
        if (n + 1 >= sizeof folded) return Charset::OTHER;
        folded[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    folded[n] = '\0';
    for (const CharsetName& name : CHARSET_NAMES) {
        if (std::strcmp(folded, name.folded) == 0) return name.charset;
    }
    return Charset::OTHER;
}

// The name of the locale that decides the character set, as POSIX finds it: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty; null when none is.
const char* ctype_locale_name() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

// The charset that a locale's name gives, "language_TERRITORY.codeset@modifier", for a locale
// that the system cannot load: UTF-8 and EUC-JP by their codeset; anything else (C, POSIX, no
// codeset, Shift_JIS, a codeset that the system would have to describe) keeps the bytes.
Charset charset_of_name(const char* name) {
    if (name == nullptr) return Charset::AS_IS;
    const char* codeset = std::strchr(name, '.');
    if (codeset == nullptr) return Charset::AS_IS;
    ++codeset;
    const char* end = std::strchr(codeset, '@');
    if (end == nullptr) end = codeset + std::strlen(codeset);
    Charset charset = charset_of(codeset, end);
    return charset == Charset::OTHER ? Charset::AS_IS : charset;
}

struct LocaleCharset {
    Charset charset = Charset::AS_IS;
    char codeset[64] = "";  // the installed locale's own name for it, for iconv
};

// The environment's locale, loaded as setlocale would load it; when the system has no such
// locale, its name alone decides.
LocaleCharset find_locale_charset() {
    LocaleCharset found;
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        found.charset = charset_of_name(ctype_locale_name());
        return found;
    }
    const char* codeset = ::nl_langinfo_l(CODESET, locale);
    std::size_t length = codeset == nullptr ? 0 : std::strlen(codeset);
    if (length > 0 && length < sizeof found.codeset) {
        std::memcpy(found.codeset, codeset, length + 1);
        found.charset = charset_of(codeset, codeset + length);
    }
    ::freelocale(locale);
    return found;
}

// Found once, before the first text: the locale does not change during a run.
const LocaleCharset& locale_charset() {
    static const LocaleCharset charset = find_locale_charset();
    return charset;
}

// One descriptor for the whole run, opened at the first text for a terminal in another charset.
enum class ConverterState { NOT_OPENED, UNUSED, OPEN };
ConverterState converter_state = ConverterState::NOT_OPENED;
iconv_t converter = reinterpret_cast<iconv_t>(-1);

bool open_converter() {
    if (converter_state == ConverterState::NOT_OPENED) {
        converter_state = ConverterState::UNUSED;
        const LocaleCharset& charset = locale_charset();
        if (charset.charset == Charset::OTHER) {
            converter = ::iconv_open(charset.codeset, "CP932");
            if (converter != reinterpret_cast<iconv_t>(-1)) converter_state = ConverterState::OPEN;
        }
    }
    return converter_state == ConverterState::OPEN;
}

// Runs the whole text through the converter, handing the converted bytes to `sink` (or to
// nothing when it is null) in one write for any text whose converted form fits the block.
// False when some byte cannot be converted.
bool convert(const char* text, std::size_t length, std::FILE* sink) {
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char block[4096];
    char* in = const_cast<char*>(text);
    std::size_t in_left = length;
    char* out = block;
    std::size_t out_left = sizeof block;
    bool flushing = false;
    for (;;) {
        std::size_t done = flushing ? ::iconv(converter, nullptr, nullptr, &out, &out_left)
                                    : ::iconv(converter, &in, &in_left, &out, &out_left);
        bool full = done == static_cast<std::size_t>(-1) && errno == E2BIG;
        if (done == static_cast<std::size_t>(-1) && !full) return false;
        if (full || flushing) {
            std::size_t produced = sizeof block - out_left;
            if (sink != nullptr && std::fwrite(block, 1, produced, sink) != produced) return false;
            if (!full) return true;
            out = block;
            out_left = sizeof block;
            continue;
        }
        flushing = true;  // the shift state of a stateful codeset closes the text
    }
}

}  // namespace

OwnTextForm own_text_form(bool console) {
    switch (locale_charset().charset) {
        case Charset::UTF_8:
            return OWN_TEXT_IN_UTF_8;
        case Charset::EUC_JP:
            return OWN_TEXT_IN_EUC_JP;
        case Charset::OTHER:
            return console ? OWN_TEXT_BY_CONSOLE : OWN_TEXT_AS_IS;
        case Charset::AS_IS:
            break;
    }
    return OWN_TEXT_AS_IS;
}

ConsoleTextResult write_console_text(std::FILE* stream, const char* text, std::size_t length) {
    if (!open_converter()) return CONSOLE_TEXT_NOT_CONVERTED;
    // A first pass writes nothing, so that a text that cannot be converted is shown whole as
    // its bytes rather than half converted.
    if (!convert(text, length, nullptr)) return CONSOLE_TEXT_NOT_CONVERTED;
    return convert(text, length, stream) ? CONSOLE_TEXT_WRITTEN : CONSOLE_TEXT_FAILED;
}

// A terminal shows the names' own bytes, as ls writes them.
ConsoleTextResult write_console_name(std::FILE*, const char*, std::size_t) {
    return CONSOLE_TEXT_NOT_CONVERTED;
}

}  // namespace platform
