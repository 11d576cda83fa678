// Every text of the command, as its sources hold it, converts into UTF-8 and EUC-JP as the C
// library's code page 932 tables convert it: a text that gains a character that the table of
// the texts' characters lacks fails here, and scripts/own-text-table makes the table again.

#include "console/own_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

int escape_value(const std::string& body, std::size_t& i) {
    char e = body[i + 1];
    if (e == 'x') {
        std::size_t j = i + 2;
        while (j < body.size() && std::isxdigit(static_cast<unsigned char>(body[j]))) ++j;
        int value = std::stoi(body.substr(i + 2, j - i - 2), nullptr, 16) & 0xFF;
        i = j;
        return value;
    }
    if (e >= '0' && e <= '7') {
        std::size_t j = i + 1;
        while (j < body.size() && j < i + 4 && body[j] >= '0' && body[j] <= '7') ++j;
        int value = std::stoi(body.substr(i + 1, j - i - 1), nullptr, 8) & 0xFF;
        i = j;
        return value;
    }
    i += 2;
    switch (e) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'v':
            return '\v';
        default:
            return e;  // \\, \", \', \?
    }
}

// The string literals of a C++ source, each run of adjacent literals joined as the compiler
// joins them; comments and character literals are passed over.
std::vector<std::string> literals_of(const std::string& source) {
    std::vector<std::string> texts;
    std::string current;
    bool in_run = false;
    auto end_run = [&] {
        if (in_run) texts.push_back(current);
        current.clear();
        in_run = false;
    };
    std::size_t i = 0;
    while (i < source.size()) {
        char c = source[i];
        char next = i + 1 < source.size() ? source[i + 1] : '\0';
        if (c == '/' && next == '/') {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && next == '*') {
            std::size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? source.size() : end + 2;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            std::string bytes;
            while (j < source.size() && source[j] != c && source[j] != '\n') {
                if (source[j] == '\\') {
                    bytes += static_cast<char>(escape_value(source, j));
                } else {
                    bytes += source[j++];
                }
            }
            i = j + 1;
            if (c == '\'') {
                end_run();
            } else {
                current += bytes;
                in_run = true;
            }
        } else {
            end_run();
            // A whole word at once, so that a digit separator is no character literal.
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
                while (i < source.size() && (std::isalnum(static_cast<unsigned char>(source[i])) ||
                                             source[i] == '_' || source[i] == '\'')) {
                    ++i;
                }
            } else {
                ++i;
            }
        }
    }
    end_run();
    return texts;
}

// Whether `text` is Shift_JIS of the texts' kind (ASCII, half-width katakana, JIS X 0208) and
// holds more than ASCII.
bool is_japanese_text(const std::string& text) {
    bool beyond_ascii = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) continue;
        beyond_ascii = true;
        if (b >= 0xA1 && b <= 0xDF) continue;
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) || i + 1 >= text.size()) {
            return false;
        }
        unsigned char t = static_cast<unsigned char>(text[++i]);
        if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
    }
    return beyond_ascii;
}

// The text converted by iconv, the oracle; "<none>" when it cannot be.
std::string by_iconv(const std::string& text, const char* to) {
    iconv_t converter = ::iconv_open(to, "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    std::string out(text.size() * 3 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* put = out.data();
    std::size_t out_left = out.size();
    std::size_t done = ::iconv(converter, &in, &in_left, &put, &out_left);
    ::iconv_close(converter);
    if (done == static_cast<std::size_t>(-1)) return "<none>";
    out.resize(out.size() - out_left);
    return out;
}

std::string by_own_converter(const std::string& text, OwnTextEncoding to) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    std::size_t taken = 0;
    for (std::size_t at = 0; at < text.size(); at += taken) {
        unsigned char one[MAX_OWN_CHARACTER_BYTES];
        int n = convert_own_character(in + at, text.size() - at, to, one, &taken);
        if (n < 0) return "<none>";
        out.append(reinterpret_cast<const char*>(one), static_cast<std::size_t>(n));
    }
    return out;
}

TEST(OwnTextSources, TheLiteralsAreFoundAsTheCompilerJoinsThem) {
    std::vector<std::string> found = literals_of(
        "// \"not this\"\n"
        "const char* a = \"\\x82\" /* \"nor this\" */ \"\\xa0 \\\"x\\\"\\n\";\n"
        "char c = '\"'; int n = 1'000; const char* b = \"\\101\\x41\";\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "\x82\xa0 \"x\"\n");
    EXPECT_EQ(found[1], "AA");
}

TEST(OwnTextSources, EveryTextConvertsAsCodePage932Does) {
    std::filesystem::path sources = std::filesystem::path(KOTOBANE_SOURCE_DIR) / "src";
    ASSERT_TRUE(std::filesystem::is_directory(sources)) << sources;
    int japanese = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cc" && extension != ".h")) continue;
        for (const std::string& text : literals_of(harness::read_file(entry.path().string()))) {
            if (!is_japanese_text(text)) continue;
            ++japanese;
            SCOPED_TRACE(entry.path().string() + ": " + by_iconv(text, "UTF-8"));
            EXPECT_EQ(harness::hex(by_own_converter(text, OWN_TEXT_UTF_8)),
                      harness::hex(by_iconv(text, "UTF-8")))
                << "a character of this text is not in src/console/own_text_table.h: run "
                   "scripts/own-text-table";
            EXPECT_EQ(harness::hex(by_own_converter(text, OWN_TEXT_EUC_JP)),
                      harness::hex(by_iconv(text, "EUC-JP")));
        }
    }
    // The messages, the usage text, the long options, the reasons and the prompt, at least.
    EXPECT_GE(japanese, 20);
}

}  // namespace
