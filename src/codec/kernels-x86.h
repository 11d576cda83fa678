// The kernel sets of x86-64: SSE2, which every processor of the target has, and the wider ones
// that kernel_sets-x86.cc offers only where the processor has what they need.
#pragma once

#include "codec/kernels.h"

// 16 bytes at a time (kernels-sse2.cc).
extern const Kernels SSE2_KERNELS;
// 32 bytes at a time, with BMI1, BMI2 and POPCNT (kernels-avx2.cc).
extern const Kernels AVX2_KERNELS;
// 64 bytes at a time, with AVX-512 F, BW, VL, VBMI and VBMI2, BMI1, BMI2 and POPCNT
// (kernels-avx512.cc).
extern const Kernels AVX512_KERNELS;
