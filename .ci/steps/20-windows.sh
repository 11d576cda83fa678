#!/bin/bash
# The 32-bit Windows console build: cross-built with mingw-w64 (i686), its unit tests run
# under 32-bit wine, and its end-to-end tests drive kotobane.exe under wine. The Japanese
# locale lets wine hand Shift_JIS names to the program (code page 932) for the path tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)

scripts/setup windows
echo "windows: tools ready after $(($(date +%s) - start)) s"

cmake --preset win32 -DKOTOBANE_WERROR=ON >/dev/null
cmake --build --preset win32
ctest --preset win32
echo "windows: done after $(($(date +%s) - start)) s"
