#!/usr/bin/env bash
# Packs the Windows build into dist/kel-VERSION-windows-x86_64.zip: one folder holding
# kel.exe, the DLLs it loads, the data folder, the README and the licences (the game's and
# those of the libraries it carries).
# Usage: tools/dist/win-zip.sh WINDOWS_BUILD_DIR LIBRARIES_PREFIX   (DIST_DIR)
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=$1 prefix=$2
name="kel-$version"
zip="$dist/kel-$version-windows-x86_64.zip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
top="$work/$name"
mkdir -p "$top/data" "$top/licences"

x86_64-w64-mingw32-strip -o "$top/kel.exe" "$build/src/platform/kel.exe"
# Exactly the DLLs kel.exe names that are not Windows's own.
for dll in $(x86_64-w64-mingw32-objdump -p "$top/kel.exe" | sed -n 's/^\tDLL Name: //p'); do
    if [ -f "$prefix/bin/$dll" ]; then
        x86_64-w64-mingw32-strip -o "$top/$dll" "$prefix/bin/$dll"
    fi
done
cp "$build"/data-dist/{plate.kel,plate.plt,alpha.kel,hiscores.kel} "$top/data/"
# Windows's own editor wants its lines ended the DOS way.
sed 's/$/\r/' "$repo/README.md" >"$top/README.txt"
sed 's/$/\r/' "$repo/LICENSE" >"$top/LICENSE.txt"
for f in "$prefix"/licences/*.txt; do
    sed 's/$/\r/' "$f" >"$top/licences/$(basename "$f")"
done
sed 's/$/\r/' "$prefix/versions.txt" >"$top/licences/versions.txt"

clamp_times "$work"
rm -f "$zip"
(cd "$work" && find "$name" -print | LC_ALL=C sort | zip -X -q -9 "$zip" -@)
echo "$zip"
