#include "codec/unicode_rules.h"

namespace unicode {

Reading read_any(Encoding e, const std::uint8_t* in, std::size_t n) {
    switch (e) {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...) \
    case ENCODING_##id:                                                                      \
        return read_##reader(in, n);
#include "codec/encodings.def"
#undef ENCODING
    }
    return read_wrong(NOT_A_FIRST_BYTE, 1);
}

Written write_any(Encoding e, char32_t c, std::uint8_t* out) {
    switch (e) {
#define ENCODING(id, shown, family, ascii, stateful, scan, recognition, reader, writer, ...) \
    case ENCODING_##id:                                                                      \
        return write_##writer(c, out);
#include "codec/encodings.def"
#undef ENCODING
    }
    return 0;
}

RuleStep any_character(Encoding from, Encoding to, const std::uint8_t* in, std::size_t n,
                       std::uint8_t* out, std::size_t room, bool at_end, LineRule lines) {
    return character_rule(
        in, n, out, room, at_end, lines,
        [from](const std::uint8_t* i, std::size_t k) { return read_any(from, i, k); },
        [to](char32_t c, std::uint8_t* o) { return write_any(to, c, o); });
}

}  // namespace unicode
