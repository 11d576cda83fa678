// Which language, in which encoding, a person reads the command's texts in here: the locale's
// on POSIX, the console's code page on Windows.
#pragma once

namespace platform {

enum TextLocale : int {
    TEXT_LOCALE_OTHER = 0,  // any other language, or an encoding that Japanese cannot be shown in
    TEXT_LOCALE_JAPANESE_UTF_8 = 1,
    TEXT_LOCALE_JAPANESE_EUC_JP = 2,
    TEXT_LOCALE_JAPANESE_SHIFT_JIS = 3,
};

// Found from the environment as it is at the call; the caller keeps the answer for the run.
// POSIX: Japanese when the messages' locale (LC_ALL, LC_MESSAGES, LANG, or LANGUAGE's list
// outside the C locale) is Japanese and the character set's (LC_ALL, LC_CTYPE, LANG) is UTF-8,
// EUC-JP or Shift_JIS; a locale that the system lacks is read by its name. Windows: Japanese on
// code page 932, that of the console or, without one, the system's.
TextLocale find_text_locale();

}  // namespace platform
