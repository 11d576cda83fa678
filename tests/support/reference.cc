/*
 * Converts and judges texts in the plainest way, one character at a time, for results that a
 * faster converter can be compared with. ToEuc and ToSjis take one byte and hand out none, one or
 * two, keeping a pending first byte between calls; convert() drives them over a string and
 * per_byte() over two streams. judge() finds the first offence with judge_euc() or judge_sjis(),
 * and looks_like() may then replace that verdict when the text reads as another encoding.
 * through_unicode() steps with unicode::any_character instead and gives either the whole output or
 * a verdict.
 */
#include "reference.h"

#include "codec/codec.h"
#include "codec/judgement.h"
#include "codec/unicode_rules.h"
#include "stream/text_stream.h"
#include "texts.h"

namespace reference {

namespace {

// Keeps the low eight bits, which gives the models their arithmetic modulo 256: lead byte 0xFC
// works out as 0x117 in ToEuc::take and is written as 0x17.
std::uint8_t byte_of(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// The output is sized for the worst case, two bytes for each byte read, and cut to what was
// written. A text that ends inside a character gives STATUS_READ, and the bytes made before it are
// kept.
template <typename Model>
Outcome convert(const std::string& data) {
    Model model;
    Outcome outcome;
    outcome.bytes.resize(2 * data.size());
    std::size_t size = 0;
    std::uint8_t written[2];
    for (char c : data) {
        int count = model.take(static_cast<std::uint8_t>(c), written);
        for (int k = 0; k < count; ++k) outcome.bytes[size++] = static_cast<char>(written[k]);
    }
    outcome.bytes.resize(size);
    outcome.status = model.inside() ? STATUS_READ : STATUS_OK;
    return outcome;
}

// The same model as in convert(), but through open streams, so what was written before an error
// stays in the target. Once both streams are open, every way out of the loop passes the two closes
// below.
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
        // Tested before the general b < 0, because the end of the source is an error only when the
        // model still waits for a second byte.
        if (b == READ_END) {
            if (model.inside()) status = STATUS_READ;
            break;
        }
        if (b < 0) {
            status = STATUS_READ;
            break;
        }
        std::uint8_t written[2];
        int count = model.take(static_cast<std::uint8_t>(b), written);
        for (int k = 0; k < count; ++k) {
            if (write_byte(target, written[k]) != 0) {
                status = STATUS_WRITE;
                break;
            }
        }
        // The break above leaves only the loop over the written bytes; this one stops the reading.
        if (status != STATUS_OK) break;
    }
    close_stream(source);
    // The target is closed whatever the status, and a failure to close counts as a failed write,
    // but it does not hide an earlier error.
    if (close_stream(target) != 0 && status == STATUS_OK) status = STATUS_WRITE;
    return status;
}

// A place for judge_euc() to store its evidence flag when the caller has no use for it; the
// pointer is written through without a null check.
bool& ignored_evidence() {
    static bool ignored;
    return ignored;
}

// The cast matters where char is signed: 0x81 would otherwise compare as a negative number and
// miss every range test.
std::uint8_t at_index(const std::string& file, std::size_t i) {
    return static_cast<std::uint8_t>(file[i]);
}

// The offence at index i, its line and column counted from the file's front.
Verdict offence_at(const std::string& file, std::size_t i, Offence offence, int count) {
    Verdict v;
    v.offence = offence;
    v.offset = i;
    v.line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < i; ++k) {
        if (file[k] == '\n') {
            ++v.line;
            line_start = k + 1;
        }
    }
    v.column = i - line_start + 1;
    v.byte_count = count;
    for (int k = 0; k < count; ++k) v.bytes[k] = at_index(file, i + static_cast<std::size_t>(k));
    return v;
}

