// libFuzzer target: the arithmetic pair's well-formedness check on every kernel set (the vector
// ones and the scalar one) against the reference verdict, on every input, for both directions and
// both modes: in memory, whole and cut in two pieces where the input says; through check_file; and
// through the strict converters, whose target must be the plain conversion when the text is
// well-formed. The first four bytes of an input choose a well-formed filler of the encoding,
// its length and the cut, so that the rest of the input lands at every offset around the ends
// of the vector blocks (fillers of up to 1023 bytes) and, for the inputs whose second byte is
// 0xFE or 0xFF, of the streams' first and second chunks. The files, slow to make, are for the
// inputs whose third byte has its top three bits clear.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/codec.h"
#include "codec/kernels.h"
#include "codec/wellformed.h"
#include "fuzz_files.h"
#include "reference.h"
#include "stream/text_stream.h"

namespace {

using fuzz::Files;
using fuzz::slurp;
using fuzz::spill;

const fuzz::Files& files() {
    return fuzz::files("wellformed-fuzz");
}

// Well-formed in their encoding: ASCII, line ends, pairs, katakana, runs of both.
const char* const EUC_FILLERS[] = {"a", "\xA4\xA2", "\n", "\x8E\xB1", "ab\xB0\xA1", "\xFE\xFE\n"};
const char* const SJIS_FILLERS[] = {"a", "\x82\xA0", "\r\n", "\xB1", "ab\x88\x9F", "\xEF\xFC\n"};
constexpr std::size_t FILLER_COUNT = 6;

[[noreturn]] void mismatch(const char* what, Encoding source, int translate, const char* path,
                           std::size_t size, const Verdict& got, const Verdict& want) {
    std::fprintf(
        stderr,
        "mismatch of the %s: %s%s on the %s path, size %zu: offence %d at %llu (line "
        "%llu, column %llu); the reference offence %d at %llu (line %llu, column %llu)\n",
        what, source == ENCODING_EUC_JP ? "/D" : "/U", translate ? "" : " /C", path, size,
        got.offence, static_cast<unsigned long long>(got.offset),
        static_cast<unsigned long long>(got.line), static_cast<unsigned long long>(got.column),
        want.offence, static_cast<unsigned long long>(want.offset),
        static_cast<unsigned long long>(want.line), static_cast<unsigned long long>(want.column));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::size_t pad = data[1] >= 0xFE ? ((data[1] & 1) + 1) * STREAM_BUFFER_SIZE + data[0] - 128
                                      : data[0] + (static_cast<std::size_t>(data[1] & 3) << 8);
    const Files& f = files();
    for (Encoding source : {ENCODING_EUC_JP, ENCODING_SHIFT_JIS}) {
        const char* const* fillers = source == ENCODING_EUC_JP ? EUC_FILLERS : SJIS_FILLERS;
        std::string filler = fillers[data[2] % FILLER_COUNT];
        std::string text;
        while (text.size() < pad) text += filler;
        text.append(reinterpret_cast<const char*>(data + 4), size - 4);
        std::size_t cut = text.empty() ? 0 : (pad + data[3]) % (text.size() + 1);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        bool through_files = (data[2] & 0xE0) == 0;
        if (through_files && !spill(f.source, text)) std::abort();

        for (int translate : {0, 1}) {
            Verdict want = reference::judge(source, translate, text);
            bool well_formed = want.offence == WELL_FORMED;
            Conversion c;
            c.from = source;
            c.to = source == ENCODING_EUC_JP ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
            c.lines = translate == 0              ? LINES_KEPT
                      : source == ENCODING_EUC_JP ? LINES_TO_WINDOWS
                                                  : LINES_TO_UNIX;
            Verdict converted = want;
            if (!well_formed) {
                converted.source = c.from;
                converted.target = c.to;
            }
            for (const Kernels& set : reference::EveryKernelSet()) {
                select_kernels(set);
                const char* path_name = set.name;
                Verdict whole = check_bytes(source, translate, bytes, text.size());
                if (!(whole == want)) {
                    mismatch("check", source, translate, path_name, text.size(), whole, want);
                }
                WellFormedCheck pieces(source, translate);
                pieces.see(bytes, cut);
                pieces.see(bytes + cut, text.size() - cut);
                pieces.finish();
                if (!(pieces.verdict() == want)) {
                    mismatch("check in pieces", source, translate, path_name, text.size(),
                             pieces.verdict(), want);
                }

                if (!through_files) continue;
                Verdict got;
                c.verification = VERIFY_ONLY;
                ConversionStatus status = convert(c, f.source.c_str(), nullptr, {}, &got);
                if (status != (well_formed ? STATUS_OK : STATUS_NOT_WELL_FORMED) ||
                    !(got == converted)) {
                    mismatch("file check", source, translate, path_name, text.size(), got, want);
                }

                c.verification = VERIFY_STRICT;
                status = convert(c, f.source.c_str(), f.target.c_str(), {}, &got);
                if (status != (well_formed ? STATUS_OK : STATUS_NOT_WELL_FORMED) ||
                    !(got == converted)) {
                    mismatch("strict conversion", source, translate, path_name, text.size(), got,
                             want);
                }
                if (well_formed) {
                    reference::Outcome converted = source == ENCODING_EUC_JP
                                                       ? reference::to_sjis(translate, text)
                                                       : reference::to_euc(translate, text);
                    if (slurp(f.target) != converted.bytes) {
                        mismatch("strict conversion's bytes", source, translate, path_name,
                                 text.size(), got, want);
                    }
                }
            }
        }
    }
    return 0;
}
