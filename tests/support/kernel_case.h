// The tests of the kernels run once per kernel set of the build, each named by its set
// (".../scalar", ".../sse2"): a fixture of KernelTest selects its set before the test and
// the best set again after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/kernels.h"

namespace harness {

inline std::vector<const Kernels*> every_kernel_set() {
    std::vector<const Kernels*> sets;
    for (const Kernels& set : kernel_sets()) sets.push_back(&set);
    return sets;
}

struct KernelName {
    std::string operator()(const ::testing::TestParamInfo<const Kernels*>& info) const {
        return info.param->name;
    }
};

class KernelTest : public ::testing::TestWithParam<const Kernels*> {
  protected:
    void SetUp() override { select_kernels(*GetParam()); }
    void TearDown() override { select_kernels(kernel_sets().front()); }
};

}  // namespace harness

// Runs the tests of FIXTURE (a KernelTest) once per kernel set.
#define KOTOBANE_EVERY_KERNEL_SET(FIXTURE)                                                       \
    INSTANTIATE_TEST_SUITE_P(Kernels, FIXTURE, ::testing::ValuesIn(harness::every_kernel_set()), \
                             harness::KernelName())
