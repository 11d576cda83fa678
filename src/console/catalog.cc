/*
 * Turns an English message id into the text to show in the run's language. The language is settled
 * at the first lookup, or by an explicit choice, and kept in one atomic shared by all threads. The
 * id is then searched for in the sorted built-in table, and one without an entry comes back
 * unchanged.
 */
#include "console/catalog.h"

#include <atomic>
#include <cstring>

#include "platform/text_locale.h"

namespace {

// Outside the enum's 0 to 3, so that it can't pass for English, which is 0.
constexpr int NOT_CHOSEN = -1;
std::atomic<int> chosen_language{NOT_CHOSEN};

TextLanguage language_of(platform::TextLocale locale) {
    switch (locale) {
        case platform::TEXT_LOCALE_JAPANESE_UTF_8:
            return TEXTS_JAPANESE_UTF_8;
        case platform::TEXT_LOCALE_JAPANESE_EUC_JP:
            return TEXTS_JAPANESE_EUC_JP;
        case platform::TEXT_LOCALE_JAPANESE_SHIFT_JIS:
            return TEXTS_JAPANESE_SHIFT_JIS;
        case platform::TEXT_LOCALE_OTHER:
            break;
    }
    return TEXTS_ENGLISH;
}

// Halves the range [low, high), so it relies on the table's strcmp order; an empty table gives
// null at once.
const CatalogEntry* find_entry(const char* msgid) {
    unsigned low = 0;
    unsigned high = JAPANESE_CATALOG_SIZE;
    while (low < high) {
        unsigned middle = low + (high - low) / 2;
        int order = std::strcmp(JAPANESE_CATALOG[middle].msgid, msgid);
        if (order == 0) return &JAPANESE_CATALOG[middle];
        if (order < 0) {
            low = middle + 1;
        } else {
            // The bound is exclusive; middle - 1 would skip an entry, and wrap at 0.
            high = middle;
        }
    }
    return nullptr;
}

}  // namespace

TextLanguage text_language() {
    int language = chosen_language.load(std::memory_order_acquire);
    if (language == NOT_CHOSEN) {
        // Two threads that ask at once find the same answer; either may keep it.
        int found = language_of(platform::find_text_locale());
        // Replaces only NOT_CHOSEN, so a use_text_language call made since the first load stands,
        // and the reload picks it up.
        chosen_language.compare_exchange_strong(language, found, std::memory_order_acq_rel);
        language = chosen_language.load(std::memory_order_acquire);
    }
    return static_cast<TextLanguage>(language);
}

void use_text_language(TextLanguage language) {
    chosen_language.store(language, std::memory_order_release);
}

const char* tr(const char* msgid) {
    TextLanguage language = text_language();
    if (language == TEXTS_ENGLISH) return msgid;
    const CatalogEntry* entry = find_entry(msgid);
    if (entry == nullptr) return msgid;
    switch (language) {
        case TEXTS_JAPANESE_UTF_8:
            return entry->utf_8;
        case TEXTS_JAPANESE_EUC_JP:
            return entry->euc_jp;
        case TEXTS_JAPANESE_SHIFT_JIS:
            return entry->shift_jis;
        case TEXTS_ENGLISH:
            break;
    }
    return msgid;
}
