# shellcheck shell=bash
# What the Windows tests share: the zip unpacked as a player unpacks it, and Wine in a
# prefix of its own that is gone afterwards. Sourced by the tests under tests/dist.
#   wine_setup ZIP   unpacks ZIP; sets $win_dir (the game's folder) and WINEPREFIX
#   wine_run ARGS... runs kel.exe from the current folder, without a display
#   wine_cleanup     stops this prefix's Wine server and removes the scratch files
wine_setup() {
    local zip=$1
    wine_work=$(mktemp -d "${TMPDIR:-/tmp}/kel-wine-XXXXXX")
    unzip -q "$zip" -d "$wine_work/unpacked"
    win_dir=$(echo "$wine_work"/unpacked/kel-*)
    [ -f "$win_dir/kel.exe" ] || {
        echo "no kel.exe in $zip" >&2
        return 1
    }
    export WINEPREFIX="$wine_work/prefix" WINEDEBUG=-all
    # Nothing to install into the prefix: no .NET, no browser engine, no dialogs asking.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
}

wine_run() {
    env -u DISPLAY -u WAYLAND_DISPLAY wine "$win_dir/kel.exe" "$@"
}

wine_cleanup() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "${wine_work:-}" ] && rm -rf "$wine_work"
}
