// The decoder that turns a terminal's bytes into the key events the Windows console reports,
// and what those events give at the prompt once looked up in the key tables.

#include "platform/posix/terminal_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "confirm_test.h"
#include "harness.h"

namespace {

using namespace confirm_test;
using platform::InputEvent;

// Everything one run of the decoder produced. Each test below gets one from decode() and compares
// the events with a row of expected values, either as the text from describe() or as the codes
// from codes_of().
struct Decoded {
    std::vector<InputEvent> events;
    // Taken after the optional pause, so true means that the bytes left a sequence which neither
    // they nor the pause closed. The tests below expect false for every row.
    bool pending = false;  // a sequence is still open after the last byte
};

// Feeds `bytes` one at a time; with `wait_ends`, a pause after them ends what is open.
Decoded decode(const std::string& bytes, bool wait_ends = false) {
    // A new decoder for each call, because it keeps an open sequence between bytes; a shared one
    // would let the tail of one case change the next.
    platform::TerminalKeyDecoder decoder;
    Decoded result;
    // Reused for every byte, so its events are copied out before the next call. One byte can give
    // several: after ESC, the byte 0x82 gives both the Esc key and character 130.
    InputEvent out[platform::MAX_DECODED_EVENTS];
    // Unsigned, so that 0x82 arrives as 130 and not as a negative value where char is signed.
    // Iterating over the string also passes NUL bytes on, which a C string would stop at.
    for (unsigned char byte : bytes) {
        int count = platform::decode_key_byte(&decoder, byte, out);
        result.events.insert(result.events.end(), out, out + count);
    }
    // A lone ESC may be the Esc key or the start of a longer sequence, and only the pause settles
    // it. Without this call the row "ESC" would give no event and stay pending.
    if (wait_ends) {
        int count = platform::finish_key_sequence(&decoder, out);
        result.events.insert(result.events.end(), out, out + count);
    }
    result.pending = platform::key_sequence_pending(decoder);
    return result;
}

// One row of the table: the bytes sent and the fields of the single key-down event they must give.
struct KeyCase {
    const char* bytes_name;
    // A std::string because some rows hold NUL; those rows give the length explicitly, as in
    // std::string("\x1b\0", 2), or the NUL would be lost.
    std::string bytes;
    // Needed where the bytes could still be the start of something longer: ESC, ESC ESC, ESC [ and
    // ESC O.
    bool wait_ends;
    std::uint16_t scan_code;
    // A sum of flags: Alt is 2, Ctrl 8, Shift 16 and enhanced 256, so an enhanced key with Shift
    // has 272.
    std::uint32_t control_state;
    // Zero for keys that type nothing, and for a character key held with Alt.
    unsigned char character;
};

// Comparing text makes a failure show all the fields at once. The character is printed as a
// number, so 'y' reads "char 121" and control bytes stay legible. The event type is not included;
// OneKeyEvent checks it separately.
std::string describe(const InputEvent& e) {
    return "scan " + std::to_string(e.scan_code) + " state " + std::to_string(e.control_state) +
           " char " + std::to_string(e.character) + (e.key_down ? " down" : " up");
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of a dump
// of the object's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.bytes_name;
}

class TerminalKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeys, OneKeyEvent) {
    const KeyCase& c = GetParam();
    Decoded d = decode(c.bytes, c.wait_ends);
    // Fatal, because the next line reads the first event and an empty vector has none.
    ASSERT_EQ(d.events.size(), 1u) << c.bytes_name;
    const InputEvent& e = d.events[0];
    EXPECT_EQ(e.event_type, platform::KEY_EVENT_TYPE);
    InputEvent expected;
    expected.key_down = true;
    expected.scan_code = c.scan_code;
    expected.control_state = c.control_state;
    expected.character = c.character;
    EXPECT_EQ(describe(e), describe(expected)) << c.bytes_name;
    EXPECT_FALSE(d.pending) << c.bytes_name;
}

