// kotobane's reading and writing of Shift_JIS, CP932 and EUC-JP against the C library's iconv
// (SHIFT_JIS, CP932, EUC-JP) and Python's codecs (shift_jis, cp932, euc_jp), asked at test
// time: every sequence of one and two bytes, every 0x8F and two bytes for EUC-JP, and every
// Unicode scalar value. They agree but for the differences listed below, each with its
// reason; every difference found must be listed, and every one listed must be found.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "codec/tables.h"
#include "codec/unicode_rules.h"
#include "iconv_oracle.h"

namespace {

// What a reading gives: the one character that the whole sequence reads as, or none.
using ReadAs = std::optional<char32_t>;
// What a writing gives: the bytes, or none.
using WrittenAs = std::optional<std::string>;

// Plain enumeration: 256 single bytes and 65,536 pairs make 65,792 sequences, and EUC-JP adds
// 65,536 more for 131,328. No sequence is empty, which the code that looks at code[0] relies on.
// Pairs that are really two characters, such as 0x41 0x42, are in the list too, and both sides
// must then come out as "none".
std::vector<std::string> sequences_of(Encoding e) {
    std::vector<std::string> all;
    for (int a = 0; a < 256; ++a) all.push_back(std::string(1, static_cast<char>(a)));
    for (int a = 0; a < 256; ++a) {
        // The braces build a string from a list of characters, so a zero byte is kept as an
        // ordinary byte and the length stays two.
        for (int b = 0; b < 256; ++b) all.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    if (e == ENCODING_EUC_JP) {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                all.push_back({'\x8F', static_cast<char>(a), static_cast<char>(b)});
            }
        }
    }
    return all;
}

// The surrogates U+D800..U+DFFF are left out because they are not scalar values and UTF-32 cannot
// carry them. That leaves 0x110000 - 0x800 = 1,112,064 characters.
std::vector<char32_t> scalar_values() {
    std::vector<char32_t> all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
    }
    return all;
}

// The reading counts when it is done and has taken the whole sequence. For 0x41 0x42 the reader
// stops after the first byte with length 1 of 2, so the result is none, which matches how the
// oracle's two characters are treated in the test.
ReadAs our_reading(Encoding e, const std::string& code) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(code.data());
    // The last arm takes whatever is neither Shift_JIS nor CP932, so a new encoding needs an arm
    // of its own here and in our_writing, or it would be handled as EUC-JP.
    unicode::Reading r = e == ENCODING_SHIFT_JIS ? unicode::read_sjis(in, code.size())
                         : e == ENCODING_CP932   ? unicode::read_cp932(in, code.size())
                                                 : unicode::read_euc(in, code.size());
    if (r.result != unicode::READ_DONE || r.length != code.size()) return std::nullopt;
    return r.character;
}

// Zero bytes from the writer means that the character has no form. The string is built from a
// pointer and a length, so a written 0x00 is a string of one byte and not an empty one.
WrittenAs our_writing(Encoding e, char32_t c) {
    std::uint8_t out[unicode::MAX_BYTES];
    std::size_t n = e == ENCODING_SHIFT_JIS ? unicode::write_sjis(c, out)
                    : e == ENCODING_CP932   ? unicode::write_cp932(c, out)
                                            : unicode::write_euc(c, out);
    if (n == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out), n);
}

using oracle::Iconv;

// Big-endian and without a byte order mark, to match the "UTF-32BE" that the tests give to Iconv:
// U+2014 becomes 00 00 20 14.
std::string utf32(char32_t c) {
    return {static_cast<char>(c >> 24), static_cast<char>((c >> 16) & 0xFF),
            static_cast<char>((c >> 8) & 0xFF), static_cast<char>(c & 0xFF)};
}

// ---- Python's codecs: one run of tests/support/codec_oracle.py for every test ----

struct PythonFacts {
    // A code that Python does not read has no entry, so a failed lookup is the oracle's "none".
    // The same holds for characters in writes.
    std::map<std::string, std::map<std::string, char32_t>> reads;  // codec -> bytes -> char
    // codec -> bytes -> the two characters of a code that stands for two
    std::map<std::string, std::map<std::string, std::u32string>> paired_reads;
    std::map<std::string, std::map<char32_t, std::string>> writes;  // codec -> char -> bytes
    // Stays false unless the script ran and exited with status 0. The tests assert it before they
    // look into the maps, which may be empty or cut short otherwise.
    bool ok = false;
};

