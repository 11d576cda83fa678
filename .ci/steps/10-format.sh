#!/bin/bash
# The C++ sources as .clang-format lays them out: a file that differs fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup format
git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "-- every source is formatted"
