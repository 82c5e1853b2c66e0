#!/usr/bin/env bash
# make dist-test: proves the release artifacts in dist/ the way players meet them.
#   deb     the Debian package installs, replays the regression demos, shows its manual page
#           and removes cleanly (tests/dist/deb-test.sh; needs root)
#   wine    kel.exe from the Windows zip replays every regression demo under Wine to the
#           Linux build's bytes (tests/dist/wine-replay.sh)
#   window  kel.exe's window under Wine shows the headless picture, and its scores live
#           where a Windows game keeps them (tests/dist/wine-window.sh)
#   web     the web bundle, unpacked and served by a plain static server, passes the
#           browser tests (tests/dist/web-bundle.sh)
# Usage: tests/dist/run.sh [deb] [wine] [window] [web]   (all four when none is named)
set -euo pipefail
cd "$(dirname "$0")/../.."
version=$(sed -n 's/^project(kel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="dist/kel_${version}_$(dpkg --print-architecture).deb"
zip="dist/kel-$version-windows-x86_64.zip"
web="dist/kel-$version-web.zip"
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(deb wine window web)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

need() {
    [ -f "$1" ] || {
        echo "no $1: make dist builds it" >&2
        exit 1
    }
}

# The Linux builds the artifacts are measured against.
for s in "${steps[@]}"; do
    case "$s" in
    deb)
        need "$deb"
        cmake --preset debug >/dev/null
        cmake --build --preset debug -j"$jobs" --target kel_regress >/dev/null
        ;;
    wine | window)
        need "$zip"
        cmake --preset release >/dev/null
        cmake --build --preset release -j"$jobs" --target kel kel_data >/dev/null
        cmake --preset debug >/dev/null
        cmake --build --preset debug -j"$jobs" --target kel_share_loops >/dev/null
        ;;
    web) need "$web" ;;
    *)
        echo "unknown step $s (deb, wine, window, web)" >&2
        exit 2
        ;;
    esac
done

passed=0 failed=0 times=""
for s in "${steps[@]}"; do
    echo "== $s"
    start=$(date +%s)
    case "$s" in
    deb) cmd=(tests/dist/deb-test.sh "$deb" build/debug/tests/regress/kel_regress) ;;
    wine)
        cmd=(tests/dist/wine-replay.sh "$zip" build/release/src/platform/kel build/release/data-dist
            build/debug/tests/share/kel_share_loops)
        ;;
    window) cmd=(tests/dist/wine-window.sh "$zip" build/dist-test) ;;
    web) cmd=(tests/dist/web-bundle.sh "$web") ;;
    esac
    if "${cmd[@]}"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "== $s FAILED"
    fi
    times+=" $s $(($(date +%s) - start)) s;"
done
echo "== release tests:$times"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