// Two digits make one byte, so "815C" gives 0x81 0x5C. An odd last digit is passed over, and
// std::stoi throws on a pair that does not begin with a hex digit.
std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The static local runs the script on the first call and keeps the result for the whole process, a
// failed run included. References and pointers into it therefore stay valid across tests.
const PythonFacts& python_facts() {
    static const PythonFacts facts = [] {
        PythonFacts f;
        // KOTOBANE_SOURCE_DIR must be a string literal, because the compiler joins it with the
        // path that follows it.
        std::string command = std::string(KOTOBANE_PYTHON) + " " + KOTOBANE_SOURCE_DIR +
                              "/tests/support/codec_oracle.py";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return f;
        std::string text;
        char chunk[1 << 16];
        // The output is read to its end before pclose waits for the script; closing earlier could
        // break the pipe under a script that is still writing and turn its exit status into a
        // failure.
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
            text.append(chunk, got);
        }
        f.ok = ::pclose(pipe) == 0;
        std::istringstream lines(text);
        std::string kind, codec, a, b;
        // Four fields separated by white space: the kind, the codec, then what goes in and what
        // comes out, in hex. No field may be empty, or the later ones would shift by one.
        while (lines >> kind >> codec >> a >> b) {
            // A plus sign in the last field marks a code that stands for two characters: in
            // "304B+309A" it is at index 4, which splits the field into U+304B and U+309A. Such
            // codes go to paired_reads and not to reads, so a code is looked up in both by the JIS
            // X 0213 test.
            if (kind == "read" && b.find('+') != std::string::npos) {
                std::size_t plus = b.find('+');
                f.paired_reads[codec][unhex(a)] = {
                    static_cast<char32_t>(std::stoul(b.substr(0, plus), nullptr, 16)),
                    static_cast<char32_t>(std::stoul(b.substr(plus + 1), nullptr, 16))};
            } else if (kind == "read") {
                f.reads[codec][unhex(a)] = static_cast<char32_t>(std::stoul(b, nullptr, 16));
            } else {
                // A kind other than "read" is taken as a writing, where the fields change roles:
                // the first is the character and the second its bytes.
                f.writes[codec][static_cast<char32_t>(std::stoul(a, nullptr, 16))] = unhex(b);
            }
        }
        return f;
    }();
    return facts;
}

// ---- The oracles ----

struct Oracle {
    // The entries of LISTED refer to an oracle by this text, so the spelling must be the same in
    // both tables.
    const char* name;
    Encoding encoding;
    // One of the two names is set in each row. The test chooses iconv when this one is not null
    // and otherwise uses python_codec as a key, so a row with neither would not work.
    const char* iconv_name;    // or nullptr
    const char* python_codec;  // or nullptr
};

const Oracle ORACLES[] = {
    {"iconv SHIFT_JIS", ENCODING_SHIFT_JIS, "SHIFT_JIS", nullptr},
    {"iconv CP932", ENCODING_CP932, "CP932", nullptr},
    {"iconv EUC-JP", ENCODING_EUC_JP, "EUC-JP", nullptr},
    {"python shift_jis", ENCODING_SHIFT_JIS, nullptr, "shift_jis"},
    {"python cp932", ENCODING_CP932, nullptr, "cp932"},
    {"python euc_jp", ENCODING_EUC_JP, nullptr, "euc_jp"},
};

// The loop variable is unsigned so that bytes from 0x80 up print as two digits; a negative char
// would be widened to an int and print as eight, too many for part.
std::string hex(const std::string& bytes) {
    std::string text;
    char part[4];
    for (unsigned char b : bytes) {
        std::snprintf(part, sizeof part, "%02X", b);
        text += part;
    }
    return text;
}

std::string show(const ReadAs& r) {
    if (!r) return "none";
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(*r));
    return text;
}

// An empty string and an empty optional are different answers: "nothing" means that the converter
// took the character and gave no bytes, "none" that it refused it. The entry for the tag
// characters depends on this distinction.
std::string show(const WrittenAs& w) {
    return w ? (w->empty() ? "nothing" : hex(*w)) : "none";
}

// One difference between kotobane and an oracle: a reading of `code` or a writing of
// `character`.
struct Found {
    // Chooses which fields count: code and the two characters for a reading, character and the two
    // codes for a writing. The others keep their empty values.
    bool reading;
    std::string code;
    char32_t character = 0;
    ReadAs our_character, their_character;
    WrittenAs our_code, their_code;

    std::string text() const {
        return reading ? "read " + hex(code) + ": ours " + show(our_character) + ", theirs " +
                             show(their_character)
                       : "write " + show(ReadAs(character)) + ": ours " + show(our_code) +
                             ", theirs " + show(their_code);
    }
};

bool is_one_of(char32_t c, std::initializer_list<char32_t> set) {
    for (char32_t k : set) {
        if (c == k) return true;
    }
    return false;
}

// The Microsoft forms of the six cells and EM DASH, the other form of the seventh, and their
// JIS cells' Shift_JIS and EUC-JP codes.
bool is_six_cell_microsoft_form(const Found& f, Encoding e) {
    // Both tables have the same seven characters, with each cell in the form of its encoding:
    // U+FF5E is 0x8160 in one and 0xA1C1 in the other.
    static const std::map<char32_t, std::string> sjis = {
        {0xFF5E, "\x81\x60"}, {0x2225, "\x81\x61"}, {0xFF0D, "\x81\x7C"}, {0xFFE0, "\x81\x91"},
        {0xFFE1, "\x81\x92"}, {0xFFE2, "\x81\xCA"}, {0x2014, "\x81\x5C"}};
    static const std::map<char32_t, std::string> euc = {
        {0xFF5E, "\xA1\xC1"}, {0x2225, "\xA1\xC2"}, {0xFF0D, "\xA1\xDD"}, {0xFFE0, "\xA1\xF1"},
        {0xFFE1, "\xA1\xF2"}, {0xFFE2, "\xA2\xCC"}, {0x2014, "\xA1\xBD"}};
    const auto& cells = e == ENCODING_EUC_JP ? euc : sjis;
    auto at = cells.find(f.character);
    // What the oracle gave is not looked at, since it can be no form at all or a different code,
    // as with U+FF5E in iconv's EUC-JP. The caller has already made sure that the two sides
    // differ.
    return !f.reading && at != cells.end() && f.our_code == at->second;
}

