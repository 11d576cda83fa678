// The kernel sets of x86-64, the best first; the wide ones only where the processor has what
// they need, which the processor tells (cpuid, through the compiler's builtins, which also ask
// whether the system saves the wide registers).
#include <array>
#include <cstddef>

#include "codec/kernels-x86.h"

namespace {

struct Sets {
    std::array<Kernels, 4> sets;
    std::size_t count = 0;
};

}  // namespace

std::span<const Kernels> built_kernel_sets() {
    static const Kernels sets[] = {AVX512_KERNELS, AVX2_KERNELS, SSE2_KERNELS, SCALAR_KERNELS};
    return sets;
}

// Made at the first call, so that no other file's initialisation finds it empty.
std::span<const Kernels> kernel_sets() {
    static const Sets runnable = [] {
        Sets made;
        for (const Kernels& set : built_kernel_sets()) {
            if (runs_here(set)) made.sets[made.count++] = set;
        }
        return made;
    }();
    return {runnable.sets.data(), runnable.count};
}
