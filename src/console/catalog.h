// The command's texts as gettext keeps them: each is written in the sources as its English
// message id, and the catalogs under po/ give its other languages. The Japanese catalog is
// built into the program (scripts/make-catalog, at build time) in each encoding a locale may
// read it in, so that the program speaks the same wherever it lies and whatever the system
// has installed.
//
// To add a text: write tr("kotobane: %s: what happened\n") where it is shown (N_() marks a text
// in a table, translated where it is used), then run scripts/update-catalogs and give the new
// entry of po/ja.po its Japanese. The test catalog.sources holds the sources and the catalog
// together.
#pragma once

// The languages, each in the encoding that its texts are written in.
enum TextLanguage : int {
    TEXTS_ENGLISH = 0,             // the message ids: ASCII
    TEXTS_JAPANESE_UTF_8 = 1,      // the Japanese catalog in UTF-8
    TEXTS_JAPANESE_EUC_JP = 2,     // in EUC-JP
    TEXTS_JAPANESE_SHIFT_JIS = 3,  // in Shift_JIS (code page 932)
};

// Marks a text for the catalogs without translating it: for tables of texts.
constexpr const char* N_(const char* text) {
    return text;
}

// The text of `msgid` in the run's language: its Japanese when the language is Japanese and the
// catalog has it, the message id itself otherwise. Never null.
const char* tr(const char* msgid) __attribute__((format_arg(1)));

// The run's language: the platform's answer for the environment (platform/text_locale.h), found
// at the first text, unless use_text_language chose one before.
TextLanguage text_language();

// Chooses the language of every later text: for the tests of the texts themselves.
void use_text_language(TextLanguage language);

// One entry of a built-in catalog: the message id (with its context, "context\x04id", where it
// has one) and its translation in each encoding.
struct CatalogEntry {
    const char* msgid;
    const char* utf_8;
    const char* euc_jp;
    const char* shift_jis;
};

// The Japanese catalog, sorted by msgid as strcmp orders them; made from po/ja.po.
extern const CatalogEntry JAPANESE_CATALOG[];
extern const unsigned JAPANESE_CATALOG_SIZE;
