// The tests' oracles of the field, asked as black boxes: the C library's iconv and Python's
// codecs, each over a whole text, and iconv once opened for many short conversions. POSIX only.
#pragma once

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace oracle {

// iconv, opened once from `from` to `to`, for many whole conversions.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) ::iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole of `text` converted, its end included; nothing when iconv refuses any of it.
    std::optional<std::string> operator()(const std::string& text) {
        if (!ok()) return std::nullopt;
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string in = text;
        std::string out(text.size() * 4 + 16, '\0');
        char* in_at = in.data();
        std::size_t in_left = in.size();
        char* out_at = out.data();
        std::size_t out_left = out.size();
        if (::iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
            ::iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        out.resize(out.size() - out_left);
        return out;
    }

  private:
    iconv_t cd_;
};

// `text` from the charset `from` into `to` by iconv; nothing when it cannot be.
inline std::optional<std::string> iconv(const std::string& text, const char* from, const char* to) {
    Iconv converter(to, from);
    return converter(text);
}

// `utf8` written by Python's codec `codec` (through `python`, in files under `dir`); nothing
// when Python refuses it.
inline std::optional<std::string> python(const std::string& utf8, const char* codec,
                                         const std::string& dir,
                                         const std::string& python = "python3") {
    std::string in = dir + "/python-in";
    std::string out = dir + "/python-out";
    std::FILE* file = std::fopen(in.c_str(), "wb");
    if (file == nullptr) return std::nullopt;
    bool written = std::fwrite(utf8.data(), 1, utf8.size(), file) == utf8.size();
    if (std::fclose(file) != 0 || !written) return std::nullopt;
    std::string command = python +
                          " -c 'import sys; open(sys.argv[3], \"wb\").write(open(sys.argv[1], "
                          "\"rb\").read().decode(\"utf-8\").encode(sys.argv[2]))' '" +
                          in + "' " + codec + " '" + out + "'";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    file = std::fopen(out.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.append(chunk, got);
    }
    std::fclose(file);
    std::remove(in.c_str());
    std::remove(out.c_str());
    return bytes;
}

}  // namespace oracle

namespace texts {

// `text` from the charset `from` into `to`; "<not converted>" when it cannot be.
inline std::string by_iconv(const std::string& text, const char* from, const char* to) {
    return oracle::iconv(text, from, to).value_or("<not converted>");
}

// A UTF-8 text of texts.h as the command writes it in Shift_JIS (code page 932's mapping).
inline std::string shift_jis_of(const std::string& utf8) {
    return by_iconv(utf8, "UTF-8", "CP932");
}

}  // namespace texts
