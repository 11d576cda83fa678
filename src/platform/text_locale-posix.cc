#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/text_locale.h"

namespace platform {

namespace {

enum class Charset { OTHER, UTF_8, EUC_JP, SHIFT_JIS };

// Names of a charset as locales and nl_langinfo spell them, without '-' and '_', in lower case.
struct CharsetName {
    const char* folded;
    Charset charset;
};
constexpr CharsetName CHARSET_NAMES[] = {
    {"utf8", Charset::UTF_8},         {"eucjp", Charset::EUC_JP},
    {"ujis", Charset::EUC_JP},        {"eucjpms", Charset::EUC_JP},
    {"shiftjis", Charset::SHIFT_JIS}, {"sjis", Charset::SHIFT_JIS},
    {"cp932", Charset::SHIFT_JIS},    {"windows31j", Charset::SHIFT_JIS},
    {"mskanji", Charset::SHIFT_JIS},
};

char lower_case(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

Charset charset_of(const char* begin, const char* end) {
    char folded[32];
    std::size_t n = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p == '-' || *p == '_') continue;
        if (n + 1 >= sizeof folded) return Charset::OTHER;
        folded[n++] = lower_case(*p);
    }
    folded[n] = '\0';
    for (const CharsetName& name : CHARSET_NAMES) {
        if (std::strcmp(folded, name.folded) == 0) return name.charset;
    }
    return Charset::OTHER;
}

// The first of `variables` that is set and not empty, as POSIX finds a category's locale; null
// when none is.
const char* locale_named_by(std::initializer_list<const char*> variables) {
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

// The charset that a locale's name gives, "language_TERRITORY.codeset@modifier", for a locale
// that the system cannot load: its codeset alone decides.
Charset charset_of_name(const char* name) {
    if (name == nullptr) return Charset::OTHER;
    const char* codeset = std::strchr(name, '.');
    if (codeset == nullptr) return Charset::OTHER;
    ++codeset;
    const char* end = std::strchr(codeset, '@');
    if (end == nullptr) end = codeset + std::strlen(codeset);
    return charset_of(codeset, end);
}

// The character set of the environment's locale, loaded as setlocale would load it; when the
// system has no such locale, its name alone decides.
Charset locale_charset() {
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return charset_of_name(locale_named_by({"LC_ALL", "LC_CTYPE", "LANG"}));
    }
    const char* codeset = ::nl_langinfo_l(CODESET, locale);
    Charset charset =
        codeset == nullptr ? Charset::OTHER : charset_of(codeset, codeset + std::strlen(codeset));
    ::freelocale(locale);
    return charset;
}

// The language of a locale's name or of an entry of LANGUAGE: "ja", "ja_JP", "ja_JP.UTF-8",
// "ja@modifier" are Japanese.
bool names_japanese(const char* name, const char* end) {
    return end - name >= 2 && name[0] == 'j' && name[1] == 'a' &&
           (end - name == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
}

bool names_english(const char* name, const char* end) {
    return end - name >= 2 && name[0] == 'e' && name[1] == 'n' &&
           (end - name == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
}

// The C locale, in which gettext translates nothing and LANGUAGE counts for nothing.
bool is_c_locale(const char* name) {
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

// Whether the messages are to be Japanese, as gettext chooses a catalog: outside the C locale
// the first entry of LANGUAGE that is Japanese or English (the message ids) decides, then the
// messages' locale itself.
bool wants_japanese() {
    const char* messages = locale_named_by({"LC_ALL", "LC_MESSAGES", "LANG"});
    if (is_c_locale(messages)) return false;
    const char* list = std::getenv("LANGUAGE");
    if (list != nullptr && list[0] != '\0') {
        for (const char* entry = list; *entry != '\0';) {
            const char* end = std::strchr(entry, ':');
            if (end == nullptr) end = entry + std::strlen(entry);
            if (names_japanese(entry, end)) return true;
            if (names_english(entry, end)) return false;
            entry = *end == ':' ? end + 1 : end;
        }
        return false;
    }
    return names_japanese(messages, messages + std::strlen(messages));
}

}  // namespace

TextLocale find_text_locale() {
    if (!wants_japanese()) return TEXT_LOCALE_OTHER;
    switch (locale_charset()) {
        case Charset::UTF_8:
            return TEXT_LOCALE_JAPANESE_UTF_8;
        case Charset::EUC_JP:
            return TEXT_LOCALE_JAPANESE_EUC_JP;
        case Charset::SHIFT_JIS:
            return TEXT_LOCALE_JAPANESE_SHIFT_JIS;
        case Charset::OTHER:
            break;
    }
    // Japanese that the terminal could not show: the English texts, which every charset holds.
    return TEXT_LOCALE_OTHER;
}

}  // namespace platform
