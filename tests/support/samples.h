// The small texts that the end-to-end tests, on Linux and under wine, give the command to
// convert, byte for byte, and what the command makes of them.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace samples {

inline const std::string EUC = "\xa4\xa2\xa4\xa4\n";         // あい in EUC-JP
inline const std::string SJIS = "\x82\xa0\x82\xa2\r\n";      // the same after /D: Shift_JIS, CR LF
inline const std::string SJIS_LF = "\x82\xa0\x82\xa2\n";     // あい in Shift_JIS with LF
inline const std::string EUC_CUT_AT_END = "\xa4\xa2\xa4";    // the last character has no partner
inline const std::string JIS_X_0212 = "ab\n\x8f\xb0\xa1\n";  // a JIS X 0212 character on line 2
inline const std::string CR_LF = "\xa4\xa2\r\n";             // EUC-JP with CR LF already

// About `bytes` of EUC-JP lines of kanji, different for every seed: the many files of a batch.
inline std::string euc_lines(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        text += "line ";
        for (int i = 0; i < 12; ++i) {
            text += static_cast<char>(0xB0 + random() % 0x40);
            text += static_cast<char>(0xA1 + random() % 0x5E);
        }
        text += '\n';
    }
    return text;
}

}  // namespace samples
