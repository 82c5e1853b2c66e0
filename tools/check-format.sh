#!/bin/sh
# Checks that every C++ source in the repository is formatted as .clang-format says, with
# clang-format 14 (Debian 12's). Without clang-format the check is skipped with a message,
# except in CI (CI set), where that is a failure.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
    case "${CI:-}" in
    "" | false | 0)
        echo "check-format: clang-format is not installed; the format check is skipped" >&2
        exit 0
        ;;
    esac
    echo "check-format: clang-format is not installed, and CI needs the format check" >&2
    exit 1
fi
clang-format --version
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "check-format: every source is formatted"