// EUC-JP from the front, one character at a time; with `jis_x_0212`, 0x8F and two bytes of
// 0xA1..0xFE are a character too (EUC-JP as it is written, though it has no Shift_JIS form).
// `evidence` is set when a character begins with 0xA4, 0xA5 or 0xE0..0xFE.
Verdict judge_euc(bool cr_lf_rule, bool mark_rule, const std::string& file, bool jis_x_0212,
                  bool* evidence) {
    std::size_t n = file.size();
    *evidence = false;
    for (std::size_t i = 0; i < n;) {
        int b = at_index(file, i);
        if (b <= 0x7F) {
            // Only the pair offends; a CR without LF after it passes as plain ASCII.
            if (cr_lf_rule && b == 0x0D && i + 1 < n && file[i + 1] == '\n') {
                return offence_at(file, i, HAS_CR_LF, 2);
            }
            // A 0x1A that is the very last byte is allowed; one more byte after it makes the
            // offence, reported as the mark and that byte.
            if (mark_rule && b == 0x1A && i + 1 < n) {
                return offence_at(file, i, DATA_AFTER_END_MARK, 2);
            }
            i += 1;
            continue;
        }
        if (jis_x_0212 && b == 0x8F) {
            // The length is tested before the bytes, so 0x8F 0x41 at the end of the file is cut
            // off, not a bad second byte. Without jis_x_0212, 0x8F goes on to NOT_A_FIRST_BYTE
            // below.
            if (i + 2 >= n) return offence_at(file, i, CUT_OFF_AT_END, 1);
            int s2 = at_index(file, i + 1), s3 = at_index(file, i + 2);
            if (!(s2 >= 0xA1 && s2 <= 0xFE && s3 >= 0xA1 && s3 <= 0xFE)) {
                return offence_at(file, i, BAD_SECOND_BYTE, 2);
            }
            i += 3;
            continue;
        }
        bool kana = b == 0x8E;
        if (!kana && !(b >= 0xA1 && b <= 0xFE)) return offence_at(file, i, NOT_A_FIRST_BYTE, 1);
        if (i + 1 == n) return offence_at(file, i, CUT_OFF_AT_END, 1);
        int s = at_index(file, i + 1);
        // After 0x8E only the half-width kana 0xA1..0xDF fit; after any other first byte the whole
        // range 0xA1..0xFE does.
        bool fits = kana ? s >= 0xA1 && s <= 0xDF : s >= 0xA1 && s <= 0xFE;
        if (!fits) return offence_at(file, i, BAD_SECOND_BYTE, 2);
        if (b == 0xA4 || b == 0xA5 || b >= 0xE0) *evidence = true;
        i += 2;
    }
    return Verdict{};
}

// Whether the file is well-formed UTF-8 as the Unicode standard says (with the end-mark rule,
// nothing after a 0x1A): the verdict at its first character of two bytes or more, or none.
bool utf8_reading(bool mark_rule, const std::string& file, Verdict* first_multibyte) {
    std::size_t n = file.size();
    *first_multibyte = Verdict{};
    for (std::size_t i = 0; i < n;) {
        int b = at_index(file, i);
        if (b <= 0x7F) {
            // A failed reading can leave first_multibyte filled from an earlier character, so it
            // means something only when true is returned.
            if (mark_rule && b == 0x1A && i + 1 < n) return false;
            i += 1;
            continue;
        }
        // The shortest forms, as the standard's table of well-formed byte sequences has them.
        int length = b >= 0xC2 && b <= 0xDF   ? 2
                     : b >= 0xE0 && b <= 0xEF ? 3
                     : b >= 0xF0 && b <= 0xF4 ? 4
                                              : 0;
        // A character cut off by the end of the file makes the whole reading fail, and the test
        // keeps the reads below inside the file.
        if (length == 0 || i + length > n) return false;
        int second = at_index(file, i + 1);
        // Only the second byte has narrower bounds: E0 80 and F0 80 would begin overlong forms, ED
        // A0 a surrogate, and F4 90 a code point above U+10FFFF.
        int low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        int high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        if (second < low || second > high) return false;
        for (int k = 2; k < length; ++k) {
            int c = at_index(file, i + k);
            if (c < 0x80 || c > 0xBF) return false;
        }
        // byte_count is 0 until the first character of two bytes or more is found, so later ones
        // do not replace it.
        if (first_multibyte->byte_count == 0) {
            *first_multibyte = offence_at(file, i, LOOKS_LIKE_UTF8, length);
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// Shift_JIS from the front, one character at a time.
Verdict judge_sjis(bool mark_rule, const std::string& file) {
    std::size_t n = file.size();
    for (std::size_t i = 0; i < n;) {
        int b = at_index(file, i);
        // No second byte is below 0x40, so a 0x1A met here is never part of a two-byte character.
        if (mark_rule && b == 0x1A) {
            if (i + 1 < n) return offence_at(file, i, DATA_AFTER_END_MARK, 2);
            i += 1;
            continue;
        }
        if (b <= 0x7F || (b >= 0xA1 && b <= 0xDF)) {
            i += 1;
            continue;
        }
        // Stricter than ToEuc::take: 0xF0..0xFC are refused here, while the model takes them as
        // lead bytes and computes a result. 0x80, 0xA0 and 0xFD..0xFF are refused as well.
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF))) {
            return offence_at(file, i, NOT_A_FIRST_BYTE, 1);
        }
        if (i + 1 == n) return offence_at(file, i, CUT_OFF_AT_END, 1);
        int s = at_index(file, i + 1);
        // 0x7F is the gap in the middle of the second bytes.
        if (!((s >= 0x40 && s <= 0x7E) || (s >= 0x80 && s <= 0xFC))) {
            return offence_at(file, i, BAD_SECOND_BYTE, 2);
        }
        i += 2;
    }
    return Verdict{};
}

