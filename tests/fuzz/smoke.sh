#!/bin/sh
# The short fuzz run of continuous integration: builds the fuzz preset and gives every
# target FUZZ_SMOKE_SECONDS (default 5), two at a time. `make fuzz` is the longer run.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${JOBS:-2}" >/dev/null
exec tests/fuzz/run.sh build/fuzz "${FUZZ_SMOKE_SECONDS:-5}" 2
