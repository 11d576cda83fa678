// References against which the converters' bulk paths are held, shared by the unit test and
// the fuzz target:
// - the per-byte converters: the plain loops that call read_byte and write_byte once per
//   byte, through the same streams and files as the converters under test;
// - an in-memory model of the whole conversion, streams included, written from the rules
//   alone (text reading ends at the first 0x1A and drops the CR of each CR LF; text writing
//   puts a CR before each LF), which checks the streams' buffer-wide translation as well.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "codec/codec.h"
#include "stream/text_stream.h"

namespace fastpath {

struct Outcome {
    int status = 0;
    std::string bytes;
    bool operator==(const Outcome&) const = default;
};

inline std::string slurp(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char chunk[1 << 14];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.append(chunk, got);
    }
    std::fclose(file);
    return bytes;
}

inline bool spill(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// --- The per-byte converters ----------------------------------------------------------------

inline ConversionStatus finish(TextStream* source, TextStream* target, ConversionStatus status) {
    close_stream(source);
    if (close_stream(target) != 0 && status == STATUS_OK) return STATUS_WRITE;
    return status;
}

// Opens both streams, hands each first byte of a character to `step` until the source ends
// or a step fails, and closes both: the converters' loop without their bulk path.
template <typename Step>
ConversionStatus per_byte(const char* from, const char* from_mode, const char* to,
                          const char* to_mode, Step step) {
    TextStream* source = open_stream(from, from_mode);
    if (source == nullptr) return STATUS_OPEN_SOURCE;
    TextStream* target = open_stream(to, to_mode);
    if (target == nullptr) {
        close_stream(source);
        return STATUS_OPEN_TARGET;
    }
    ConversionStatus status = STATUS_OK;
    for (;;) {
        int b = read_byte(source);
        if (b == READ_END) break;
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
        status = step(source, target, static_cast<std::uint8_t>(b));
        if (status != STATUS_OK) break;
    }
    return finish(source, target, status);
}

inline ConversionStatus write_both(TextStream* target, std::uint8_t f, std::uint8_t s) {
    return write_byte(target, f) == 0 && write_byte(target, s) == 0 ? STATUS_OK : STATUS_WRITE;
}

inline ConversionStatus per_byte_to_euc(int translate, const char* from, const char* to) {
    return per_byte(from, translate ? "rt" : "rb", to, "wb",
                    [](TextStream* source, TextStream* target, std::uint8_t f) {
                        if (f < 0x80) return write_byte(target, f) == 0 ? STATUS_OK : STATUS_WRITE;
                        if (f >= 0xA0 && f <= 0xDF) return write_both(target, SS2, f);
                        if ((f >= 0x81 && f <= 0x9F) || (f >= 0xE0 && f <= 0xFC)) {
                            int second = read_byte(source);
                            if (second < 0) return STATUS_READ;
                            std::uint8_t s = static_cast<std::uint8_t>(second);
                            sjis_to_jis(f, s);
                            toggle_high_bits(f, s);
                            return write_both(target, f, s);
                        }
                        return STATUS_OK;
                    });
}

inline ConversionStatus per_byte_to_sjis(int translate, const char* from, const char* to) {
    return per_byte(from, "rb", to, translate ? "wt" : "wb",
                    [](TextStream* source, TextStream* target, std::uint8_t f) {
                        if (f < 0x80) return write_byte(target, f) == 0 ? STATUS_OK : STATUS_WRITE;
                        int second = read_byte(source);
                        if (second < 0) return STATUS_READ;
                        std::uint8_t s = static_cast<std::uint8_t>(second);
                        if (f == SS2) return write_byte(target, s) == 0 ? STATUS_OK : STATUS_WRITE;
                        toggle_high_bits(f, s);
                        jis_to_sjis(f, s);
                        return write_both(target, f, s);
                    });
}

// --- The in-memory model --------------------------------------------------------------------

// What a text-mode reading stream delivers of a whole file.
inline std::string text_read_model(const std::string& file) {
    std::string out;
    for (std::size_t i = 0; i < file.size(); ++i) {
        char c = file[i];
        if (c == 0x1A) break;
        if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
        out += c;
    }
    return out;
}

// What a text-mode writing stream puts in the file.
inline std::string text_write_model(const std::string& written) {
    std::string out;
    for (char c : written) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline Outcome model_to_euc(int translate, const std::string& file) {
    std::string in = translate ? text_read_model(file) : file;
    Outcome o;
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::uint8_t f = static_cast<std::uint8_t>(in[i]);
        if (f < 0x80) {
            o.bytes += static_cast<char>(f);
        } else if (f >= 0xA0 && f <= 0xDF) {
            o.bytes += static_cast<char>(SS2);
            o.bytes += static_cast<char>(f);
        } else if ((f >= 0x81 && f <= 0x9F) || (f >= 0xE0 && f <= 0xFC)) {
            if (++i == in.size()) {
                o.status = STATUS_READ;
                break;
            }
            std::uint8_t s = static_cast<std::uint8_t>(in[i]);
            sjis_to_jis(f, s);
            toggle_high_bits(f, s);
            o.bytes += static_cast<char>(f);
            o.bytes += static_cast<char>(s);
        }
    }
    return o;
}

inline Outcome model_to_sjis(int translate, const std::string& file) {
    Outcome o;
    for (std::size_t i = 0; i < file.size(); ++i) {
        std::uint8_t f = static_cast<std::uint8_t>(file[i]);
        if (f < 0x80) {
            o.bytes += static_cast<char>(f);
            continue;
        }
        if (++i == file.size()) {
            o.status = STATUS_READ;
            break;
        }
        std::uint8_t s = static_cast<std::uint8_t>(file[i]);
        if (f == SS2) {
            o.bytes += static_cast<char>(s);
            continue;
        }
        toggle_high_bits(f, s);
        jis_to_sjis(f, s);
        o.bytes += static_cast<char>(f);
        o.bytes += static_cast<char>(s);
    }
    if (translate) o.bytes = text_write_model(o.bytes);
    return o;
}

// --- One input, three ways ------------------------------------------------------------------

struct Comparison {
    Outcome fast;
    Outcome per_byte;
    Outcome model;
};

// Converts the file at `source` with the converter under test and with the per-byte loop,
// into `target`, and models it; to_sjis picks the direction.
inline Comparison compare(bool to_sjis, int translate, const std::string& source,
                          const std::string& target, const std::string& file) {
    Comparison c;
    c.fast.status = to_sjis ? convert_to_sjis(translate, source.c_str(), target.c_str())
                            : convert_to_euc(translate, source.c_str(), target.c_str());
    c.fast.bytes = slurp(target);
    c.per_byte.status = to_sjis ? per_byte_to_sjis(translate, source.c_str(), target.c_str())
                                : per_byte_to_euc(translate, source.c_str(), target.c_str());
    c.per_byte.bytes = slurp(target);
    c.model = to_sjis ? model_to_sjis(translate, file) : model_to_euc(translate, file);
    return c;
}

}  // namespace fastpath
