// The tests of the kernels run once per kernel set of the build, each named by its set
// (".../scalar", ".../sse2", ".../avx2", ".../avx512"): a fixture of KernelTest selects its set
// before the test and the best set again after it, and skips the test on a processor that
// cannot run the set.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/kernels.h"

namespace harness {

inline std::vector<const Kernels*> every_kernel_set() {
    std::vector<const Kernels*> sets;
    for (const Kernels& set : built_kernel_sets()) sets.push_back(&set);
    return sets;
}

struct KernelName {
    std::string operator()(const ::testing::TestParamInfo<const Kernels*>& info) const {
        return info.param->name;
    }
};

class KernelTest : public ::testing::TestWithParam<const Kernels*> {
  protected:
    void SetUp() override {
        if (!runs_here(*GetParam())) GTEST_SKIP() << "this processor cannot run the set";
        select_kernels(*GetParam());
    }
    void TearDown() override { select_kernels(kernel_sets().front()); }
};

}  // namespace harness

// Runs the tests of FIXTURE (a KernelTest) once per kernel set.
#define KOTOBANE_EVERY_KERNEL_SET(FIXTURE)                                                       \
    INSTANTIATE_TEST_SUITE_P(Kernels, FIXTURE, ::testing::ValuesIn(harness::every_kernel_set()), \
                             harness::KernelName())
