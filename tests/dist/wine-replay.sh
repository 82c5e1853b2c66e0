#!/usr/bin/env bash
# The Windows build equals the Linux one, bit for bit: every regression demo replayed
# headless by kel.exe from the release zip under Wine, and by the Linux kel, must leave the
# same trace, the same snapshots, the same hiscores.kel, the same WAV and the same exit
# status. Counts the bytes that differ in each file. With SHARE_LOOPS (tests/share's
# program), two copies of kel.exe at once then play to the table in one folder, and neither
# entry may be lost.
# Usage: tests/dist/wine-replay.sh ZIP LINUX_KEL LINUX_DATA_DIR [SHARE_LOOPS]
set -euo pipefail
zip=$(realpath "$1") linux_kel=$(realpath "$2") linux_data=$(realpath "$3")
share_loops=${4:+$(realpath "$4")}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/wine.sh"
trap wine_cleanup EXIT
wine_setup "$zip"

# The data the zip carries must be the data the Linux build made.
for f in plate.kel plate.plt alpha.kel hiscores.kel; do
    cmp -s "$win_dir/data/$f" "$linux_data/$f" || {
        echo "the zip's data/$f is not the Linux build's" >&2
        exit 1
    }
done

# Bytes that differ between two files, the difference in length counted too.
bytes_different() {
    local a=$1 b=$2
    [ -f "$a" ] && [ -f "$b" ] || {
        echo missing
        return
    }
    local sa sb
    sa=$(stat -c %s "$a") sb=$(stat -c %s "$b")
    local n
    n=$(cmp -l "$a" "$b" 2>/dev/null | wc -l)
    echo $((n + (sa > sb ? sa - sb : sb - sa)))
}

passed=0 failed=0 total_files=0 total_bytes=0
while read -r name demo ticks; do
    case "$name" in '' | '#'*) continue ;; esac
    args=(--headless --play game.demo --trace trace.jsonl --wav sound.wav)
    files=(trace.jsonl sound.wav hiscores.kel stdout.txt)
    for t in $ticks; do
        args+=(--snapshot "$t:snap$t.png")
        files+=("snap$t.png")
    done
    for side in linux windows; do
        d="$wine_work/$name/$side"
        mkdir -p "$d"
        cp "$repo/tests/demos/$demo" "$d/game.demo"
        if [ $side = linux ]; then
            cp "$linux_data"/{plate.kel,plate.plt,alpha.kel,hiscores.kel} "$d/"
            (cd "$d" && "$linux_kel" "${args[@]}" >stdout.txt 2>stderr.txt) && s=0 || s=$?
        else
            cp "$win_dir"/data/* "$d/"
            (cd "$d" && wine_run "${args[@]}" >stdout.txt 2>stderr.txt) && s=0 || s=$?
        fi
        echo "$s" >"$d/status"
    done
    L="$wine_work/$name/linux" W="$wine_work/$name/windows"
    report="" case_bytes=0
    if [ "$(cat "$L/status")" != "$(cat "$W/status")" ]; then
        report+=" exit status $(cat "$L/status") on Linux, $(cat "$W/status") on Windows;"
        case_bytes=1
    fi
    for f in "${files[@]}"; do
        n=$(bytes_different "$L/$f" "$W/$f")
        total_files=$((total_files + 1))
        if [ "$n" = missing ]; then
            report+=" $f: missing;"
            n=1
        elif [ "$n" != 0 ]; then
            report+=" $f: $n bytes different;"
            case_bytes=$((case_bytes + n))
        fi
    done
    total_bytes=$((total_bytes + case_bytes))
    if [ -z "$report" ]; then
        passed=$((passed + 1))
        echo "ok   $name: ${#files[@]} files, exit $(cat "$L/status"), bytes different: 0"
    else
        failed=$((failed + 1))
        echo "FAIL $name:$report"
        sed 's/^/     stderr: /' "$W/stderr.txt" | head -5
    fi
done <"$repo/tests/regress/cases.txt"

echo "Wine replays: $((passed + failed)) demos, $total_files files compared, bytes different: $total_bytes"

if [ -n "$share_loops" ]; then
    printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$win_dir/kel.exe" >"$wine_work/kel-under-wine"
    chmod +x "$wine_work/kel-under-wine"
    if env -u DISPLAY "$share_loops" pairs 10 --kel "$wine_work/kel-under-wine" --data "$linux_data" \
        --demo "$repo/tests/demos/name-entry.demo" --work "$wine_work/share" >"$wine_work/share.log" 2>&1; then
        passed=$((passed + 1))
        echo "ok   two copies at once: $(tail -1 "$wine_work/share.log")"
    else
        failed=$((failed + 1))
        echo "FAIL two copies at once:"
        tail -5 "$wine_work/share.log" | sed 's/^/     /'
    fi
fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ] && [ "$passed" -gt 0 ]
