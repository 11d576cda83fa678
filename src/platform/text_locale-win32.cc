#include <windows.h>

#include "platform/text_locale.h"

namespace platform {

namespace {

constexpr UINT SHIFT_JIS_CODE_PAGE = 932;

}  // namespace

// The console's output code page is what its user chose (chcp); a process without a console
// has none, and the system's code page says what its output is read in.
TextLocale find_text_locale() {
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0) code_page = GetACP();
    return code_page == SHIFT_JIS_CODE_PAGE ? TEXT_LOCALE_JAPANESE_SHIFT_JIS : TEXT_LOCALE_OTHER;
}

}  // namespace platform
