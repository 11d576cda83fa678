#include "reference.h"

#include "codec/codec.h"
#include "stream/text_stream.h"

namespace reference {

namespace {

void put(std::string& written, int byte) {
    written += static_cast<char>(byte & 0xFF);
}

template <typename Model>
Outcome convert(const std::string& data) {
    Model model;
    Outcome outcome;
    for (char c : data) model.take(static_cast<std::uint8_t>(c), outcome.bytes);
    outcome.status = model.inside() ? STATUS_READ : STATUS_OK;
    return outcome;
}

template <typename Model>
int per_byte(const char* source_path, const char* source_mode, const char* target_path,
             const char* target_mode) {
    TextStream* source = open_stream(source_path, source_mode);
    if (source == nullptr) return STATUS_OPEN_SOURCE;
    TextStream* target = open_stream(target_path, target_mode);
    if (target == nullptr) {
        close_stream(source);
        return STATUS_OPEN_TARGET;
    }
    Model model;
    int status = STATUS_OK;
    for (;;) {
        int b = read_byte(source);
        if (b == READ_END) {
            if (model.inside()) status = STATUS_READ;
            break;
        }
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
        std::string written;
        model.take(static_cast<std::uint8_t>(b), written);
        for (char c : written) {
            if (write_byte(target, static_cast<unsigned char>(c)) != 0) {
                status = STATUS_WRITE;
                break;
            }
        }
        if (status != STATUS_OK) break;
    }
    close_stream(source);
    if (close_stream(target) != 0 && status == STATUS_OK) status = STATUS_WRITE;
    return status;
}

}  // namespace

void ToEuc::take(std::uint8_t byte, std::string& written) {
    int b = byte;
    if (lead_ >= 0) {
        // Lead byte L, second byte T (any value), modulo 256.
        int l = lead_;
        lead_ = -1;
        put(written, (l <= 0x9F ? 2 * l - 0x61 : 2 * l - 0xE1) + (b >= 0x9F ? 1 : 0));
        put(written, b <= 0x7F ? b + 0x61 : b <= 0x9E ? b + 0x60 : b + 2);
    } else if (b <= 0x7F) {
        put(written, b);
    } else if (b >= 0xA0 && b <= 0xDF) {
        put(written, 0x8E);
        put(written, b);
    } else if (b == 0x80 || b >= 0xFD) {
        // meaningless in Shift_JIS: dropped
    } else {
        lead_ = b;
    }
}

void ToSjis::take(std::uint8_t byte, std::string& written) {
    int b = byte;
    if (first_ < 0) {
        if (b <= 0x7F) {
            put(written, b);
        } else {
            first_ = b;
        }
        return;
    }
    int e = first_;
    first_ = -1;
    if (e == 0x8E) {
        put(written, b);  // the byte after SS2 alone, whatever it is
        return;
    }
    // First byte E (0x80..0xFF but 0x8E), second byte T (any value), modulo 256.
    int h = ((((e - 0xA1) & 0xFF) >> 1) + 0x81) & 0xFF;
    if (h > 0x9F) h += 0x40;
    int v = (e % 2 == 1 ? b + 0x9F : b - 3) & 0xFF;
    if (v >= 0x7F) v += 1;
    put(written, h);
    put(written, v);
}

std::string text_mode_read(const std::string& file) {
    std::string data = file.substr(0, file.find('\x1a'));
    std::string delivered;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
        delivered += data[i];
    }
    return delivered;
}

std::string text_mode_write(const std::string& written) {
    std::string file;
    for (char c : written) {
        if (c == '\n') file += '\r';
        file += c;
    }
    return file;
}

Outcome to_euc(int translate, const std::string& file) {
    return convert<ToEuc>(translate ? text_mode_read(file) : file);
}

Outcome to_sjis(int translate, const std::string& file) {
    Outcome outcome = convert<ToSjis>(file);
    if (translate) outcome.bytes = text_mode_write(outcome.bytes);
    return outcome;
}

int per_byte_to_euc(int translate, const char* source, const char* target) {
    return per_byte<ToEuc>(source, translate ? "rt" : "rb", target, "wb");
}

int per_byte_to_sjis(int translate, const char* source, const char* target) {
    return per_byte<ToSjis>(source, "rb", target, translate ? "wt" : "wb");
}

}  // namespace reference