// The differences from each oracle, with the reason for each.
struct Listed {
    // One name, or several joined by exactly "; ", which is the separator that lists() searches
    // with.
    const char* oracle;  // its name in ORACLES
    const char* reason;
    // Should match no more than its reason covers: a difference that two entries of one oracle
    // match is reported just like one that none matches. The lambdas capture nothing, so they
    // convert to this plain function pointer.
    bool (*applies)(const Found&);
};

const Listed LISTED[] = {
    {"iconv SHIFT_JIS",
     "0x5C and 0x7E are ASCII in every encoding here: a backslash and a tilde, not the yen sign "
     "and the overline of JIS X 0201 that iconv's SHIFT_JIS reads",
     [](const Found& f) {
         // For 0x5C this wants U+005C on our side and U+00A5 on the oracle's, and for 0x7E it
         // wants U+007E and U+203E.
         return f.reading && (f.code == "\x5C" || f.code == "\x7E") &&
                f.our_character == static_cast<char32_t>(f.code[0]) &&
                f.their_character == (f.code == "\x5C" ? 0xA5 : 0x203E);
     }},
    {"iconv SHIFT_JIS; iconv CP932; iconv EUC-JP; python shift_jis; python euc_jp",
     "the yen sign and the overline have no form: 0x5C and 0x7E read back as a backslash and a "
     "tilde, so writing them there would change the text",
     [](const Found& f) {
         return !f.reading && is_one_of(f.character, {0xA5, 0x203E}) && !f.our_code &&
                f.their_code == (f.character == 0xA5 ? "\x5C" : "\x7E");
     }},
    {"iconv SHIFT_JIS; iconv EUC-JP; python shift_jis; python euc_jp",
     "the six cells: the Microsoft forms (U+FF5E, U+2225, U+FF0D, U+FFE0, U+FFE1, U+FFE2) give "
     "the JIS cell that code page 932 reads them from, so that text from Windows reaches "
     "Shift_JIS and EUC-JP as the arithmetic puts it (iconv's EUC-JP writes U+FF5E as "
     "the JIS X 0212 tilde 0x8FA2B7); and the seventh: U+2014 EM DASH, which JIS X 0213 reads "
     "from the cell 0x815C (0xA1BD), gives it as U+2015 does",
     [](const Found& f) {
         // The predicate is not told which oracle is being compared, so it tries both tables. They
         // cannot be confused, because no character has the same code in the two.
         return is_six_cell_microsoft_form(f, ENCODING_SHIFT_JIS) ||
                is_six_cell_microsoft_form(f, ENCODING_EUC_JP);
     }},
    {"iconv SHIFT_JIS; iconv CP932; iconv EUC-JP",
     "the tag characters U+E0000..U+E007F have no form: iconv writes them as nothing, and no "
     "character is dropped here",
     [](const Found& f) {
         // The comparison with "" holds for a writing that gave no bytes, and not for an empty
         // optional, which would mean that iconv refused the character.
         return !f.reading && f.character >= 0xE0000 && f.character <= 0xE007F && !f.our_code &&
                f.their_code == "";
     }},
    {"iconv EUC-JP",
     "single bytes 0x80..0x8D and 0x90..0x9F begin no EUC-JP character (as in Python's euc_jp "
     "and the arithmetic pair's check): iconv reads and writes them as the C1 controls",
     [](const Found& f) {
         // For a reading the candidate is the first byte taken as a character, for a writing the
         // character itself. 0x8E and 0x8F are left out because they introduce longer EUC-JP
         // codes.
         char32_t c = f.reading ? static_cast<unsigned char>(f.code[0]) : f.character;
         bool c1 = c >= 0x80 && c <= 0x9F && c != 0x8E && c != 0x8F;
         // The size check keeps out longer sequences that merely begin with such a byte. For 0x85
         // the oracle must read U+0085, and for U+0085 it must write the one byte 0x85.
         return c1 &&
                (f.reading ? f.code.size() == 1 && !f.our_character && f.their_character == c
                           : !f.our_code && f.their_code == std::string(1, static_cast<char>(c)));
     }},
    {"python cp932",
     "code page 932 as the C library reads it: the single bytes 0x80, 0xA0, 0xFD, 0xFE and 0xFF "
     "begin no character (Python reads them as U+0080 and U+F8F0..U+F8F3, and writes those so)",
     [](const Found& f) {
         // One table serves both directions: 0xFD read by Python as U+F8F1, and U+F8F1 written by
         // Python as 0xFD, with no reading and no form on our side.
         static const std::map<char32_t, std::string> python = {{0x80, "\x80"},
                                                                {0xF8F0, "\xA0"},
                                                                {0xF8F1, "\xFD"},
                                                                {0xF8F2, "\xFE"},
                                                                {0xF8F3, "\xFF"}};
         for (const auto& [c, code] : python) {
             if (f.reading ? f.code == code && !f.our_character && f.their_character == c
                           : f.character == c && !f.our_code && f.their_code == code) {
                 return true;
             }
         }
         return false;
     }},
    {"python cp932",
     "U+2014 EM DASH is written as 0x815C, the horizontal bar, as the C library's CP932 writes "
     "it; Python's cp932 has no form for it",
     [](const Found& f) {
         return !f.reading && f.character == 0x2014 && f.our_code == "\x81\x5C" && !f.their_code;
     }},
    {"python cp932",
     "a character of the IBM extensions that code page 932 also has among the NEC-selected IBM "
     "extensions (lead bytes 0xED, 0xEE) is written with its IBM code (0xFA..0xFC), as Windows "
     "and the C library write it; Python writes the NEC-selected code",
     [](const Found& f) {
         // Both codes are dereferenced below, so a difference where one side has no form has to
         // leave here.
         if (f.reading || !f.our_code || !f.their_code) return false;
         auto lead = [](const std::string& code) { return static_cast<unsigned char>(code[0]); };
         // The lead byte is compared as unsigned, since 0xFA in a signed char would be negative.
         // The last condition reads Python's code back with our own reader, so only a true
         // duplicate is accepted: U+7E8A is 0xFA5C here and 0xED40 in Python, and 0xED40 must read
         // as U+7E8A.
         return f.our_code->size() == 2 && f.their_code->size() == 2 && lead(*f.our_code) >= 0xFA &&
                lead(*f.our_code) <= 0xFC &&
                (lead(*f.their_code) == 0xED || lead(*f.their_code) == 0xEE) &&
                our_reading(ENCODING_CP932, *f.their_code) == f.character;
     }},
    {"python euc_jp",
     "EUC-JP as the C library reads it: JIS X 0212's 0x2237 (0x8FA2B7) is U+FF5E FULLWIDTH "
     "TILDE, where Python reads U+007E",
     [](const Found& f) {
         return f.reading && f.code == "\x8F\xA2\xB7" && f.our_character == 0xFF5E &&
                f.their_character == 0x7E;
     }},
};

