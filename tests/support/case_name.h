// The names of the cases of a parameterised test, for INSTANTIATE_TEST_SUITE_P: each case's own
// `name`, so that a test's name says which case it runs and stays the same from build to build.
#pragma once

#include <string>

namespace harness {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

}  // namespace harness
