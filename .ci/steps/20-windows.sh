#!/bin/bash
# The 32-bit Windows console build: cross-built with mingw-w64 (i686), its unit tests run
# under 32-bit wine, and its end-to-end tests drive kotobane.exe under wine. The Japanese
# locale lets wine hand Shift_JIS names to the program (code page 932) for the path tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)

if ! command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || ! command -v wine >/dev/null 2>&1 ||
    ! dpkg -s wine32:i386 >/dev/null 2>&1; then
    dpkg --add-architecture i386 && apt-get update &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y wine wine32:i386 g++-mingw-w64-i686
fi
if ! locale -a | grep -i '^ja_JP\.utf-\?8$' >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y locales
    sed -i 's/^# *\(ja_JP\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP\.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
    locale-gen
fi
echo "windows: tools ready after $(($(date +%s) - start)) s"

cmake --preset win32 -DKOTOBANE_WERROR=ON >/dev/null
cmake --build --preset win32
ctest --preset win32
echo "windows: done after $(($(date +%s) - start)) s"
