#!/bin/bash
# Packages: lints the manual pages (mandoc, and groff with its default device and the
# terminal's: any warning fails) and checks that they render; builds the Debian package, holds it to lintian (any error or warning fails) and checks
# the command's hardening, installs it on this machine and runs the installed command once on a
# copy of the sample; then the Windows zip, where the project has a win32 preset.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -ne 0 ]; then
    echo "40-package.sh installs the package with dpkg: run it as root" >&2
    exit 1
fi

scripts/setup package

echo "-- the manual pages: no warning from mandoc or groff, and they render"
for page in man/kotobane.1 man/ja/kotobane.1; do
    # mandoc's style notes stay quiet: Japanese text has no spaces to break its long lines at.
    if ! warnings=$(mandoc -Tlint -W warning "$page" 2>&1) || [ -n "$warnings" ]; then
        echo "$page: $warnings" >&2
        exit 1
    fi
    # Plain groff (its default device, the coding line read by -k) and the terminal's.
    for device in "" -Tutf8; do
        # shellcheck disable=SC2086
        warnings=$(groff -k -ww -z -man $device "$page" 2>&1)
        if [ -n "$warnings" ]; then
            echo "$page (groff $device): $warnings" >&2
            exit 1
        fi
    done
    # grep reads to the end (no -q): with pipefail, a writer cut off early would fail the step.
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | grep kotobane >/dev/null
done

echo "-- the Debian package"
build=build/package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOTOBANE_TESTS=OFF -DKOTOBANE_WERROR=ON >/dev/null
cmake --build "$build" -j8
rm -f "$build"/kotobane_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/kotobane_*.deb)
contents=$(dpkg-deb -c "$deb")
for member in usr/share/man/ja/man1/kotobane.1.gz usr/share/doc/kotobane/copyright \
    usr/share/doc/kotobane/changelog.gz usr/share/doc/kotobane/README.md.gz \
    usr/share/bash-completion/completions/kotobane; do
    grep -q " \./$member\$" <<<"$contents" || { echo "$deb lacks $member" >&2; exit 1; }
done
# Every tag is shown, the informational ones too; an error or a warning fails the step.
# lintian keeps a cache of the ELF files it read in TMPDIR and leaves it there: give it one of
# the build's own.
mkdir -p "$build/lintian-tmp"
TMPDIR="$build/lintian-tmp" lintian --fail-on error,warning --info --display-level '>=pedantic' "$deb"
rm -rf "$build/lintian-tmp"

echo "-- the packaged command: hardened and stripped"
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
binary="$unpacked/usr/bin/kotobane"
LC_ALL=C readelf -h "$binary" | grep -q 'Type: *DYN' || { echo "not PIE" >&2; exit 1; }
LC_ALL=C readelf -l -W "$binary" | grep -q GNU_RELRO || { echo "no RELRO" >&2; exit 1; }
LC_ALL=C readelf -d "$binary" | grep -q 'BIND_NOW' || { echo "not bound now" >&2; exit 1; }
symbols=$(LC_ALL=C readelf --dyn-syms -W "$binary")
grep -q '__stack_chk_fail' <<<"$symbols" || { echo "no stack protector" >&2; exit 1; }
grep -qE '__[a-z0-9]+_chk@' <<<"$symbols" || { echo "no fortified call" >&2; exit 1; }
sections=$(LC_ALL=C readelf -S -W "$binary")
if grep -qE '\.(symtab|comment|debug_[a-z]+) ' <<<"$sections"; then
    echo "not stripped" >&2
    exit 1
fi
rm -rf "$unpacked"
dpkg -i "$deb"
trap 'dpkg -r kotobane >/dev/null || true' EXIT
test -x /usr/bin/kotobane
man -w kotobane >/dev/null
LC_ALL=C.UTF-8 man -w -L ja kotobane | grep '/ja/' >/dev/null

echo "-- the installed command on a copy of the sample"
work=$(mktemp -d)
tmp=$(mktemp -d)
cp samples/sample-euc.txt "$work/sample.txt"
(cd "$work" && TMPDIR="$tmp" /usr/bin/kotobane /D sample.txt) >"$work/out" 2>"$work/err"
grep -qx 'sample.txt' "$work/out"
iconv -f EUC-JP -t SHIFT_JIS samples/sample-euc.txt | sed 's/$/\r/' >"$work/expected"
cmp "$work/expected" "$work/sample.txt"
[ -z "$(ls -A "$tmp")" ]
(cd "$work" && TMPDIR="$tmp" /usr/bin/kotobane /U sample.txt) >/dev/null 2>&1
cmp samples/sample-euc.txt "$work/sample.txt"
rm -rf "$work" "$tmp"

echo "-- the Windows zip"
if grep -q '"name": "win32"' CMakePresets.json; then
    winbuild=build/package-win32
    cmake --preset win32 -B "$winbuild" -DCMAKE_BUILD_TYPE=Release -DKOTOBANE_TESTS=OFF \
        -DKOTOBANE_WERROR=ON >/dev/null
    cmake --build "$winbuild" -j8
    rm -f "$winbuild"/kotobane-*-win32.zip
    (cd "$winbuild" && cpack -G ZIP)
    zip=$(ls "$winbuild"/kotobane-*-win32.zip)
    listing=$(unzip -Z1 "$zip")
    for member in kotobane.exe kotobane.txt kotobane-ja.txt LICENSE.txt README.txt; do
        grep -q "/$member\$" <<<"$listing" || { echo "$zip lacks $member" >&2; exit 1; }
    done
    unzip -p "$zip" '*/kotobane.txt' | grep 'EXIT STATUS' >/dev/null
else
    echo "no win32 preset: skipped"
fi
