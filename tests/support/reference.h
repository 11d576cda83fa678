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

#include "codec/bulk.h"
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

// Each bulk path of the converters in turn: `for (const BulkPath& path : EveryBulkPath())`,
// with select_bulk_path(path) in the loop; the best path is selected again at the end.
class EveryBulkPath {
  public:
    EveryBulkPath() = default;
    ~EveryBulkPath() { select_bulk_path(bulk_paths().front()); }
    EveryBulkPath(const EveryBulkPath&) = delete;
    EveryBulkPath& operator=(const EveryBulkPath&) = delete;
    std::span<const BulkPath>::iterator begin() const { return paths_.begin(); }
    std::span<const BulkPath>::iterator end() const { return paths_.end(); }

  private:
    std::span<const BulkPath> paths_ = bulk_paths();
};

// The verdict on a whole file as the source of the direction that reads `source`.
Verdict judge(SourceEncoding source, int translate, const std::string& file);

// Each check path in turn, as EveryBulkPath does for the converters.
class EveryCheckPath {
  public:
    EveryCheckPath() = default;
    ~EveryCheckPath() { select_check_path(check_paths().front()); }
    EveryCheckPath(const EveryCheckPath&) = delete;
    EveryCheckPath& operator=(const EveryCheckPath&) = delete;
    std::span<const CheckPath>::iterator begin() const { return paths_.begin(); }
    std::span<const CheckPath>::iterator end() const { return paths_.end(); }

  private:
    std::span<const CheckPath> paths_ = check_paths();
};

}  // namespace reference