// Both texts are wrapped in separators so that whole names are compared: "; iconv SHIFT_JIS;" is
// found in "; iconv SHIFT_JIS; iconv CP932;" but would not be found in a list that has just "iconv
// SHIFT_JISX0213".
bool lists(const Listed& listed, const char* oracle) {
    std::string names = std::string("; ") + listed.oracle + ";";
    return names.find(std::string("; ") + oracle + ";") != std::string::npos;
}

// Each oracle gets two passes, one over the byte sequences and one over the characters, and both
// send their results through compare. The check for entries that were not needed has to come after
// both passes, because many entries apply to writings alone.
TEST(OracleCodec, ReadingAndWritingAsTheOraclesSay) {
    for (const Oracle& oracle : ORACLES) {
        SCOPED_TRACE(oracle.name);
        // Counted afresh for each oracle, so an entry that names five oracles must be needed by
        // all five.
        std::vector<int> used(std::size(LISTED), 0);
        int unlisted = 0;
        auto compare = [&](const Found& f) {
            // Two empty optionals are equal, so a sequence or character that both sides refuse
            // counts as agreement.
            if (f.reading ? f.our_character == f.their_character : f.our_code == f.their_code)
                return;
            int matches = 0;
            for (std::size_t k = 0; k < std::size(LISTED); ++k) {
                if (lists(LISTED[k], oracle.name) && LISTED[k].applies(f)) {
                    ++used[k];
                    ++matches;
                }
            }
            // The counter goes up for each difference without exactly one matching entry, while
            // the messages stop after 20. The total is still checked at the end.
            if (matches != 1 && ++unlisted <= 20) {
                ADD_FAILURE() << f.text() << (matches == 0 ? ": not listed" : ": listed twice");
            }
        };
        // An engaged reader and writer mean an iconv oracle; otherwise the two pointers lead into
        // the Python facts. The loops below choose their source by testing reader and writer.
        std::optional<Iconv> reader, writer;
        const std::map<std::string, char32_t>* reads = nullptr;
        const std::map<char32_t, std::string>* writes = nullptr;
        if (oracle.iconv_name != nullptr) {
            // The target encoding comes first and the source second, as in iconv_open.
            reader.emplace("UTF-32BE", oracle.iconv_name);
            writer.emplace(oracle.iconv_name, "UTF-32BE");
            // A failed assertion leaves the whole test function, so the oracles after this one are
            // not compared either.
            ASSERT_TRUE(reader->ok() && writer->ok());
        } else {
            const PythonFacts& facts = python_facts();
            ASSERT_TRUE(facts.ok) << "python3 and tests/support/codec_oracle.py";
            // at() throws when the script printed nothing for this codec, so a missing codec fails
            // the test instead of passing as one that reads nothing.
            reads = &facts.reads.at(oracle.python_codec);
            writes = &facts.writes.at(oracle.python_codec);
        }
        for (const std::string& code : sequences_of(oracle.encoding)) {
            // The values follow the order of Found's fields, so a field added or moved there must
            // be followed here and in the writing loop.
            Found f{true, code, 0, {}, {}, {}, {}};
            f.our_character = our_reading(oracle.encoding, code);
            if (reader) {
                std::optional<std::string> out = (*reader)(code);
                // Four bytes are exactly one character. For 0x41 0x42 iconv gives eight, which
                // leaves "none", the same answer that our_reading gives.
                if (out && out->size() == 4) {
                    const auto* b = reinterpret_cast<const unsigned char*>(out->data());
                    f.their_character =
                        static_cast<char32_t>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
                }
            } else if (auto at = reads->find(code); at != reads->end()) {
                f.their_character = at->second;
            }
            compare(f);
        }
        for (char32_t c : scalar_values()) {
            Found f{false, {}, c, {}, {}, {}, {}};
            f.our_code = our_writing(oracle.encoding, c);
            if (writer) {
                // Kept as it comes, an empty string included.
                f.their_code = (*writer)(utf32(c));
            } else if (auto at = writes->find(c); at != writes->end()) {
                f.their_code = at->second;
            }
            compare(f);
        }
        EXPECT_EQ(unlisted, 0) << "differences not listed";
        for (std::size_t k = 0; k < std::size(LISTED); ++k) {
            if (lists(LISTED[k], oracle.name)) {
                // Guards the list against entries that have gone stale: one that matched no
                // difference for an oracle it names fails here.
                EXPECT_GT(used[k], 0) << "listed but not found: " << LISTED[k].reason;
            }
        }
    }
}