// What a source looks like, when the judgement of codec/judgement.h (the one model of which
// encoding a text is in, tested on its own) places it in another encoding; else `own`. With
// the end-mark rule the text up to the first 0x1A is judged.
Verdict looks_like(Encoding source, bool mark_rule, const std::string& file, const Verdict& own) {
    // The order of the tests decides: UTF-8 first, then the Japanese encodings, then the wide
    // ones. Where none of them holds, `own` comes back unchanged, be it an offence or well-formed.
    std::string text = file;
    if (mark_rule && text.find('\x1a') != std::string::npos) text.resize(text.find('\x1a'));
    Judgement j =
        judge_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true);
    bool sjis_family = source == ENCODING_SHIFT_JIS || source == ENCODING_CP932;
    // Points at the first byte of 0x80 or more, where the two readings begin to differ; a file of
    // ASCII alone has no such byte and keeps `own`.
    auto first_high = [&](Offence offence) {
        for (std::size_t i = 0; i < file.size(); ++i) {
            if (at_index(file, i) >= 0x80) return offence_at(file, i, offence, 2);
        }
        return own;
    };
    // The same bytes can be well-formed both ways: C2 A2 is one character in UTF-8 and one in
    // EUC-JP. An EUC-JP source that is well-formed is therefore called UTF-8 only when the
    // judgement has j.kana set.
    bool utf8_over_euc = source != ENCODING_EUC_JP || j.kana || own.offence != WELL_FORMED;
    if (j.kind == JUDGED_ONE && j.encoding == ENCODING_UTF8 && source != ENCODING_UTF8 &&
        utf8_over_euc) {
        Verdict utf8;
        // The judgement alone is not enough: the whole file must read as UTF-8 and hold a
        // character of two bytes or more.
        if (utf8_reading(mark_rule, file, &utf8) && utf8.byte_count != 0) return utf8;
    }
    if (j.kind == JUDGED_ONE && j.kana) {
        bool evidence = false;
        // JIS X 0212 characters are let through here, so that a real EUC-JP file that uses them is
        // still recognised, although judge() refuses them in an EUC-JP source.
        if (j.encoding == ENCODING_EUC_JP && sjis_family &&
            judge_euc(false, mark_rule, file, true, &evidence).offence == WELL_FORMED) {
            return first_high(LOOKS_LIKE_EUC);
        }
        if ((j.encoding == ENCODING_SHIFT_JIS || j.encoding == ENCODING_CP932) &&
            source == ENCODING_EUC_JP) {
            return first_high(LOOKS_LIKE_SJIS);
        }
    }
    bool bom = text.size() >= 2 && ((at_index(text, 0) == 0xFF && at_index(text, 1) == 0xFE) ||
                                    (at_index(text, 0) == 0xFE && at_index(text, 1) == 0xFF));
    bool wide = j.lookalike >= LOOKS_LIKE_UTF16_LE && j.lookalike <= LOOKS_LIKE_UTF32_BE &&
                family_of(source) != FAMILY_UTF16;
    // A wide lookalike counts only with a byte order mark. The little-endian UTF-32 mark begins
    // with FF FE and so passes as `bom`; the big-endian one begins with two zero bytes and needs
    // its own test, with the length given because of those zeros.
    if (wide &&
        (bom || (text.size() >= 4 && text.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0))) {
        return offence_at(file, 0, LOOKS_LIKE_WIDE, 2);
    }
    return own;
}

}  // namespace

