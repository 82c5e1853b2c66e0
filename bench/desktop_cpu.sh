#!/bin/sh
# The desktop host's cost and responsiveness: plays a demo in a window on a private X
# server for 30 s of game time, types arrow keys into it once the game has started, and
# reports CPU seconds per second of play (the cost of presenting shown apart, and the X
# server's own), and key-to-picture latency: from the key event to the first present after
# the game has read the key.
#
# Usage: bench/desktop_cpu.sh [BUILD_DIR]   (default build/release; needs Xvfb, xdotool)
set -eu
build=${1:-build/release}
kel=$build/src/platform/kel
data=$build/data
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "desktop_cpu: $tool is not installed" >&2; exit 2; }
done
[ -x "$kel" ] || { echo "desktop_cpu: no $kel (build first)" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb_pid=""
kel_pid=""
cleanup() {
  [ -n "$kel_pid" ] && kill "$kel_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$tmp/display")
export DISPLAY

# Skip the credits, start the game from the attract loop (tick 208, 11.4 s in); 546 ticks
# are 30 s.
printf 'kel-demo 1\nseed 7\n5 Space\n70 Space\n' >"$tmp/bench.demo"
cp "$data"/plate.kel "$data"/plate.plt "$data"/alpha.kel "$data"/hiscores.kel "$tmp/"
xvfb_cpu_before=$(awk '{print $14 + $15}' "/proc/$xvfb_pid/stat")

KEL_DESKTOP_STATS="$tmp/stats.json" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  "$kel" --data-dir "$tmp" --play "$tmp/bench.demo" --ticks 546 --scale 3 --background \
  >"$tmp/kel.out" 2>&1 &
kel_pid=$!

sleep 13
keys=0
while [ $keys -lt 24 ] && kill -0 "$kel_pid" 2>/dev/null; do
  if [ $((keys % 2)) -eq 0 ]; then key=Left; else key=Right; fi
  xdotool search --name '^KEL$' windowfocus key "$key" >/dev/null 2>&1 || true
  keys=$((keys + 1))
  sleep 0.55
done
wait "$kel_pid" || true
kel_pid=""
xvfb_cpu_after=$(awk '{print $14 + $15}' "/proc/$xvfb_pid/stat")
hz=$(getconf CLK_TCK)

python3 - "$tmp/stats.json" "$xvfb_cpu_before" "$xvfb_cpu_after" "$hz" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
xvfb_s = (float(sys.argv[3]) - float(sys.argv[2])) / float(sys.argv[4])
wall, cpu, present = s["wall_s"], s["cpu_s"], s["present_cpu_s"]
rest = cpu - present
lat = sorted(s["key_latency_ms"])
print(f"played {s['ticks']} ticks in {wall:.1f} s, {s['presents']} presents, {s['rebases']} re-bases,"
      f" renderer {s['renderer']}")
print(f"kel CPU:          {cpu / wall * 100:6.2f} % of one core")
print(f"  presenting:     {present / wall * 100:6.2f} %  ({present / max(s['presents'], 1) * 1000:.2f} ms a present)")
print(f"  everything else:{rest / wall * 100:6.2f} %  (goal < 2 %)")
print(f"X server CPU:     {xvfb_s / wall * 100:6.2f} %")
if lat:
    print(f"key-to-picture:   {len(lat)} keys, median {lat[len(lat) // 2]:.0f} ms, worst {lat[-1]:.0f} ms"
          " (goal: within the next tick, 55 ms, plus one display frame)")
else:
    print("key-to-picture:   no keys reached the game")
PY