// In the CSI rows with modifiers, the number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl
// 4. For "1;6H", 6 - 1 = 5 = 1 + 4, hence SHIFT | CTRL.
INSTANTIATE_TEST_SUITE_P(
    Sequences, TerminalKeys,
    ::testing::Values(
        // Character keys give their byte.
        KeyCase{"y", "y", false, 21, 0, 'y'}, KeyCase{"Y", "Y", false, 21, SHIFT, 'Y'},
        KeyCase{"n", "n", false, 49, 0, 'n'}, KeyCase{"@", "@", false, 3, SHIFT, '@'},
        KeyCase{"Enter", "\r", false, 28, 0, '\r'}, KeyCase{"blank", " ", false, 57, 0, ' '},
        KeyCase{"Backspace", "\x7f", false, 14, 0, 0x7f},
        KeyCase{"Ctrl+C", "\x03", false, 46, CTRL, 3},
        KeyCase{"byte 0x82", "\x82", false, 0, 0, 0x82},
        // NUL is Ctrl with the 2 key; ESC alone, once nothing follows, the Esc key.
        KeyCase{"NUL", std::string(1, '\0'), false, 3, CTRL, 0},
        KeyCase{"ESC", "\x1b", true, 1, 0, 27},
        // ESC and at once a character: Alt with that key, without the character.
        KeyCase{"ESC 2",
                "\x1b"
                "2",
                false, 3, ALT, 0},
        KeyCase{"ESC y", "\x1by", false, 21, ALT, 0},
        KeyCase{"ESC N", "\x1bN", false, 49, ALT | SHIFT, 0},
        KeyCase{"ESC NUL", std::string("\x1b\0", 2), false, 3, ALT | CTRL, 0},
        KeyCase{"ESC DEL", "\x1b\x7f", false, 14, ALT, 0},
        KeyCase{"ESC ESC", "\x1b\x1b", true, 1, ALT, 0},
        KeyCase{"ESC [", "\x1b[", true, 26, ALT, 0},
        KeyCase{"ESC O", "\x1bO", true, 24, ALT | SHIFT, 0},
        // Cursor keys, CSI and SS3, with and without modifiers: enhanced.
        KeyCase{"CSI A", "\x1b[A", false, 72, ENH, 0},
        KeyCase{"SS3 B", "\x1bOB", false, 80, ENH, 0},
        KeyCase{"CSI C", "\x1b[C", false, 77, ENH, 0},
        KeyCase{"SS3 D", "\x1bOD", false, 75, ENH, 0},
        KeyCase{"CSI H", "\x1b[H", false, 71, ENH, 0},
        KeyCase{"SS3 F", "\x1bOF", false, 79, ENH, 0},
        KeyCase{"CSI 1;2A", "\x1b[1;2A", false, 72, ENH | SHIFT, 0},
        KeyCase{"CSI 1;3B", "\x1b[1;3B", false, 80, ENH | ALT, 0},
        KeyCase{"CSI 1;4C", "\x1b[1;4C", false, 77, ENH | SHIFT | ALT, 0},
        KeyCase{"CSI 1;5D", "\x1b[1;5D", false, 75, ENH | CTRL, 0},
        KeyCase{"CSI 1;6H", "\x1b[1;6H", false, 71, ENH | SHIFT | CTRL, 0},
        KeyCase{"CSI 1;7F", "\x1b[1;7F", false, 79, ENH | ALT | CTRL, 0},
        KeyCase{"CSI 1;8A", "\x1b[1;8A", false, 72, ENH | SHIFT | ALT | CTRL, 0},
        KeyCase{"ESC CSI A", "\x1b\x1b[A", false, 72, ENH | ALT, 0},
        // Editing keys.
        KeyCase{"CSI 1~", "\x1b[1~", false, 71, ENH, 0},
        KeyCase{"CSI 2~", "\x1b[2~", false, 82, ENH, 0},
        KeyCase{"CSI 3;5~", "\x1b[3;5~", false, 83, ENH | CTRL, 0},
        KeyCase{"CSI 4~", "\x1b[4~", false, 79, ENH, 0},
        KeyCase{"CSI 5;3~", "\x1b[5;3~", false, 73, ENH | ALT, 0},
        KeyCase{"CSI 6;2~", "\x1b[6;2~", false, 81, ENH | SHIFT, 0},
        KeyCase{"CSI 7~", "\x1b[7~", false, 71, ENH, 0},
        KeyCase{"CSI 8~", "\x1b[8~", false, 79, ENH, 0},
        // Function keys: not enhanced.
        KeyCase{"SS3 P", "\x1bOP", false, 59, 0, 0}, KeyCase{"SS3 S", "\x1bOS", false, 62, 0, 0},
        KeyCase{"CSI 1;2P", "\x1b[1;2P", false, 59, SHIFT, 0},
        KeyCase{"SS3 5Q", "\x1bO5Q", false, 60, CTRL, 0},
        KeyCase{"CSI 11~", "\x1b[11~", false, 59, 0, 0},
        KeyCase{"CSI 15~", "\x1b[15~", false, 63, 0, 0},
        KeyCase{"CSI 17;2~", "\x1b[17;2~", false, 64, SHIFT, 0},
        KeyCase{"CSI 18;3~", "\x1b[18;3~", false, 65, ALT, 0},
        KeyCase{"CSI 21;5~", "\x1b[21;5~", false, 68, CTRL, 0},
        KeyCase{"CSI 23;6~", "\x1b[23;6~", false, 87, SHIFT | CTRL, 0},
        KeyCase{"CSI 24;7~", "\x1b[24;7~", false, 88, ALT | CTRL, 0},
        KeyCase{"CSI [A", "\x1b[[A", false, 59, 0, 0},
        KeyCase{"CSI [E", "\x1b[[E", false, 63, 0, 0},
        // Back tab, and the keypad in application mode.
        KeyCase{"CSI Z", "\x1b[Z", false, 15, SHIFT, '\t'},
        KeyCase{"SS3 M", "\x1bOM", false, 28, ENH, '\r'},
        KeyCase{"SS3 y", "\x1bOy", false, 73, 0, '9'}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
        std::string name;
        for (const char* p = info.param.bytes_name; *p != '\0'; ++p) {
            // GoogleTest accepts only letters, digits and underscores in these names, so "CSI
            // 1;2A" becomes "CSI_1_2A". The cast matters because isalnum is undefined for negative
            // values other than EOF.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        // The index keeps names unique when they differ only in punctuation that has become
        // underscores.
        return name + "_" + std::to_string(info.index);
    });

TEST(TerminalKeyDecoder, SequencesOfNoKeyOfOursGiveNothing) {
    // Each of these is complete but matches no known key. It must be swallowed whole: if
    // "\x1b[99~" were dropped only in part, its remaining bytes would appear as typed characters.
    const char* sequences[] = {
        "\x1b[99~", "\x1b[2A", "\x1b[1;2;3A", "\x1b[?1;2c", "\x1b[<0;1;1M", "\x1b[200~",
        "\x1b[ q",  "\x1b[[Z", "\x1bOZ",      "\x1b[9;5~",  "\x1b[16~",     "\x1b[M",
    };
    for (const char* s : sequences) {
        Decoded d = decode(s);
        // Shown in hex because the sequences begin with an unprintable ESC.
        EXPECT_TRUE(d.events.empty()) << harness::hex(s);
        EXPECT_FALSE(d.pending);
    }
}

TEST(TerminalKeyDecoder, SequencesCutShortOrFollowedAtOnce) {
    struct Case {
        const char* name;
        std::string bytes;
        // With a pause, how far the sequence got decides the result: "\x1b[1;5" gives nothing
        // here, while "\x1b[" in the table above gives Alt+[.
        bool wait_ends;
        // Written exactly as describe() prints them, in order of arrival. For three ESC, the first
        // two make Alt+Esc (state 2) and the third, ended by the pause, is Esc alone (character
        // 27).
        std::vector<std::string> events;
    } cases[] = {
        {"keys in a row",
         std::string("y\x1b[17;2~n\x1b"
                     "2") +
             '\0',
         false,
         {"scan 21 state 0 char 121 down", "scan 64 state 16 char 0 down",
          "scan 49 state 0 char 110 down", "scan 3 state 2 char 0 down",
          "scan 3 state 8 char 0 down"}},
        {"a pause inside a sequence drops it", "\x1b[1;5", true, {}},
        {"a control byte ends a sequence and counts",
         "\x1b[1\x03",
         false,
         {"scan 46 state 8 char 3 down"}},
        {"a new ESC ends a sequence", "\x1b[1;\x1b[A", false, {"scan 72 state 256 char 0 down"}},
        {"ESC and a byte no key types",
         "\x1b\x82",
         false,
         {"scan 1 state 0 char 27 down", "scan 0 state 0 char 130 down"}},
        {"ESC ESC and a character",
         "\x1b\x1by",
         false,
         {"scan 1 state 2 char 0 down", "scan 21 state 0 char 121 down"}},
        {"three ESC",
         "\x1b\x1b\x1b",
         true,
         {"scan 1 state 2 char 0 down", "scan 1 state 0 char 27 down"}},
        {"a pause after a sequence", "\x1b[A", true, {"scan 72 state 256 char 0 down"}},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.bytes, c.wait_ends);
        std::vector<std::string> got;
        for (const InputEvent& e : d.events) got.push_back(describe(e));
        // Comparing whole vectors also catches a missing, extra or reordered event.
        EXPECT_EQ(got, c.events) << c.name;
        EXPECT_FALSE(d.pending) << c.name;
    }
}

