# shellcheck shell=bash
# What the release scripts share: the version, the time stamp every artifact carries, and
# where they go. Sourced by tools/dist/*.sh.
repo=$(cd "$(dirname "$0")/../.." && pwd)
dist=${DIST_DIR:-$repo/dist}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
version=$(sed -n 's/^project(kel VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
[ -n "$version" ] || {
    echo "no version in CMakeLists.txt" >&2
    exit 1
}
# The last commit's time, so that building the same source twice gives the same files.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct 2>/dev/null || stat -c %Y "$repo/CMakeLists.txt")
fi
export SOURCE_DATE_EPOCH
maintainer=${KEL_MAINTAINER:-"The kel developers <kel@example.org>"}
mkdir -p "$dist"

# Sets every file's time to SOURCE_DATE_EPOCH, for archives that do not depend on the day.
clamp_times() {
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