// ---- JIS X 0213 and eucJP-ms ----
// The same against iconv (EUC-JISX0213, SHIFT_JISX0213, EUC-JP-MS) and Python's codecs
// (euc_jis_2004, shift_jis_2004; Python has no eucJP-ms): every sequence of one and two bytes,
// every 0x8F and two bytes for the EUC forms, every Unicode scalar value, and each pair of
// characters that a cell of JIS X 0213 stands for. A reading is one character or the two of a
// cell; a writing is of the character alone, the writer's end included.

using Characters = std::optional<std::u32string>;

// The state is new for each call, so nothing is carried over from the sequence before. As in
// our_reading, the code must be taken to its last byte.
Characters our_characters(Encoding e, const std::string& code) {
    unicode::CodecState state;
    const auto* in = reinterpret_cast<const std::uint8_t*>(code.data());
    unicode::Reading r = unicode::read_any(e, in, code.size(), state);
    if (r.result != unicode::READ_DONE || r.length != code.size()) return std::nullopt;
    // A reading can be done and still have no character to give; that counts as none.
    if (r.character == unicode::NO_CHARACTER) return std::nullopt;
    std::u32string text(1, r.character);
    // Zero in second means that the code stands for one character; otherwise the result is a text
    // of two.
    if (r.second != 0) text += r.second;
    return text;
}

// One state runs through all the characters, so the writer can treat a pair as a unit. Unlike in
// our_writing, a count of 0 is no failure: bytes may come with a later call, and a negative count
// is the refusal.
WrittenAs our_code(Encoding e, const std::u32string& text) {
    unicode::CodecState state;
    std::uint8_t out[unicode::MAX_WRITTEN];
    std::string code;
    for (char32_t c : text) {
        int n = unicode::write_any(e, c, out, state);
        if (n < 0) return std::nullopt;
        code.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
    }
    // The end has to be written last and with the same state, or bytes that the writer still owes
    // for the last character would be missing from the result.
    int n = unicode::write_any(e, unicode::END_OF_TEXT, out, state);
    if (n < 0) return std::nullopt;
    code.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
    return code;
}

std::string show_text(const Characters& text) {
    if (!text) return "none";
    std::string shown;
    for (char32_t c : *text) shown += (shown.empty() ? "" : " ") + show(ReadAs(c));
    return shown;
}

struct Compared {
    bool reading;
    std::string code;
    // What is written: one character, or the two of a pair. Empty for a reading.
    std::u32string text;
    Characters ours_read, theirs_read;
    WrittenAs ours_written, theirs_written;
    std::string shown() const {
        return reading ? "read " + hex(code) + ": ours " + show_text(ours_read) + ", theirs " +
                             show_text(theirs_read)
                       : "write " + show_text(text) + ": ours " + show(ours_written) + ", theirs " +
                             show(theirs_written);
    }
};

struct NewOracle {
    const char* name;
    Encoding encoding;
    const char* iconv_name;
    const char* python_codec;
};

