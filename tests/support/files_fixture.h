// The fixture that most end-to-end tests share: a directory of files to convert and a
// temporary directory of the run's own (TMPDIR), both removed afterwards, the command run in
// them, and the files read and written by name. `Base` is ::testing::Test, or TestWithParam
// for a table of cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace harness {

template <typename Base = ::testing::Test>
class FilesFixture : public Base {
  protected:
    TempDir dir, tmp;
    RunResult run(const std::vector<std::string>& args) {
        return harness::run(args, in_dirs(dir.path(), tmp.path()));
    }
    std::string file(const std::string& name) { return read_file(dir / name); }
    void put(const std::string& name, const std::string& bytes) { write_file(dir / name, bytes); }
};

}  // namespace harness
