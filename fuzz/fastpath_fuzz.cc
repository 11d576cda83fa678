// libFuzzer target: the arithmetic pair's converters on every kernel set (the scalar one and every
// vector one) against the per-byte converters and the reference model, on every input, in both
// directions and both modes. The first three bytes of an input choose a filler and its length (up
// to three stream buffers), so that the rest of the input lands at every offset around the block
// ends of the input and, with the fillers that change length, of the output.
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

using fuzz::Files;
using fuzz::slurp;
using fuzz::spill;

const fuzz::Files& files() {
    return fuzz::files("fastpath-fuzz");
}

// ASCII; an EUC-JP pair, a Shift_JIS pair, ASCII and pairs mixed (the vector paths' runs);
// LF (CR LF in text); Shift_JIS katakana (two bytes each in EUC-JP), a byte that Shift_JIS
// drops and EUC-JP katakana (one byte each in Shift_JIS), which move the output's block ends
// against the input's.
const char* const FILLERS[] = {"a",  "\xA4\xA2", "\x82\xA0", "ab\xB0\xA1\x88\x9F",
                               "\n", "\xB1",     "\x80",     "\x8E\xB1"};
constexpr std::size_t FILLER_COUNT = sizeof FILLERS / sizeof FILLERS[0];

[[noreturn]] void mismatch(const char* what, bool to_sjis, int translate, const char* path,
                           std::size_t size, const reference::Outcome& got,
                           const reference::Outcome& want) {
    std::fprintf(stderr,
                 "mismatch of the %s: %s%s on the %s path, size %zu: status %d, %zu "
                 "bytes; the model status %d, %zu bytes\n",
                 what, to_sjis ? "/D" : "/U", translate ? "" : " /C", path, size, got.status,
                 got.bytes.size(), want.status, want.bytes.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::size_t pad = (data[0] | (std::size_t{data[1]} << 8)) % (3 * STREAM_BUFFER_SIZE);
    std::string filler = FILLERS[data[2] % FILLER_COUNT];
    std::string text;
    while (text.size() < pad) text += filler;
    text.append(reinterpret_cast<const char*>(data + 3), size - 3);

    const Files& f = files();
    if (!spill(f.source, text)) std::abort();
    for (bool to_sjis : {false, true}) {
        for (int translate : {0, 1}) {
            reference::Outcome want =
                to_sjis ? reference::to_sjis(translate, text) : reference::to_euc(translate, text);
            reference::Outcome slow;
            slow.status =
                to_sjis ? reference::per_byte_to_sjis(translate, f.source.c_str(), f.target.c_str())
                        : reference::per_byte_to_euc(translate, f.source.c_str(), f.target.c_str());
            slow.bytes = slurp(f.target);
            if (!(slow == want)) {
                mismatch("per-byte converter", to_sjis, translate, "per-byte", text.size(), slow,
                         want);
            }
            Conversion c;
            c.from = to_sjis ? ENCODING_EUC_JP : ENCODING_SHIFT_JIS;
            c.to = to_sjis ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
            c.lines = translate == 0 ? LINES_KEPT : to_sjis ? LINES_TO_WINDOWS : LINES_TO_UNIX;
            // Without --force the same bytes, unless the judgement places the text in another
            // encoding: then the file is refused with what it looks like, on every kernel set.
            Verdict judged = reference::judge(c.from, translate, text);
            bool looks_other =
                judged.offence == LOOKS_LIKE_EUC || judged.offence == LOOKS_LIKE_SJIS ||
                judged.offence == LOOKS_LIKE_UTF8 || judged.offence == LOOKS_LIKE_WIDE;
            for (const Kernels& set : reference::EveryKernelSet()) {
                select_kernels(set);
                c.verification = VERIFY_FORCE;
                reference::Outcome got;
                got.status = convert(c, f.source.c_str(), f.target.c_str(), {}, nullptr);
                got.bytes = slurp(f.target);
                if (!(got == want)) {
                    mismatch("converter", to_sjis, translate, set.name, text.size(), got, want);
                }
                c.verification = VERIFY_NONE;
                Verdict verdict;
                got.status = convert(c, f.source.c_str(), f.target.c_str(), {}, &verdict);
                got.bytes = slurp(f.target);
                if (got.status == STATUS_NOT_WELL_FORMED) {
                    if (!looks_other || !verdict.forcible || verdict.offence != judged.offence ||
                        verdict.offset != judged.offset) {
                        mismatch("guard", to_sjis, translate, set.name, text.size(), got, want);
                    }
                } else if (!(got == want) || (looks_other && want.status == STATUS_OK &&
                                              judged.offence != LOOKS_LIKE_UTF8)) {
                    mismatch("guard", to_sjis, translate, set.name, text.size(), got, want);
                }
            }
        }
    }
    return 0;
}
