// The PC BIOS extended key codes: lead 0 (or 224 for F11, F12 and the separate cursor and
// editing keys) and the second code, per key and state of the modifiers. Entries that give no
// code are zero; a character key's entries hold its character and 0.

#include "console/confirm.h"

namespace {
constexpr KeyCodePair NONE = {0, 0};
constexpr KeyCodePair ext(std::uint8_t code) {
    return {0, code};
}
constexpr KeyCodePair ext224(std::uint8_t code) {
    return {224, code};
}
constexpr KeyCodePair chr(std::uint8_t character) {
    return {character, 0};
}
}  // namespace

const EnhancedKeyRow enhanced_key_table[ENHANCED_KEY_ROWS] = {
    {28, {chr(13), chr(13), chr(10), ext(166)}},            // keypad Enter
    {53, {chr('/'), chr('/'), ext(149), ext(164)}},         // keypad /
    {71, {ext224(71), ext224(71), ext224(119), ext(151)}},  // Home
    {72, {ext224(72), ext224(72), ext224(141), ext(152)}},  // Up
    {73, {ext224(73), ext224(73), ext224(132), ext(153)}},  // Page Up
    {75, {ext224(75), ext224(75), ext224(115), ext(155)}},  // Left
    {77, {ext224(77), ext224(77), ext224(116), ext(157)}},  // Right
    {79, {ext224(79), ext224(79), ext224(117), ext(159)}},  // End
    {80, {ext224(80), ext224(80), ext224(145), ext(160)}},  // Down
    {81, {ext224(81), ext224(81), ext224(118), ext(161)}},  // Page Down
    {82, {ext224(82), ext224(82), ext224(146), ext(162)}},  // Insert
    {83, {ext224(83), ext224(83), ext224(147), ext(163)}},  // Delete
};

