#!/usr/bin/env bash
# Packs the browser build into dist/kel-VERSION-web.zip: one folder of static files that
# any web server can serve as they are, with a note on hosting them. Every local file the
# page names must be in it.
# Usage: tools/dist/web-zip.sh WEB_BUILD_DIR   (DIST_DIR)
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=$1
name="kel-$version-web"
zip="$dist/$name.zip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
top="$work/$name"

cmake --install "$build" --prefix "$top" >/dev/null
cp "$repo/tools/dist/HOSTING.txt" "$top/HOSTING.txt"
# The files the page loads by name: its scripts, styles and icons.
missing=0
for ref in $(grep -oE '(src|href)="[^"#?:]+"' "$top/index.html" | sed -E 's/^[a-z]+="(.*)"$/\1/'); do
    [ -f "$top/$ref" ] || {
        echo "web-zip.sh: index.html loads $ref, which the build does not install" >&2
        missing=1
    }
done
for f in index.html kel.js kel.wasm; do
    [ -f "$top/$f" ] || {
        echo "web-zip.sh: the bundle has no $f" >&2
        missing=1
    }
done
[ "$missing" = 0 ]

clamp_times "$work"
rm -f "$zip"
(cd "$work" && find "$name" -print | LC_ALL=C sort | zip -X -q -9 "$zip" -@)
echo "$zip"
