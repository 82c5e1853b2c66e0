#!/bin/sh
# Refreshes the expected traces and snapshot hashes after an intended change of behaviour.
# Usage: tests/regress/update.sh BUILD_DIR
set -eu
build=${1:-build/debug}
KEL_REGRESS_UPDATE=1 "$build/tests/regress/kel_regress"
echo "Expectations refreshed in tests/regress/expected; review the diff before committing."