// Columns: plain, Shift, Ctrl, Alt.
const KeyCodePair scan_code_table[SCAN_CODE_ROWS][4] = {
    /*  0 */ {NONE, NONE, NONE, NONE},
    /*  1 Esc */ {chr(27), chr(27), chr(27), ext(1)},
    /*  2 1 */ {chr('1'), chr('!'), NONE, ext(120)},
    /*  3 2 */ {chr('2'), chr('@'), ext(3), ext(121)},
    /*  4 3 */ {chr('3'), chr('#'), NONE, ext(122)},
    /*  5 4 */ {chr('4'), chr('$'), NONE, ext(123)},
    /*  6 5 */ {chr('5'), chr('%'), NONE, ext(124)},
    /*  7 6 */ {chr('6'), chr('^'), chr(30), ext(125)},
    /*  8 7 */ {chr('7'), chr('&'), NONE, ext(126)},
    /*  9 8 */ {chr('8'), chr('*'), NONE, ext(127)},
    /* 10 9 */ {chr('9'), chr('('), NONE, ext(128)},
    /* 11 0 */ {chr('0'), chr(')'), NONE, ext(129)},
    /* 12 - */ {chr('-'), chr('_'), chr(31), ext(130)},
    /* 13 = */ {chr('='), chr('+'), NONE, ext(131)},
    /* 14 Backspace */ {chr(8), chr(8), chr(127), ext(14)},
    /* 15 Tab */ {chr(9), ext(15), ext(148), ext(165)},
    /* 16 q */ {chr('q'), chr('Q'), chr(17), ext(16)},
    /* 17 w */ {chr('w'), chr('W'), chr(23), ext(17)},
    /* 18 e */ {chr('e'), chr('E'), chr(5), ext(18)},
    /* 19 r */ {chr('r'), chr('R'), chr(18), ext(19)},
    /* 20 t */ {chr('t'), chr('T'), chr(20), ext(20)},
    /* 21 y */ {chr('y'), chr('Y'), chr(25), ext(21)},
    /* 22 u */ {chr('u'), chr('U'), chr(21), ext(22)},
    /* 23 i */ {chr('i'), chr('I'), chr(9), ext(23)},
    /* 24 o */ {chr('o'), chr('O'), chr(15), ext(24)},
    /* 25 p */ {chr('p'), chr('P'), chr(16), ext(25)},
    /* 26 [ */ {chr('['), chr('{'), chr(27), ext(26)},
    /* 27 ] */ {chr(']'), chr('}'), chr(29), ext(27)},
    /* 28 Enter */ {chr(13), chr(13), chr(10), ext(28)},
    /* 29 Ctrl */ {NONE, NONE, NONE, NONE},
    /* 30 a */ {chr('a'), chr('A'), chr(1), ext(30)},
    /* 31 s */ {chr('s'), chr('S'), chr(19), ext(31)},
    /* 32 d */ {chr('d'), chr('D'), chr(4), ext(32)},
    /* 33 f */ {chr('f'), chr('F'), chr(6), ext(33)},
    /* 34 g */ {chr('g'), chr('G'), chr(7), ext(34)},
    /* 35 h */ {chr('h'), chr('H'), chr(8), ext(35)},
    /* 36 j */ {chr('j'), chr('J'), chr(10), ext(36)},
    /* 37 k */ {chr('k'), chr('K'), chr(11), ext(37)},
    /* 38 l */ {chr('l'), chr('L'), chr(12), ext(38)},
    /* 39 ; */ {chr(';'), chr(':'), NONE, ext(39)},
    /* 40 ' */ {chr('\''), chr('"'), NONE, ext(40)},
    /* 41 ` */ {chr('`'), chr('~'), NONE, ext(41)},
    /* 42 left Shift */ {NONE, NONE, NONE, NONE},
    /* 43 \ */ {chr('\\'), chr('|'), chr(28), ext(43)},
    /* 44 z */ {chr('z'), chr('Z'), chr(26), ext(44)},
    /* 45 x */ {chr('x'), chr('X'), chr(24), ext(45)},
    /* 46 c */ {chr('c'), chr('C'), chr(3), ext(46)},
    /* 47 v */ {chr('v'), chr('V'), chr(22), ext(47)},
    /* 48 b */ {chr('b'), chr('B'), chr(2), ext(48)},
    /* 49 n */ {chr('n'), chr('N'), chr(14), ext(49)},
    /* 50 m */ {chr('m'), chr('M'), chr(13), ext(50)},
    /* 51 , */ {chr(','), chr('<'), NONE, ext(51)},
    /* 52 . */ {chr('.'), chr('>'), NONE, ext(52)},
    /* 53 / */ {chr('/'), chr('?'), NONE, ext(53)},
    /* 54 right Shift */ {NONE, NONE, NONE, NONE},
    /* 55 keypad * */ {chr('*'), chr('*'), ext(150), ext(55)},
    /* 56 Alt */ {NONE, NONE, NONE, NONE},
    /* 57 space */ {chr(' '), chr(' '), chr(' '), chr(' ')},
    /* 58 Caps Lock */ {NONE, NONE, NONE, NONE},
    /* 59 F1 */ {ext(59), ext(84), ext(94), ext(104)},
    /* 60 F2 */ {ext(60), ext(85), ext(95), ext(105)},
    /* 61 F3 */ {ext(61), ext(86), ext(96), ext(106)},
    /* 62 F4 */ {ext(62), ext(87), ext(97), ext(107)},
    /* 63 F5 */ {ext(63), ext(88), ext(98), ext(108)},
    /* 64 F6 */ {ext(64), ext(89), ext(99), ext(109)},
    /* 65 F7 */ {ext(65), ext(90), ext(100), ext(110)},
    /* 66 F8 */ {ext(66), ext(91), ext(101), ext(111)},
    /* 67 F9 */ {ext(67), ext(92), ext(102), ext(112)},
    /* 68 F10 */ {ext(68), ext(93), ext(103), ext(113)},
    /* 69 Num Lock */ {NONE, NONE, NONE, NONE},
    /* 70 Scroll Lock */ {NONE, NONE, NONE, NONE},
    /* 71 keypad 7 Home */ {ext(71), chr('7'), ext(119), NONE},
    /* 72 keypad 8 Up */ {ext(72), chr('8'), ext(141), NONE},
    /* 73 keypad 9 PgUp */ {ext(73), chr('9'), ext(132), NONE},
    /* 74 keypad - */ {chr('-'), chr('-'), ext(142), ext(74)},
    /* 75 keypad 4 Left */ {ext(75), chr('4'), ext(115), NONE},
    /* 76 keypad 5 */ {NONE, chr('5'), ext(143), NONE},
    /* 77 keypad 6 Right */ {ext(77), chr('6'), ext(116), NONE},
    // Alt with keypad + would give 0 78, an "N" at the prompt; of the keys without a
    // character only Alt+F7 answers no, so the entry is left empty.
    /* 78 keypad + */ {chr('+'), chr('+'), ext(144), NONE},
    /* 79 keypad 1 End */ {ext(79), chr('1'), ext(117), NONE},
    /* 80 keypad 2 Down */ {ext(80), chr('2'), ext(145), NONE},
    /* 81 keypad 3 PgDn */ {ext(81), chr('3'), ext(118), NONE},
    /* 82 keypad 0 Ins */ {ext(82), chr('0'), ext(146), NONE},
    /* 83 keypad . Del */ {ext(83), chr('.'), ext(147), NONE},
    /* 84 SysRq */ {NONE, NONE, NONE, NONE},
    /* 85 */ {NONE, NONE, NONE, NONE},
    /* 86 the key beside left Shift */ {chr('\\'), chr('|'), NONE, NONE},
    /* 87 F11 */ {ext224(133), ext224(135), ext224(137), ext224(139)},
    /* 88 F12 */ {ext224(134), ext224(136), ext224(138), ext224(140)},
};