// Returns how many bytes of `written` are set. A negative lead_ means that no lead byte is
// pending; otherwise this byte is the second one, whatever its value.
int ToEuc::take(std::uint8_t byte, std::uint8_t written[2]) {
    int b = byte;
    if (lead_ >= 0) {
        // Lead byte L, second byte T (any value), modulo 256.
        int l = lead_;
        lead_ = -1;
        // One lead byte covers two EUC-JP rows, and a second byte from 0x9F up picks the later
        // one. For 82 A0: 2 * 0x82 - 0x61 = 0xA3, plus 1 is 0xA4. Leads from 0xE0 subtract 0x80
        // more, which closes the gap after 0x9F (0x9F gives 0xDD or 0xDE, 0xE0 goes on with 0xDF).
        written[0] = byte_of((l <= 0x9F ? 2 * l - 0x61 : 2 * l - 0xE1) + (b >= 0x9F ? 1 : 0));
        // The first half of a row runs over the gap at 0x7F: 0x40 gives 0xA1, 0x7E gives 0xDF,
        // 0x80 gives 0xE0 and 0x9E gives 0xFE. The second half starts again, 0x9F giving 0xA1, so
        // 82 A0 ends as A4 A2.
        written[1] = byte_of(b <= 0x7F ? b + 0x61 : b <= 0x9E ? b + 0x60 : b + 2);
        return 2;
    }
    if (b <= 0x7F) {
        written[0] = byte_of(b);
        return 1;
    }
    if (b >= 0xA0 && b <= 0xDF) {
        written[0] = 0x8E;
        written[1] = byte_of(b);
        return 2;
    }
    if (b == 0x80 || b >= 0xFD) return 0;  // meaningless in Shift_JIS: dropped
    lead_ = b;
    return 0;
}

int ToSjis::take(std::uint8_t byte, std::uint8_t written[2]) {
    int b = byte;
    if (first_ < 0) {
        if (b <= 0x7F) {
            written[0] = byte_of(b);
            return 1;
        }
        // Every byte from 0x80 up is held as a first byte, also those that judge_euc() refuses;
        // the model computes on and reports nothing.
        first_ = b;
        return 0;
    }
    int e = first_;
    first_ = -1;
    if (e == 0x8E) {
        written[0] = byte_of(b);  // the byte after SS2 alone, whatever it is
        return 1;
    }
    // First byte E (0x80..0xFF but 0x8E), second byte T (any value), modulo 256.
    int h = ((((e - 0xA1) & 0xFF) >> 1) + 0x81) & 0xFF;
    // Lead bytes jump from 0x9F to 0xE0, over the one-byte kana: first byte 0xE0 gives h = 0xA0,
    // which becomes 0xE0.
    if (h > 0x9F) h += 0x40;
    // Odd first bytes fill the lower half of a lead byte, even ones the upper half. A5 A2 gives
    // 0x141, cut to 0x41, so 83 41; A4 A2 gives 0x9F, moved to 0xA0 by the next step, so 82 A0.
    int v = (e % 2 == 1 ? b + 0x9F : b - 3) & 0xFF;
    // Steps over 0x7F, which is not a second byte in Shift_JIS.
    if (v >= 0x7F) v += 1;
    written[0] = byte_of(h);
    written[1] = byte_of(v);
    return 2;
}

std::string text_mode_read(const std::string& file) {
    // The cut comes first, so a CR just before the 0x1A stays. Without a 0x1A, find() returns npos
    // and the whole file is taken.
    std::string data = file.substr(0, file.find('\x1a'));
    std::string delivered;
    delivered.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Drops only the CR directly before an LF: CR CR LF is delivered as CR LF.
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
        delivered += data[i];
    }
    return delivered;
}

std::string text_mode_write(const std::string& written) {
    return texts::crlf(written);
}

Outcome to_euc(int translate, const std::string& file) {
    // Text mode works on raw bytes before the model pairs them: in 82 1A the 0x1A ends the text,
    // and the lead byte 0x82 is left pending.
    return convert<ToEuc>(translate ? text_mode_read(file) : file);
}

Outcome to_sjis(int translate, const std::string& file) {
    Outcome outcome = convert<ToSjis>(file);
    // Here the text mode is on the output side, so it comes after the conversion; the status is
    // that of the conversion.
    if (translate) outcome.bytes = text_mode_write(outcome.bytes);
    return outcome;
}

int per_byte_to_euc(int translate, const char* source, const char* target) {
    return per_byte<ToEuc>(source, translate ? "rt" : "rb", target, "wb");
}

