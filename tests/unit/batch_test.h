// What the batch's portable tests and their POSIX ones share: the copy back as the batch asks
// for it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "batch/copy_back.h"
#include "harness.h"
#include "platform/file.h"

namespace batch_test {

class CopyOver : public ::testing::Test {
  protected:
    harness::TempDir dir;
    std::string source = dir / "source";
    void SetUp() override { harness::write_file(source, "new contents\n"); }
    // The copy back as the batch asks for it: the target as it was listed a moment ago.
    int copy(const std::string& from, const std::string& target) {
        platform::FileIdentity from_identity, listed, now;
        platform::identity_at(from.c_str(), &from_identity);
        platform::identity_at(target.c_str(), &listed);
        return copy_back(from.c_str(), from_identity, target.c_str(), listed, &now);
    }
};

}  // namespace batch_test