const NewOracle NEW_ORACLES[] = {
    {"iconv EUC-JISX0213", ENCODING_EUC_JIS_2004, "EUC-JISX0213", nullptr},
    {"iconv SHIFT_JISX0213", ENCODING_SHIFT_JIS_2004, "SHIFT_JISX0213", nullptr},
    {"iconv EUC-JP-MS", ENCODING_EUC_JP_MS, "EUC-JP-MS", nullptr},
    {"python euc_jis_2004", ENCODING_EUC_JIS_2004, nullptr, "euc_jis_2004"},
    {"python shift_jis_2004", ENCODING_SHIFT_JIS_2004, nullptr, "shift_jis_2004"},
};

struct NewListed {
    const char* oracle;
    const char* reason;
    bool (*applies)(const Compared&);
};

// The size check comes before text[0] because a reading has an empty text, and it keeps out pairs
// that begin with one of these characters.
bool writes_one(const Compared& f, std::initializer_list<char32_t> set) {
    return !f.reading && f.text.size() == 1 && is_one_of(f.text[0], set);
}

// The rule is the same as for LISTED: exactly one entry per difference, and every entry needed by
// each oracle that it names. The order of the entries does not matter, since all are tried.
const NewListed NEW_LISTED[] = {
    {"iconv EUC-JISX0213; iconv SHIFT_JISX0213; iconv EUC-JP-MS",
     "the tag characters U+E0000..U+E007F have no form: iconv writes them as nothing, and no "
     "character is dropped here",
     [](const Compared& f) {
         return !f.reading && f.text.size() == 1 && f.text[0] >= 0xE0000 && f.text[0] <= 0xE007F &&
                !f.ours_written && f.theirs_written == "";
     }},
    {"iconv EUC-JISX0213; iconv SHIFT_JISX0213; python euc_jis_2004; python shift_jis_2004",
     "the two-form cells: U+2015 (the seventh cell's JIS X 0208 form) and the Microsoft forms "
     "U+FFE0, U+FFE1 and U+FFE2, which JIS X 0213 has no cell of their own for, give the cell "
     "that the other encodings read them from",
     [](const Compared& f) {
         return writes_one(f, {0x2015, 0xFFE0, 0xFFE1, 0xFFE2}) && f.ours_written &&
                !f.theirs_written;
     }},
    {"iconv EUC-JP-MS",
     "single bytes 0x80..0x8D and 0x90..0x9F begin no eucJP-ms character, as in EUC-JP: iconv "
     "reads and writes them as the C1 controls",
     [](const Compared& f) {
         // A written text has at least one character, so text[0] exists. It may be the first of a
         // pair, which the size checks below turn away.
         char32_t c = f.reading ? static_cast<unsigned char>(f.code[0]) : f.text[0];
         bool c1 = c >= 0x80 && c <= 0x9F && c != 0x8E && c != 0x8F;
         return c1 && (f.reading ? f.code.size() == 1 && !f.ours_read &&
                                       f.theirs_read == std::u32string(1, c)
                                 : f.text.size() == 1 && !f.ours_written &&
                                       f.theirs_written == std::string(1, static_cast<char>(c)));
     }},
    {"iconv EUC-JP-MS; python shift_jis_2004",
     "the yen sign and the overline have no form: 0x5C and 0x7E read back as a backslash and a "
     "tilde, so writing them there would change the text",
     [](const Compared& f) {
         // The last entry makes the same test for iconv's SHIFT_JISX0213. The two must not name a
         // common oracle, or these differences would count as listed twice.
         return writes_one(f, {0xA5, 0x203E}) && !f.ours_written &&
                f.theirs_written == (f.text[0] == 0xA5 ? "\x5C" : "\x7E");
     }},
    {"iconv EUC-JP-MS",
     "U+00A6 BROKEN BAR has no form: iconv writes it as 0x8FA2C3, which reads back as U+FFE4 "
     "FULLWIDTH BROKEN BAR, so writing it there would change the text",
     [](const Compared& f) {
         return writes_one(f, {0xA6}) && !f.ours_written && f.theirs_written == "\x8F\xA2\xC3";
     }},
    {"python euc_jis_2004",
     "JIS X 0212 is no part of EUC-JIS-2004: Python reads its codes after 0x8F where plane 2 of "
     "JIS X 0213 has none, and writes the characters that JIS X 0213 lacks so; the C library's "
     "EUC-JISX0213 reads and writes none of them",
     [](const Compared& f) {
         // Our EUC-JP reader serves as the witness that a three-byte code belongs to JIS X 0212: a
         // code that Python alone reads is accepted only if that reader knows it. The writing
         // branch asks the same of the code that Python gave.
         if (f.reading) {
             return f.code.size() == 3 && !f.ours_read && f.theirs_read &&
                    our_reading(ENCODING_EUC_JP, f.code);
         }
         return !f.ours_written && f.theirs_written && f.theirs_written->size() == 3 &&
                (*f.theirs_written)[0] == '\x8F' && our_reading(ENCODING_EUC_JP, *f.theirs_written);
     }},
    {"python euc_jis_2004; python shift_jis_2004",
     "the C library's mapping of JIS X 0213: 1-1-29 is U+2014 EM DASH (Python: U+2015, which is "
     "written to it as the seventh cell's other form) and 1-2-54, 1-2-55 are U+FF5F and U+FF60 "
     "(Python: U+2985 and U+2986)",
     [](const Compared& f) {
         // From the code to our character and Python's. The first three codes are EUC and the rest
         // Shift_JIS for the same cells: 0xA1BD is row 0xA1 - 0xA0 = 1 and cell 0xBD - 0xA0 = 29,
         // which is 0x815C in Shift_JIS.
         static const std::map<std::string, std::pair<char32_t, char32_t>> cells = {
             {"\xA1\xBD", {0x2014, 0x2015}}, {"\xA2\xD6", {0xFF5F, 0x2985}},
             {"\xA2\xD7", {0xFF60, 0x2986}}, {"\x81\x5C", {0x2014, 0x2015}},
             {"\x81\xD4", {0xFF5F, 0x2985}}, {"\x81\xD5", {0xFF60, 0x2986}}};
         if (f.reading) {
             auto at = cells.find(f.code);
             return at != cells.end() && f.ours_read == std::u32string(1, at->second.first) &&
                    f.theirs_read == std::u32string(1, at->second.second);
         }
         // A writing can differ from either side: U+FF5F has a form here and none in Python, while
         // U+2985 has one in Python and none here.
         for (const auto& [code, forms] : cells) {
             if (f.text == std::u32string(1, forms.first) && f.ours_written == code &&
                 !f.theirs_written) {
                 return true;
             }
             // U+2015 is left out because it is written here as well, as the other form of its
             // cell.
             if (forms.second != 0x2015 && f.text == std::u32string(1, forms.second) &&
                 !f.ours_written && f.theirs_written == code) {
                 return true;
             }
         }
         return false;
     }},
    {"python shift_jis_2004",
     "0x5C and 0x7E are ASCII, and 1-1-32 and 1-1-17 (0x815F, 0x81B0) the fullwidth reverse "
     "solidus and tilde, as the C library maps them: Python reads the single bytes as the yen "
     "sign and the overline and those cells as the backslash and the tilde",
     [](const Compared& f) {
         // From the code to our character and Python's, as in the entry above.
         static const std::map<std::string, std::pair<char32_t, char32_t>> codes = {
             {"\x5C", {0x5C, 0xA5}},
             {"\x7E", {0x7E, 0x203E}},
             {"\x81\x5F", {0xFF3C, 0x5C}},
             {"\x81\xB0", {0xFF5E, 0x7E}}};
         if (f.reading) {
             auto at = codes.find(f.code);
             return at != codes.end() && f.ours_read == std::u32string(1, at->second.first) &&
                    f.theirs_read == std::u32string(1, at->second.second);
         }
         // Characters that Python has no code for, since it reads their cells as the backslash and
         // the tilde.
         if (writes_one(f, {0xFF3C, 0xFF5E})) {
             return !f.theirs_written &&
                    f.ours_written == (f.text[0] == 0xFF3C ? "\x81\x5F" : "\x81\xB0");
         }
         // Both sides write these two, but to different places: U+005C is the byte 0x5C here and
         // the cell 0x815F in Python.
         if (writes_one(f, {0x5C, 0x7E})) {
             return f.ours_written == std::string(1, static_cast<char>(f.text[0])) &&
                    f.theirs_written == (f.text[0] == 0x5C ? "\x81\x5F" : "\x81\xB0");
         }
         return false;
     }},
    {"iconv SHIFT_JISX0213",
     "0x5C and 0x7E are ASCII in every encoding here: a backslash and a tilde, not the yen sign "
     "and the overline of JIS X 0201 that iconv's SHIFT_JISX0213 reads (and writes them from)",
     [](const Compared& f) {
         // A reading and a writing are told apart first, because code is empty for a writing and
         // text is empty for a reading.
         if (f.reading) {
             return (f.code == "\x5C" || f.code == "\x7E") &&
                    f.theirs_read == std::u32string(1, f.code == "\x5C" ? 0xA5 : 0x203E);
         }
         return writes_one(f, {0xA5, 0x203E}) && !f.ours_written &&
                f.theirs_written == (f.text[0] == 0xA5 ? "\x5C" : "\x7E");
     }},
};

