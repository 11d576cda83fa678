// The Windows search's own rules, in search-win32.cc, declared for its tests: the bytes that
// end a pattern's directory part, and the attribute bits of a match that the batch converts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/search.h"

namespace platform {

// '\', '/' and ':' separate directories.
bool is_path_separator(unsigned char byte);

// The lead bytes of the ANSI code page, in which the system hands us the names: on code page
// 932 exactly 0x81-0x9F and 0xE0-0xFC, on a single-byte code page none, so that a name such as
// "é\" (e9 5c) keeps its separator.
bool is_double_byte_lead(unsigned char byte);

// The length of the directory part of `pattern` (up to its last separator, never the second
// byte of a two-byte character), copied with a NUL into `prefix`, which holds `capacity` bytes.
// A directory part that does not fit gives -1 and an empty prefix.
int directory_prefix(const char* pattern, char* prefix, std::size_t capacity);

// A match with no attribute of read-only, hidden, system or directory, and at most one of
// archive and normal: the plain files that are converted. Other bits play no part.
bool is_convertible(std::uint32_t attributes);

// Why a match with these bits is not converted, or MATCH_PLAIN when it is.
MatchKind kind_of_attributes(std::uint32_t attributes);

// Whether `name` is one that the copy back gives its files beside a file (".ktb" and four hex
// digits, and the same with ".old"; sixteen in earlier versions): such a match is hidden,
// whatever its attributes say, so that what a killed run left is never taken for work.
bool is_own_name(const char* name);

}  // namespace platform
