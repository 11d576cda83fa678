#!/bin/bash
# The C++ sources as .clang-format lays them out: a file that differs fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v clang-format >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq clang-format >/dev/null
fi
git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "-- every source is formatted"
