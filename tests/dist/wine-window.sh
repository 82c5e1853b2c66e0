#!/usr/bin/env bash
# kel.exe from the release zip in a window, under Wine on a private X server:
#  - its picture, read at the centre of each of the 320x200 pixels, is the headless
#    snapshot of the same tick (the screenshot is kept as OUT_DIR/wine-window.png);
#  - started from another folder it keeps its scores in the player's application data
#    folder, and with a table beside kel.exe it keeps them there instead.
# Usage: tests/dist/wine-window.sh ZIP OUT_DIR
set -euo pipefail
zip=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
. "$here/wine.sh"
trap 'wine_cleanup; stop_xvfb' EXIT
wine_setup "$zip"
start_xvfb "$wine_work"

# Runs kel.exe in a window from folder $1 with the rest as arguments, until it ends; with
# KEL_HOLD_WINDOW set it stays up once its run is over, until wineserver -k.
window_run() {
    local cwd=$1
    shift
    (cd "$cwd" && SDL_AUDIODRIVER=dummy KEL_NO_MESSAGE_BOX=1 timeout 120 wine "$win_dir/kel.exe" "$@")
}

# --- The picture -------------------------------------------------------------------------
# The game's first block falls at tick 260, after the level's jingle.
run="$wine_work/picture"
mkdir -p "$run"
printf 'kel-demo 1\nseed 7\n5 Space\n70 Space\n' >"$run/start.demo"
# Every Wine process here sees the display: the first one to start the prefix's desktop
# decides whether it has one.
window_run "$run" --headless --data-dir "$win_dir/data" --play start.demo --ticks 260 \
    --snapshot 260:headless.png >/dev/null
KEL_HOLD_WINDOW=held window_run "$run" --data-dir "$win_dir/data" --play start.demo \
    --ticks 260 --scale 2 >"$run/window.log" 2>&1 &
picture_ok() {
    wait_for "$run/held" 60 || {
        echo "     the window's run did not end: $(cat "$run/window.log")"
        return 1
    }
    local id
    id=$(xdotool search --name '^KEL$' | head -1)
    [ -n "$id" ] || {
        echo "     no window named KEL"
        return 1
    }
    import -window "$id" -depth 8 "$out/wine-window.png"
    # At --scale 2 the window is 640x480 and the picture fills it.
    local size
    size=$(identify -format '%wx%h' "$out/wine-window.png")
    [ "$size" = 640x480 ] || {
        echo "     the window is $size, not 640x480"
        return 1
    }
    # -sample reads each output pixel at the centre of its source area.
    convert "$out/wine-window.png" -sample '320x200!' "$run/sampled.png"
    local differ
    differ=$(compare -metric AE "$run/sampled.png" "$run/headless.png" null: 2>&1) || true
    echo "     pixels that differ from the headless snapshot: $differ"
    [ "$differ" = 0 ]
}
check "the window shows the headless picture at tick 260" picture_ok
wineserver -k 2>/dev/null || true

# --- Where the scores live ---------------------------------------------------------------
# A game started from the title and quit with Q writes the table on its way out (and a
# tick limit ends the run should the Q go astray).
quit_demo=$'kel-demo 1\nseed 7\n5 Space\n70 Space\n220 q\n'
appdata=$(wine cmd /c echo '%APPDATA%' 2>/dev/null | tr -d '\r')
appdata_unix=$(winepath -u "$appdata" 2>/dev/null)
table_in_appdata="$appdata_unix/kel/hiscores.kel"
elsewhere="$wine_work/elsewhere"
mkdir -p "$elsewhere"
printf '%s' "$quit_demo" >"$elsewhere/quit.demo"

scores_in_appdata() {
    rm -rf "$appdata_unix/kel"
    window_run "$elsewhere" --play quit.demo --ticks 300 >/dev/null 2>&1 || true
    [ -f "$table_in_appdata" ] && [ ! -e "$win_dir/hiscores.kel" ] &&
        [ ! -e "$elsewhere/hiscores.kel" ]
}
check "scores go to %APPDATA%\\kel when the game's folder has no table" scores_in_appdata

scores_beside_the_game() {
    rm -rf "$appdata_unix/kel"
    cp "$win_dir/data/hiscores.kel" "$win_dir/hiscores.kel"
    touch -d @0 "$win_dir/hiscores.kel"
    window_run "$elsewhere" --play quit.demo --ticks 300 >/dev/null 2>&1 || true
    local written
    written=$(stat -c %Y "$win_dir/hiscores.kel")
    rm -f "$win_dir/hiscores.kel"
    [ "$written" != 0 ] && [ ! -e "$table_in_appdata" ]
}
check "a table beside kel.exe keeps the scores there" scores_beside_the_game

echo "Windows window: screenshot in $out/wine-window.png"
summary
