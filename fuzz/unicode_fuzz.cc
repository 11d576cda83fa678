// libFuzzer target: the pairs through Unicode on every kernel set against the character rule
// taken over the whole file in memory (reference::through_unicode): the status, the verdict
// and the bytes written, converted strictly and judged only, for every direction, line rule
// and byte order mark that the input's first byte chooses. Its second and third bytes choose a
// plain filler and its length (near the start, or the end of the first or second stream
// buffer), so that the rest lands at every offset around the block ends of the input and,
// with the fillers that change length, of the output.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/codec.h"
#include "codec/kernels.h"
#include "fuzz_files.h"
#include "reference.h"
#include "stream/text_stream.h"

namespace {

using fuzz::slurp;
using fuzz::spill;

const fuzz::Files& files() {
    return fuzz::files("unicode-fuzz");
}

// Plain characters of each encoding, by Encoding: ASCII, a kana, a kanji, a line end.
const char* const FILLERS[ENCODING_COUNT][4] = {
    {"a", "\x82\xA0", "\x93\xFA", "\n"},
    {"a", "\xA4\xA2", "\xC6\xFC", "\n"},
    {"a", "\x82\xA0", "\x87\x40", "\n"},
    {"a", "\xE3\x81\x82", "\xE6\x97\xA5", "\n"},
};

[[noreturn]] void mismatch(const char* what, const Conversion& c, const char* set, std::size_t size,
                           int status, int wanted, const Verdict& got, const Verdict& want) {
    std::fprintf(stderr,
                 "mismatch of the %s: %d to %d, lines %d, bom %d, on the %s set, size %zu: "
                 "status %d, offence %d at %llu; the model status %d, offence %d at %llu\n",
                 what, c.from, c.to, c.lines, c.bom ? 1 : 0, set, size, status, got.offence,
                 static_cast<unsigned long long>(got.offset), wanted, want.offence,
                 static_cast<unsigned long long>(want.offset));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    Conversion c;
    c.from = static_cast<Encoding>(data[0] & 3);
    c.to = static_cast<Encoding>((data[0] >> 2) & 3);
    if (is_arithmetic_pair(c.from, c.to)) return 0;
    c.lines = static_cast<LineRule>(((data[0] >> 4) & 3) % 3);
    c.bom = (data[0] & 0x40) != 0;
    // Within 512 bytes of the start or of the end of the first or the second stream buffer.
    std::size_t near = static_cast<std::size_t>((data[2] >> 4) % 3) * STREAM_BUFFER_SIZE;
    std::size_t delta = data[1] | (static_cast<std::size_t>(data[2] & 0x04) << 6);
    std::size_t pad = near >= 256 ? near - 256 + delta : delta;
    std::string filler = FILLERS[c.from][data[2] & 3];
    std::string text;
    while (text.size() < pad) text += filler;
    text.append(reinterpret_cast<const char*>(data + 3), size - 3);

    const fuzz::Files& f = files();
    if (!spill(f.source, text)) std::abort();
    Verdict want;
    reference::Outcome model = reference::through_unicode(c, text, &want);
    for (const Kernels& set : reference::EveryKernelSet()) {
        select_kernels(set);
        Verdict got;
        c.verification = VERIFY_STRICT;
        ConversionStatus status = convert(c, f.source.c_str(), f.target.c_str(), {}, &got);
        if (status != model.status || !(got == want)) {
            mismatch("conversion", c, set.name, text.size(), status, model.status, got, want);
        }
        if (status == STATUS_OK && slurp(f.target) != model.bytes) {
            mismatch("conversion's bytes", c, set.name, text.size(), status, model.status, got,
                     want);
        }
        c.verification = VERIFY_ONLY;
        status = convert(c, f.source.c_str(), nullptr, {}, &got);
        if (status != model.status || !(got == want)) {
            mismatch("judging", c, set.name, text.size(), status, model.status, got, want);
        }
    }
    return 0;
}
