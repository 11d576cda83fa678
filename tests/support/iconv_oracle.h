// The C library's converters as the tests' oracle for the command's texts: a text written once
// in UTF-8 in texts.h, in the encoding that a locale or code page reads it in. POSIX only.
#pragma once

#include <iconv.h>

#include <string>

namespace texts {

// `text` from the charset `from` into `to`; "<not converted>" when it cannot be.
inline std::string by_iconv(const std::string& text, const char* from, const char* to) {
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* put = out.data();
    std::size_t out_left = out.size();
    std::size_t done = ::iconv(converter, &in, &in_left, &put, &out_left);
    ::iconv_close(converter);
    if (done == static_cast<std::size_t>(-1)) return "<not converted>";
    out.resize(out.size() - out_left);
    return out;
}

// A UTF-8 text of texts.h as the command writes it in Shift_JIS (code page 932's mapping).
inline std::string shift_jis_of(const std::string& utf8) {
    return by_iconv(utf8, "UTF-8", "CP932");
}

}  // namespace texts