int per_byte_to_sjis(int translate, const char* source, const char* target) {
    return per_byte<ToSjis>(source, "rb", target, translate ? "wt" : "wb");
}

bool judge_utf8(bool mark_rule, const std::string& file, Verdict* first_multibyte) {
    return utf8_reading(mark_rule, file, first_multibyte);
}

Verdict first_offence(Encoding encoding, LineRule lines, const std::string& file) {
    // Every character of these encodings has a UTF-8 form: only the reading can offend.
    Conversion c{encoding, ENCODING_UTF8, lines, VERIFY_STRICT, false};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    for (std::size_t at = 0; at < file.size();) {
        std::uint8_t out[unicode::MAX_BYTES];
        // Only the step's result and the bytes it took matter; what it writes to `out` is thrown
        // away.
        unicode::RuleStep step = unicode::any_character(c.from, c.to, bytes + at, file.size() - at,
                                                        out, sizeof out, true, c.lines);
        if (step.result == unicode::RULE_OFFENCE) {
            Verdict v = offence_at(file, at, step.offence, step.taken);
            v.source = encoding;
            // The verdict names `encoding` on both sides, although the rule was run towards UTF-8.
            v.target = encoding;
            return v;
        }
        if (step.result == unicode::RULE_END) break;
        at += step.taken;
    }
    return Verdict{};
}

Outcome through_unicode(const Conversion& c, const std::string& file, Verdict* verdict) {
    static const std::string BOM = "\xEF\xBB\xBF";
    Outcome outcome;
    *verdict = Verdict{};
    // A UTF-8 byte order mark at the front is skipped, not converted, and offsets in a verdict
    // still count it. One is written only when the target is UTF-8 and c.bom asks for it, whether
    // or not the source had one.
    std::size_t at = c.from == ENCODING_UTF8 && file.compare(0, 3, BOM) == 0 ? 3 : 0;
    std::string written = c.to == ENCODING_UTF8 && c.bom ? BOM : "";
    auto rule = [&](const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
        return unicode::any_character(c.from, c.to, in, n, out, unicode::MAX_BYTES, true, c.lines);
    };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    Verdict found;
    while (at < file.size()) {
        // ASCII that no line rule looks at is written as it is: a run at a time, as the rule
        // would one byte at a time.
        std::size_t run = at;
        while (run < file.size() && at_index(file, run) < 0x80 &&
               !unicode::is_rule_byte(at_index(file, run), c.lines)) {
            ++run;
        }
        written.append(file, at, run - at);
        at = run;
        // The run may have reached the end, and then no character is left for the rule.
        if (at == file.size()) break;
        std::uint8_t out[unicode::MAX_BYTES];
        unicode::RuleStep step = rule(bytes + at, file.size() - at, out);
        if (step.result == unicode::RULE_OFFENCE) {
            found = offence_at(file, at, step.offence, step.taken);
            found.code_point = step.code_point;
            break;
        }
        if (step.result == unicode::RULE_END) break;
        written.append(reinterpret_cast<const char*>(out), step.written);
        at += step.taken;
    }
    // The readings of the other encodings, for the verdicts of text that looks like them.
    if (c.from != ENCODING_UTF8) found = looks_like(c.from, c.lines == LINES_TO_UNIX, file, found);
    // A text that converted without an offence can still end here, because looks_like() may have
    // replaced the verdict. `written` is dropped then, so the outcome has a status and no bytes.
    if (found.offence != WELL_FORMED) {
        found.source = c.from;
        found.target = c.to;
        *verdict = found;
        outcome.status = STATUS_NOT_WELL_FORMED;
        return outcome;
    }
    outcome.status = STATUS_OK;
    outcome.bytes = written;
    return outcome;
}

Verdict judge(Encoding source, int translate, const std::string& file) {
    bool euc_source = source == ENCODING_EUC_JP;
    // With translate, each source has one rule of its own: CR LF offends in EUC-JP, data after
    // 0x1A in Shift_JIS. Three-byte characters are off, so 0x8F offends as a first byte.
    Verdict own = euc_source ? judge_euc(translate != 0, false, file, false, &ignored_evidence())
                             : judge_sjis(translate != 0, file);
    // The looks-like readings: no CR LF rule, the end-mark rule where the source has it.
    return looks_like(source, !euc_source && translate != 0, file, own);
}

}  // namespace reference
