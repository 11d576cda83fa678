// The loops of the directions that have no kernel, one instance per direction, each with its
// reader and writer inline.
#include <array>

#include "codec/unicode_rules.h"

namespace unicode {

namespace {

template <Encoding FROM, Encoding TO>
constexpr StatefulRunner runner() {
    if constexpr (has_kernels(FROM, TO)) {
        return nullptr;
    } else {
        return &stateful_run<FROM, TO>;
    }
}

template <Encoding FROM>
constexpr std::array<StatefulRunner, ENCODING_COUNT> runners_from() {
    return {
#define ENCODING(id, ...) runner<FROM, ENCODING_##id>(),
#include "codec/encodings.def"
#undef ENCODING
    };
}

constexpr std::array<std::array<StatefulRunner, ENCODING_COUNT>, ENCODING_COUNT> RUNNERS = {
#define ENCODING(id, ...) runners_from<ENCODING_##id>(),
#include "codec/encodings.def"
#undef ENCODING
};

}  // namespace

StatefulRunner stateful_runner(Encoding from, Encoding to) {
    return RUNNERS[from][to];
}

}  // namespace unicode