// What read_key gives for each key a terminal sends: only the four keys (whatever else is
// held with them, by the order of the columns) give a code that the prompt acts on.
TEST(TerminalKeyDecoder, CodesAtThePrompt) {
    struct Case {
        const char* key;
        std::string bytes;
        bool wait_ends;
        // One code for a key that gives a character, otherwise a lead of 0 or 224 and a second
        // code. The lead can change with a modifier: Up gives 224, 72 but Alt+Home gives 0, 151.
        // When two modifiers are held one column wins, so Ctrl+Shift+F6 gives the same 0, 99 as
        // Ctrl+F6.
        std::vector<int> codes;
    } cases[] = {
        {"Shift+F6", "\x1b[17;2~", false, {0, 89}},
        {"Alt+F7", "\x1b[18;3~", false, {0, 110}},
        {"Alt+2",
         "\x1b"
         "2",
         false,
         {0, 121}},
        {"Ctrl+2", std::string(1, '\0'), false, {0, 3}},
        {"Ctrl+C", "\x03", false, {3}},
        {"Esc", "\x1b", true, {27}},
        {"Alt+Esc", "\x1b\x1b", true, {0, 1}},
        {"Enter", "\r", false, {13}},
        {"Alt+Y", "\x1bY", false, {0, 21}},
        {"Alt+N", "\x1bn", false, {0, 49}},
        {"Alt+1",
         "\x1b"
         "1",
         false,
         {0, 120}},
        {"Alt+3",
         "\x1b"
         "3",
         false,
         {0, 122}},
        {"F6", "\x1b[17~", false, {0, 64}},
        {"Shift+F5", "\x1b[15;2~", false, {0, 88}},
        {"Shift+F7", "\x1b[18;2~", false, {0, 90}},
        {"Ctrl+F6", "\x1b[17;5~", false, {0, 99}},
        {"Alt+F6", "\x1b[17;3~", false, {0, 109}},
        {"Alt+F8", "\x1b[19;3~", false, {0, 111}},
        {"Ctrl+Shift+F6", "\x1b[17;6~", false, {0, 99}},
        {"Alt+Shift+F7", "\x1b[18;4~", false, {0, 110}},
        {"F11", "\x1b[23~", false, {224, 133}},
        {"Alt+F12", "\x1b[24;3~", false, {224, 140}},
        {"Up", "\x1b[A", false, {224, 72}},
        {"Ctrl+Left", "\x1b[1;5D", false, {224, 115}},
        {"Alt+Home", "\x1b[1;3H", false, {0, 151}},
        {"Shift+End", "\x1bOF", false, {224, 79}},
        {"Insert", "\x1b[2~", false, {224, 82}},
        {"Alt+Delete", "\x1b[3;3~", false, {0, 163}},
        {"Ctrl+Page Up", "\x1b[5;5~", false, {224, 132}},
        {"Page Down", "\x1b[6~", false, {224, 81}},
        {"Shift+Tab", "\x1b[Z", false, {9}},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.bytes, c.wait_ends);
        // Two codes still come from one event, so the count is 1 even for rows that list a pair.
        ASSERT_EQ(d.events.size(), 1u) << c.key;
        EXPECT_EQ(codes_of(d.events[0]), c.codes) << c.key;
    }
}

}  // namespace