// Accepts four or eight bytes, which is one character or two. No output, a broken length or three
// characters and more become none, so that a reading of nothing equals a refusal.
Characters utf32_text(const std::optional<std::string>& bytes) {
    if (!bytes || bytes->empty() || bytes->size() % 4 != 0 || bytes->size() > 8)
        return std::nullopt;
    std::u32string text;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
    for (std::size_t k = 0; k < bytes->size(); k += 4) {
        text += static_cast<char32_t>(b[k] << 24 | b[k + 1] << 16 | b[k + 2] << 8 | b[k + 3]);
    }
    return text;
}

TEST(OracleCodec, JisX0213AndEucJpMsAsTheOraclesSay) {
    // Taken from kotobane's own table and used for the writings; the readings find the pairs by
    // going through all codes.
    std::vector<std::u32string> pairs;
    for (int k = 0; k < tables::JIS_X_0213_PAIR_COUNT; ++k) {
        pairs.push_back({tables::JIS_X_0213_PAIRS[k].first, tables::JIS_X_0213_PAIRS[k].second});
    }
    for (const NewOracle& oracle : NEW_ORACLES) {
        SCOPED_TRACE(oracle.name);
        std::vector<int> used(std::size(NEW_LISTED), 0);
        int unlisted = 0;
        auto compare = [&](const Compared& f) {
            if (f.reading ? f.ours_read == f.theirs_read : f.ours_written == f.theirs_written)
                return;
            int matches = 0;
            for (std::size_t k = 0; k < std::size(NEW_LISTED); ++k) {
                // The same search for a whole name between separators as in lists().
                std::string names = std::string("; ") + NEW_LISTED[k].oracle + ";";
                if (names.find(std::string("; ") + oracle.name + ";") != std::string::npos &&
                    NEW_LISTED[k].applies(f)) {
                    ++used[k];
                    ++matches;
                }
            }
            // As in the first test, the count goes on after the messages stop, here at 400.
            if (matches != 1 && ++unlisted <= 400) {
                ADD_FAILURE() << f.shown() << (matches == 0 ? ": not listed" : ": listed twice");
            }
        };
        std::optional<Iconv> reader, writer;
        const PythonFacts* facts = nullptr;
        if (oracle.iconv_name != nullptr) {
            reader.emplace("UTF-32BE", oracle.iconv_name);
            writer.emplace(oracle.iconv_name, "UTF-32BE");
            ASSERT_TRUE(reader->ok() && writer->ok());
        } else {
            facts = &python_facts();
            ASSERT_TRUE(facts->ok) << "python3 and tests/support/codec_oracle.py";
        }
        // Shift_JIS stands for "one and two bytes" here. For the EUC forms the three-byte
        // sequences alone are added from the EUC-JP list, because its shorter ones are the same as
        // those already present.
        std::vector<std::string> codes = sequences_of(ENCODING_SHIFT_JIS);
        if (oracle.encoding != ENCODING_SHIFT_JIS_2004) {
            for (const std::string& more : sequences_of(ENCODING_EUC_JP)) {
                if (more.size() == 3) codes.push_back(more);
            }
        }
        for (const std::string& code : codes) {
            Compared f{true, code, {}, our_characters(oracle.encoding, code), {}, {}, {}};
            if (reader) {
                f.theirs_read = utf32_text((*reader)(code));
                // Two characters from one code only: not a first byte that reads alone.
                if (f.theirs_read && f.theirs_read->size() == 2 &&
                    ((*reader)(code.substr(0, 1)) || static_cast<unsigned char>(code[0]) < 0x80)) {
                    // In Shift_JIS 0xB1 0xB2 gives U+FF71 U+FF72, but 0xB1 already reads alone, so
                    // these are two codes and not one. The lead byte of a real pair cell reads as
                    // nothing by itself, and its two characters are kept.
                    f.theirs_read.reset();
                }
            } else {
                const auto& reads = facts->reads.at(oracle.python_codec);
                const auto& paired = facts->paired_reads.at(oracle.python_codec);
                // A code is in one of the two maps or in neither, since the parser puts those with
                // a plus sign into paired_reads alone.
                if (auto at = reads.find(code); at != reads.end()) {
                    f.theirs_read = std::u32string(1, at->second);
                } else if (auto two = paired.find(code); two != paired.end()) {
                    f.theirs_read = two->second;
                }
            }
            compare(f);
        }
        std::vector<std::u32string> texts = pairs;
        for (char32_t c : scalar_values()) texts.push_back(std::u32string(1, c));
        for (const std::u32string& text : texts) {
            Compared f{false, {}, text, {}, {}, our_code(oracle.encoding, text), {}};
            if (writer) {
                // The whole text goes to iconv in one call, so that it sees both characters of a
                // pair and can write them as the one cell. Converted one by one they could not be
                // joined.
                std::string in;
                for (char32_t c : text) in += utf32(c);
                f.theirs_written = (*writer)(in);
            } else if (text.size() == 1) {
                const auto& writes = facts->writes.at(oracle.python_codec);
                if (auto at = writes.find(text[0]); at != writes.end())
                    f.theirs_written = at->second;
            } else {
                // Python's pairs: the code that reads as them.
                for (const auto& [code, two] : facts->paired_reads.at(oracle.python_codec)) {
                    // The writes map has single characters as its keys, so a pair is looked up
                    // backwards, by searching the paired readings for the code that gives it.
                    if (two == text) f.theirs_written = code;
                }
            }
            compare(f);
        }
        EXPECT_EQ(unlisted, 0) << "differences not listed";
        for (std::size_t k = 0; k < std::size(NEW_LISTED); ++k) {
            std::string names = std::string("; ") + NEW_LISTED[k].oracle + ";";
            if (names.find(std::string("; ") + oracle.name + ";") != std::string::npos) {
                // Reached after the readings and the writings of this oracle, so an entry that
                // covers just one direction has had its chance to match.
                EXPECT_GT(used[k], 0) << "listed but not found: " << NEW_LISTED[k].reason;
            }
        }
    }
}

}  // namespace
