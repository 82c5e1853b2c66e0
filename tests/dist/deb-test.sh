#!/usr/bin/env bash
# The Debian package as a player meets it, on this machine (as root): it installs with
# apt-get, the installed kel replays every regression demo to the expected traces and
# snapshot hashes, `man kel` shows the page with every option, a window started from any
# folder keeps the player's table in their own data folder, and the package removes
# cleanly. A kel already installed is removed first.
# Usage: tests/dist/deb-test.sh DEB REGRESS_TEST_PROGRAM
set -euo pipefail
deb=$(realpath "$1") regress=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
if [ "$(id -u)" -ne 0 ]; then
    echo "installing a package needs root" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d "${TMPDIR:-/tmp}/kel-deb-XXXXXX")
trap 'stop_xvfb; rm -rf "$work"' EXIT
kel=/usr/games/kel
data=/usr/share/games/kel
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | grep -v '/$' >"$work/files"

if dpkg-query -W -f '${Status}' kel 2>/dev/null | grep -q installed; then
    apt-get purge -y -qq kel >/dev/null
fi
installs() { apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 || ! cat "$work/install.log"; }
check "apt-get installs the package with its dependencies" installs

all_files_there() {
    local f missing=0
    while read -r f; do
        [ -e "$f" ] || {
            echo "     missing: $f"
            missing=1
        }
    done <"$work/files"
    [ "$missing" = 0 ] && [ -x "$kel" ] && [ -f "$data/plate.kel" ] &&
        [ -f /usr/share/applications/kel.desktop ] &&
        [ -f /usr/share/icons/hicolor/48x48/apps/kel.png ]
}
check "every file of the package is in place" all_files_there

version_names_revision() {
    local v
    v=$("$kel" --version)
    echo "     $v"
    [[ "$v" == "kel $version ("*")" ]]
}
check "kel --version names the version and the source revision" version_names_revision

replays() {
    KEL_REGRESS_KEL=$kel KEL_REGRESS_DATA=$data "$regress" >"$work/regress.log" 2>&1 || {
        grep -E '^\[  FAILED|Expected|Which is' "$work/regress.log" | head -20
        return 1
    }
    echo "     $(grep -E '^\[  PASSED' "$work/regress.log")"
}
check "the installed kel replays every regression demo as expected" replays

man_page() {
    local page option missing=0
    page=$(MANPAGER=cat MANWIDTH=100 man kel 2>&1) || {
        echo "     $page" | head -3
        return 1
    }
    grep -q "falling-block puzzle game" <<<"$page" || return 1
    for option in $("$kel" --help | awk '/^  -/ { print $1 }'); do
        grep -q -- "$option" <<<"$page" || {
            echo "     the page does not list $option"
            missing=1
        }
    done
    [ "$missing" = 0 ]
}
check "man kel shows the page, with every option kel --help lists" man_page

# Started from a folder without the game, the window reads the installed data and keeps
# the scores in the player's own folder, seeded with the installed table.
players_table() {
    start_xvfb "$work" || return 1
    mkdir -p "$work/home" "$work/elsewhere"
    (cd "$work/elsewhere" && env -u XDG_DATA_HOME HOME="$work/home" SDL_AUDIODRIVER=dummy \
        KEL_NO_MESSAGE_BOX=1 timeout 60 "$kel" --ticks 20 >"$work/window.log" 2>&1) || {
        cat "$work/window.log"
        return 1
    }
    cmp -s "$work/home/.local/share/kel/hiscores.kel" "$data/hiscores.kel" &&
        [ ! -e "$work/elsewhere/hiscores.kel" ]
}
check "a window started elsewhere keeps the scores in ~/.local/share/kel" players_table

removes() {
    apt-get remove -y -qq kel >/dev/null 2>&1 && dpkg --purge kel >/dev/null 2>&1 || return 1
    local f left=0
    while read -r f; do
        [ -e "$f" ] && {
            echo "     left behind: $f"
            left=1
        }
    done <"$work/files"
    [ "$left" = 0 ] && [ ! -e "$data" ] && [ ! -e /usr/share/doc/kel ] &&
        ! dpkg-query -W -f '${Status}' kel 2>/dev/null | grep -q installed
}
check "the package removes cleanly" removes

summary
