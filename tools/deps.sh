#!/bin/sh
# Installs the Debian packages a build needs, when run as root; otherwise prints the
# apt-get command and fails. Usage: tools/deps.sh build|test|web|bench|win|dist|ci
set -eu
build="cmake g++ make pkg-config libsdl2-dev libx11-dev libpng-dev"
test="$build libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth xdotool imagemagick sox strace clang-format git"
web="$build emscripten nodejs npm chromium python3"
bench="$test python3 valgrind"
# The Windows build: the cross compiler, and apt-get source's unpacker for the libraries.
win="$build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev"
# Making and proving the release artifacts.
dist="$test $web $win lintian man-db zip unzip wine wine64"
# Everything .ci/run needs, installed at once (it proves release artifacts too).
ci="$dist"
case "${1:-build}" in
  build) want=$build ;;
  test) want=$test ;;
  web) want=$web ;;
  bench) want=$bench ;;
  win) want=$win ;;
  dist) want=$dist ;;
  ci) want=$ci ;;
  *) echo "usage: $0 build|test|web|bench|win|dist|ci" >&2; exit 2 ;;
esac
missing=""
for p in $want; do
  # Node.js from another source brings its own npm, which Debian's npm package conflicts with.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "These Debian packages are missing. Install them with:" >&2
  echo "  sudo apt-get install$missing" >&2
  exit 1
fi
