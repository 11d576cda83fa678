// The kernel sets of a target without vector units of its own: the scalar set alone.
#include "codec/kernels.h"

std::span<const Kernels> built_kernel_sets() {
    return {&SCALAR_KERNELS, 1};
}

std::span<const Kernels> kernel_sets() {
    return {&SCALAR_KERNELS, 1};
}
