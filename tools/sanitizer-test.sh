#!/bin/sh
# Runs the tests of a sanitizer preset (asan, tsan) and fails on any report. The presets send
# every report, from the tests and from the programs they start (the game that a window
# test plays, say), to files in the build's sanitizer-logs folder, so that none is lost in a
# child's output; this prints them.
# Usage: tools/sanitizer-test.sh PRESET [CTEST ARGUMENTS...]
set -u
preset=$1
shift
logs=build/$preset/sanitizer-logs
mkdir -p "$logs"
rm -f "$logs"/*
status=0
ctest --preset "$preset" "$@" || status=1
for report in "$logs"/*; do
    [ -e "$report" ] || continue
    echo "== sanitizer report: $report"
    cat "$report"
    status=1
done
exit $status
