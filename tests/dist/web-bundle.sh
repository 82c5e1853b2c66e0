#!/usr/bin/env bash
# The web bundle as a site's owner meets it: unpacked as it is and served by Python's plain
# static server, it passes the browser tests (which take every file of the page from that
# server; only their own demo files come from beside it).
# Usage: tests/dist/web-bundle.sh WEB_ZIP
set -euo pipefail
zip=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kel-webzip-XXXXXX")
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
site=$(echo "$work"/kel-*-web)
[ -f "$site/index.html" ] || {
    echo "no index.html in $zip" >&2
    exit 1
}

# Port 0: the system picks a free one, and the server says which.
mkfifo "$work/said"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$work/said" 2>"$work/server.log" &
server=$!
read -r -t 30 line <"$work/said" || {
    echo "the static server did not start: $(cat "$work/server.log")" >&2
    exit 1
}
cat "$work/said" >/dev/null &
port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' <<<"$line")
[ -n "$port" ] || {
    echo "the static server said: $line" >&2
    exit 1
}
echo "serving the unpacked bundle at http://127.0.0.1:$port/"
make -C "$repo" --no-print-directory web-test WEB_TEST_DIR="$site" \
    WEB_TEST_UPSTREAM="http://127.0.0.1:$port/"
