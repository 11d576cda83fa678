// The reference that the converters are held against, by the unit tests and the fuzz target:
// slow and plain. Each direction is a model that takes the bytes one at a time, written from
// the byte arithmetic alone (it shares no code with the converters); the streams' text mode is
// a rule over the whole file. Beside it, the per-byte converters: the same model driven
// through the real streams, one read_byte per byte read and one write_byte per byte written,
// for what the file holds when a write fails part way. And the verdict of the well-formedness
// check, parsed from the whole file by index, its line and column counted afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "codec/codec.h"
#include "codec/kernels.h"
#include "codec/verdict.h"
#include "codec/wellformed.h"

namespace reference {

struct Outcome {
    int status = 0;     // a ConversionStatus
    std::string bytes;  // what the target holds
    bool operator==(const Outcome&) const = default;
};

// Shift_JIS to EUC-JP: take() gets each byte that the source delivers, puts what is written
// for it (none, one or two bytes) in `written` and gives their count; inside() is true after a
// lead byte, where the data must not end.
class ToEuc {
  public:
    int take(std::uint8_t byte, std::uint8_t written[2]);
    bool inside() const { return lead_ >= 0; }

  private:
    int lead_ = -1;
};

// EUC-JP to Shift_JIS, the same way: every byte of 0x80..0xFF opens a two-byte character.
class ToSjis {
  public:
    int take(std::uint8_t byte, std::uint8_t written[2]);
    bool inside() const { return first_ >= 0; }

  private:
    int first_ = -1;
};

// What a stream opened with "rt" delivers of a whole file: the bytes before the first 0x1A,
// less every CR that stands right before an LF.
std::string text_mode_read(const std::string& file);
// What a stream opened with "wt" puts in the file: a CR before every LF.
std::string text_mode_write(const std::string& written);

// A whole conversion of a file's bytes, the modes of the streams included.
Outcome to_euc(int translate, const std::string& file);
Outcome to_sjis(int translate, const std::string& file);

// The per-byte converters, from one file into another through the streams; the status.
int per_byte_to_euc(int translate, const char* source, const char* target);
int per_byte_to_sjis(int translate, const char* source, const char* target);

// The verdict on a whole file as the source of the direction that reads `source`.
Verdict judge(Encoding source, int translate, const std::string& file);

// A conversion through Unicode of a whole file: the character rule of the direction
// (codec/unicode_rules.h) taken from the front of the file in memory, one character after
// the other, with the byte order mark, the line rule and the looks-like readings written here
// again. The bytes mean something only with STATUS_OK; the verdict is WELL_FORMED then.
Outcome through_unicode(const Conversion& c, const std::string& file, Verdict* verdict);

// The first offence of a whole file read as `encoding` under the line rule, as the readings
// of a recognition judge it (the character rule of each character in turn; no looks-like
// verdict), with its encoding named; WELL_FORMED when there is none.
Verdict first_offence(Encoding encoding, LineRule lines, const std::string& file);

// Whether the file is well-formed UTF-8 (with the end-mark rule, nothing after a 0x1A), and
// its first character of two bytes or more as a LOOKS_LIKE_UTF8 verdict.
bool judge_utf8(bool mark_rule, const std::string& file, Verdict* first_multibyte);

// Each kernel set in turn: `for (const Kernels& set : EveryKernelSet())`, with
// select_kernels(set) in the loop; the best set is selected again at the end.
class EveryKernelSet {
  public:
    EveryKernelSet() = default;
    ~EveryKernelSet() { select_kernels(kernel_sets().front()); }
    EveryKernelSet(const EveryKernelSet&) = delete;
    EveryKernelSet& operator=(const EveryKernelSet&) = delete;
    std::span<const Kernels>::iterator begin() const { return sets_.begin(); }
    std::span<const Kernels>::iterator end() const { return sets_.end(); }

  private:
    std::span<const Kernels> sets_ = kernel_sets();
};

}  // namespace reference
