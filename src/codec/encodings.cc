/*
 * Finds an encoding by any name in its ENCODINGS row; the first match wins.
 */
#include "codec/encodings.h"

namespace {

bool same_name(const char* given, const char* lower_case) {
    for (; *given != '\0' && *lower_case != '\0'; ++given, ++lower_case) {
        // Only the given name is folded, so a listed capital would never match.
        char c = *given >= 'A' && *given <= 'Z' ? static_cast<char>(*given - 'A' + 'a') : *given;
        if (c != *lower_case) return false;
    }
    // Both must end together: utf-16 does not match utf-16le.
    return *given == '\0' && *lower_case == '\0';
}

}  // namespace

std::optional<Encoding> encoding_named(const char* name) {
    for (const EncodingRow& row : ENCODINGS) {
        for (const char* known : row.names) {
            if (known == nullptr) break;
            if (same_name(name, known)) return row.id;
        }
    }
    return std::nullopt;
}
