// The command's own Shift_JIS texts converted, by the project's own means, into the two other
// encodings that a locale may read them in: UTF-8 and EUC-JP.
#pragma once

#include <cstddef>
#include <cstdio>

enum OwnTextEncoding : int {
    OWN_TEXT_UTF_8 = 0,
    OWN_TEXT_EUC_JP = 1,
};

// The most bytes that one character of a text takes in either encoding.
inline constexpr std::size_t MAX_OWN_CHARACTER_BYTES = 3;

// Converts the one character at the front of text[0..length) (length >= 1) into `out`: gives
// the bytes written and sets *taken to the text's bytes that it used, or gives -1 when the
// character has no form here (a byte that is no Shift_JIS, a lead byte at the end, a character
// that none of the texts uses).
int convert_own_character(const unsigned char* text, std::size_t length, OwnTextEncoding to,
                          unsigned char out[MAX_OWN_CHARACTER_BYTES], std::size_t* taken);

enum OwnTextResult : int {
    OWN_TEXT_WRITTEN = 0,        // every converted byte reached the stream
    OWN_TEXT_NOT_CONVERTED = 1,  // nothing was written: some character has no form here
    OWN_TEXT_FAILED = -1,        // the converted text was not wholly written
};

// Writes text[0..length) to `stream` converted, or nothing at all when some character of it
// cannot be converted. A text of up to a kilobyte goes in one write.
OwnTextResult write_converted_text(const char* text, std::size_t length, OwnTextEncoding to,
                                   std::FILE* stream);
