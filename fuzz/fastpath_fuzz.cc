// libFuzzer target: the converters' bulk paths against the per-byte loops and the model of
// the rules, on every input, in both directions and both modes. The first three bytes of an
// input choose a filler and its length (up to three blocks), so that the rest of the input
// lands at every offset around the 4096-byte block ends of the input and of the output.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fastpath_reference.h"

namespace {

struct Files {
    std::string dir;
    std::string source;
    std::string target;
};

const Files& files() {
    static Files made = [] {
        Files f;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/fastpath-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        f.dir = pattern;
        f.source = f.dir + "/source";
        f.target = f.dir + "/target";
        std::atexit([] {
            std::remove(files().source.c_str());
            std::remove(files().target.c_str());
            ::rmdir(files().dir.c_str());
        });
        return f;
    }();
    return made;
}

// ASCII; Shift_JIS katakana (two bytes each in EUC-JP); an EUC-JP pair; LF (CR LF in text).
const char* const FILLERS[] = {"a", "\xB1", "\xA4\xA2", "\n"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::size_t pad = (data[0] | (std::size_t{data[1]} << 8)) % (3 * STREAM_BUFFER_SIZE);
    std::string filler = FILLERS[data[2] % 4];
    std::string text;
    while (text.size() < pad) text += filler;
    text.append(reinterpret_cast<const char*>(data + 3), size - 3);

    const Files& f = files();
    if (!fastpath::spill(f.source, text)) std::abort();
    for (bool to_sjis : {false, true}) {
        for (int translate : {0, 1}) {
            fastpath::Comparison c =
                fastpath::compare(to_sjis, translate, f.source, f.target, text);
            if (!(c.fast == c.per_byte) || !(c.fast == c.model)) {
                std::fprintf(stderr,
                             "mismatch: %s%s, size %zu: status fast %d per-byte %d model %d, "
                             "lengths %zu %zu %zu\n",
                             to_sjis ? "/D" : "/U", translate ? "" : " /C", text.size(),
                             c.fast.status, c.per_byte.status, c.model.status, c.fast.bytes.size(),
                             c.per_byte.bytes.size(), c.model.bytes.size());
                std::abort();
            }
        }
    }
    return 0;
}
