#!/usr/bin/env python3
"""make bench: every speed figure of the game beside its goal, in one run.

Each goal is a ratio against a reference program that does the same job at the floor
(bench/ref), measured in the same run, side by side, so that a shared and noisy machine
moves both alike. The machine's load is printed before and after.

    bench/run.py [BUILD_DIR] [--quick] [--only SECTION[,SECTION...]]

Sections: tick, start, present, sound, page. --quick plays shorter windowed runs.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

rows = []  # (section, what, figure, goal, ok) for the summary


def say(text=""):
    print(text, flush=True)


def load_line():
    one, five, fifteen = os.getloadavg()
    return f"load average {one:.2f} {five:.2f} {fifteen:.2f} on {os.cpu_count()} cores"


def result(section, what, ratio, goal, detail="", at_least=False):
    """A ratio beside its goal: at most `goal`, or at least it for a speed-up."""
    ok = ratio is not None and (ratio >= goal if at_least else ratio <= goal)
    shown = "  n/a" if ratio is None else f"{ratio:5.2f}x"
    wanted = f"{'>=' if at_least else '<='} {goal:.2f}x"
    say(f"  {what:<34} {shown}  (goal {wanted}) {'ok' if ok else 'MISSED'}  {detail}")
    rows.append((section, what, shown, wanted, ok))


def have(tool):
    return shutil.which(tool) is not None


# --- tick ------------------------------------------------------------------------------
# The game as it was before its drawing loops and DAC writes were made cheap: built from
# this commit beside the current build, so both run on the same machine in the same run.
TICK_BEFORE = "f064962"


def whole_game_ms(exe, repetitions):
    """Wall time of one whole game, in ms, for each repetition of the benchmark."""
    out = subprocess.run(taskset_cpu() + [exe, "--benchmark_filter=WholeGame",
                          f"--benchmark_repetitions={repetitions}", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    return [b["real_time"] for b in json.loads(out)["benchmarks"]
            if b.get("run_type") == "iteration"]


def taskset_cpu():
    # Both builds on one and the same core, so that neither gets a faster one.
    if not have("taskset"):
        return []
    return ["taskset", "-c", str(sorted(os.sched_getaffinity(0))[-1])]


def build_before(tmp):
    src = os.path.join(tmp, "src")
    os.makedirs(src)
    archive = subprocess.run(["git", "-C", ROOT, "archive", TICK_BEFORE], capture_output=True)
    if archive.returncode != 0:
        return None
    subprocess.run(["tar", "-x", "-C", src], input=archive.stdout, check=True)
    out = os.path.join(tmp, "build")
    subprocess.run(["cmake", "-S", src, "-B", out, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DKEL_DESKTOP=OFF", "-DKEL_TESTS=OFF"], capture_output=True, check=True)
    subprocess.run(["cmake", "--build", out, "-j", str(min(os.cpu_count() or 2, 6)), "--target",
                    "kel_bench", "kel_data"], capture_output=True, check=True)
    return os.path.join(out, "bench", "kel_bench")


def bench_tick(build):
    say("== tick: the game's own work, headless")
    exe = os.path.join(build, "bench", "kel_bench")
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            say(f"  {b['run_name']:<34} {b['ticks_per_s'] / 1e6:8.3f} M ticks/s"
                f"  ({b['real_time']:.3f} {b['time_unit']} a run, median of 5)")
    with tempfile.TemporaryDirectory() as tmp:
        before = build_before(tmp)
        if not before:
            say(f"  no git history with {TICK_BEFORE}: the game before is not measured")
        else:
            # Taken in turns, so that a change of the machine's load falls on both.
            now_ms, before_ms = [], []
            for _ in range(6):
                before_ms += whole_game_ms(before, 5)
                now_ms += whole_game_ms(exe, 5)
            now, then = statistics.median(now_ms), statistics.median(before_ms)
            result("tick", "whole game, speed now / before", then / now, 2.0,
                   f"{now:.3f} against {then:.3f} ms a game (medians of {len(now_ms)},"
                   f" {TICK_BEFORE})", at_least=True)
        if have("valgrind"):
            cg = os.path.join(tmp, "cg.out")
            subprocess.run(["valgrind", "--tool=callgrind",
                            "--toggle-collect=kel::game_main()",
                            f"--callgrind-out-file={cg}", exe, "--one-game"],
                           capture_output=True, check=True)
            ir = 0
            with open(cg) as f:
                for line in f:
                    if line.startswith("summary:") or line.startswith("totals:"):
                        ir = int(line.split()[1])
            say(f"  instructions per whole game: {ir:,} (callgrind, where a string move"
                " counts once per byte)")
        else:
            say("  instructions: valgrind is not installed")


# --- start -----------------------------------------------------------------------------
def cpu_ms_of_runs(argv, runs, cwd):
    """Median CPU (user + system) of one run of argv, in ms."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
    samples = []
    here = os.getcwd()
    os.chdir(cwd)
    try:
        for _ in range(runs):
            pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
            _, _, usage = os.wait4(pid, 0)
            samples.append((usage.ru_utime + usage.ru_stime) * 1000)
    finally:
        os.chdir(here)
    return samples


def libraries_loaded(argv, cwd):
    env = dict(os.environ, LD_DEBUG="libs")
    err = subprocess.run(argv, cwd=cwd, env=env, capture_output=True, text=True).stderr
    libs = set()
    for line in err.splitlines():
        if "calling init:" in line:
            libs.add(os.path.basename(line.split("calling init:")[1].strip()))
    return sorted(libs)


def bench_start(build, data):
    say("== start: a headless replay and --version against a static hello world")
    kel = os.path.join(build, "src", "platform", "kel")
    hello = os.path.join(build, "bench", "kel_ref_hello")
    cases = [("kel --version", [kel, "--version"]),
             ("kel --headless, one tick", [kel, "--headless", "--ticks", "1"])]
    # Interleaved, so that the machine's load falls on every program alike.
    runs, rounds = 40, 5
    samples = {"hello": []}
    for name, _ in cases:
        samples[name] = []
    for _ in range(rounds):
        samples["hello"] += cpu_ms_of_runs([hello], runs, data)
        for name, argv in cases:
            samples[name] += cpu_ms_of_runs(argv, runs, data)
    floor = statistics.median(samples["hello"])
    say(f"  static hello world: {floor:.3f} ms of CPU (median of {runs * rounds})")
    for name, argv in cases:
        ms = statistics.median(samples[name])
        libs = libraries_loaded(argv, data)
        shown = ", ".join(libs) if len(libs) <= 6 else f"{len(libs)} of them"
        result("start", name, ms / floor, 1.5, f"{ms:.3f} ms; libraries: {shown or 'none'}")
        windowish = [lib for lib in libs if lib.startswith(("libSDL2", "libX11", "libasound",
                                                            "libpulse", "libGL", "libwayland"))]
        if windowish:
            say(f"    loads window or sound libraries: {', '.join(windowish)}")


# --- present ---------------------------------------------------------------------------
class Xvfb:
    def __init__(self, size):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{size}x24",
                                      "-nolisten", "tcp"], pass_fds=(w,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        for _ in range(100):
            if subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env(),
                              capture_output=True).returncode == 0:
                break
            time.sleep(0.1)

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display, **extra)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def cpu_s(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def close(self):
        self.proc.terminate()
        self.proc.wait()


# Skips the credits; the logo builds and the game starts at tick 208 (11.4 s in).
PLAY_DEMO = "kel-demo 1\nseed 7\n5 Space\n6 Space\n"
SIZES = [("640x480", 2), ("1280x960", 4), ("1920x1440", 6), ("fullscreen", None)]
RENDERERS = ["opengl", "software"]
WINDOW_SCREEN = "2560x1600"
FULLSCREEN_SCREEN = "1920x1080"


def type_keys(xvfb, start_s, count):
    """Arrows typed into the game's window, for the key-to-picture latency."""
    time.sleep(start_s)
    for i in range(count):
        subprocess.run(["xdotool", "search", "--name", "^KEL$", "windowfocus", "key",
                        "Left" if i % 2 == 0 else "Right"], env=xvfb.env(),
                       capture_output=True)
        time.sleep(0.55)


def present_pair(build, data, tmp, renderer, size, scale, ticks, keys):
    screen = FULLSCREEN_SCREEN if scale is None else WINDOW_SCREEN
    xk, xr = Xvfb(screen), Xvfb(screen)
    try:
        kel_stats = os.path.join(tmp, "kel.json")
        ref_stats = os.path.join(tmp, "ref.json")
        demo = os.path.join(tmp, "play.demo")
        with open(demo, "w") as f:
            f.write(PLAY_DEMO)
        kel_cmd = [os.path.join(build, "src", "platform", "kel"), "--data-dir", data, "--play",
                   demo, "--ticks", str(ticks), "--mute", "--background"]
        kel_cmd += ["--fullscreen"] if scale is None else ["--scale", str(scale)]
        ref_cmd = [os.path.join(build, "bench", "kel_ref_present"), "--ticks", str(ticks),
                   "--stats", ref_stats]
        ref_cmd += ["--fullscreen"] if scale is None else ["--size", size]
        xk0, xr0 = xk.cpu_s(), xr.cpu_s()
        k = subprocess.Popen(kel_cmd, env=xk.env(KEL_DESKTOP_STATS=kel_stats,
                                                 SDL_RENDER_DRIVER=renderer),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        r = subprocess.Popen(ref_cmd, env=xr.env(SDL_RENDER_DRIVER=renderer),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if keys:
            type_keys(xk, 12.5, keys)
        kel_err = k.communicate()[1]
        ref_err = r.communicate()[1]
        if k.returncode != 0 or r.returncode != 0:
            say(f"  {renderer} {size}: kel {k.returncode} {kel_err.strip()[-200:]} / "
                f"reference {r.returncode} {ref_err.strip()[-200:]}")
            return None
        with open(kel_stats) as f:
            ks = json.load(f)
        with open(ref_stats) as f:
            rs = json.load(f)
        ks["xvfb_cpu_s"], rs["xvfb_cpu_s"] = xk.cpu_s() - xk0, xr.cpu_s() - xr0
        return ks, rs
    finally:
        xk.close()
        xr.close()


def bench_present(build, data, quick):
    say("== present: the window's CPU per picture against the reference's direct copy")
    for tool in ("Xvfb", "xdotool"):
        if not have(tool):
            say(f"  {tool} is not installed")
            return
    if not os.path.exists(os.path.join(build, "bench", "kel_ref_present")):
        say("  no desktop build (KEL_DESKTOP=OFF)")
        return
    ticks = 240 if quick else 480
    latency = []
    with tempfile.TemporaryDirectory() as tmp:
        for renderer in RENDERERS:
            for size, scale in SIZES:
                keys = 0 if quick or (renderer, size) != ("opengl", "1280x960") else 20
                pair = present_pair(build, data, tmp, renderer, size, scale, ticks, keys)
                if not pair:
                    rows.append(("present", f"{renderer} {size}", "failed", "<= 1.30x", False))
                    continue
                ks, rs = pair
                # CPU from the start of a present to its return, all threads counted, the
                # same instrument in both programs; the share of a core over the whole run
                # also holds the game's work and idle ticks without a new picture.
                kel_ms = ks["present_cpu_s"] / max(ks["presents"], 1) * 1000
                ref_ms = rs["present_cpu_s"] / max(rs["presents"], 1) * 1000
                path = ks.get("present_path", "two passes")
                detail = (f"{kel_ms:.2f} against {ref_ms:.2f} ms a picture at {ks['output']}"
                          f" ({rs['output']}); kel {ks['cpu_s'] / ks['wall_s'] * 100:.1f}% of a"
                          f" core with {ks['presents'] / ks['wall_s']:.1f} pictures a second,"
                          f" reference {rs['cpu_s'] / rs['wall_s'] * 100:.1f}% with"
                          f" {rs['presents'] / rs['wall_s']:.1f}; {ks['renderer']}, {path}")
                result("present", f"{renderer} {size}", kel_ms / ref_ms, 1.3, detail)
                if ks.get("rebases"):
                    say(f"    {ks['rebases']} re-bases")
                latency += ks.get("key_latency_ms", [])
    if latency:
        latency.sort()
        say(f"  key-to-picture: {len(latency)} keys, median {latency[len(latency) // 2]:.0f} ms,"
            f" worst {latency[-1]:.0f} ms (a tick is 55 ms)")


# --- sound ---------------------------------------------------------------------------
def bench_sound(build, quick):
    """The window test of slowed presents, played for ten minutes to SDL's disk driver."""
    minutes = 1 if quick else 10
    say(f"== sound: {minutes} minutes to SDL's disk driver, every 50th present 80 ms slower")
    exe = os.path.join(build, "tests", "desktop", "kel_window_tests")
    if not os.path.exists(exe) or not have("Xvfb"):
        say("  no window tests built, or no Xvfb")
        return
    ticks = int(minutes * 60 * 1193180 / 65536)
    # A whole game with its tunes, started late enough that it ends with the run: the
    # regression demo of a whole game, its keys moved on.
    demo = os.path.join(tempfile.mkdtemp(), "long.demo")
    game_end_tick = 6189
    later = max(ticks - game_end_tick + 10, 0)
    with open(os.path.join(ROOT, "tests", "demos", "whole-game.demo")) as f, open(demo, "w") as out:
        for line in f:
            words = line.split()
            if words and words[0].isdigit():
                line = " ".join([str(int(words[0]) + later)] + words[1:]) + "\n"
            out.write(line)
    run = subprocess.run([exe, "--gtest_filter=*SlowPresentsNeverHoldUpTheSound"],
                         env=dict(os.environ, KEL_SOUND_TICKS=str(ticks), KEL_SOUND_DEMO=demo),
                         capture_output=True, text=True)
    shutil.rmtree(os.path.dirname(demo), ignore_errors=True)
    notes = [line for line in run.stdout.splitlines() if line.startswith("note:")]
    for line in notes:
        say(f"  {line[6:]}")
    failures = [line.strip() for line in run.stdout.splitlines()
                if "Failure" in line or line.strip().startswith(("Expected", "Which", "actual"))]
    for line in failures[:12]:
        say(f"    {line}")
    ok = run.returncode == 0
    say(f"  no gap, no re-base, the headless WAV sample for sample, latency <= 30 ms, the wall"
        f" clock's pace within 0.5%: {'ok' if ok else 'MISSED'}")
    rows.append(("sound", f"{minutes} minutes with slow presents", "", "all", ok))


# --- page ------------------------------------------------------------------------------
def bench_page(build):
    """The browser page's figures come from the page's own script: bench/web/run WEB_DIR
    NATIVE_BUILD_DIR, run after `make web`, prints its ratios beside their goals."""
    say("== page: the browser page against a minimal canvas page")
    script = os.path.join(ROOT, "bench", "web", "run")
    web = os.path.join(ROOT, "build-web")
    if not os.access(script, os.X_OK):
        say("  not measured yet (bench/web/run does not exist)")
        return
    if not os.path.exists(os.path.join(web, "kel.wasm")):
        say("  no web build (make bench makes it first once bench/web/run exists)")
        return
    subprocess.run([script, web, build], check=False)


def main():
    args = sys.argv[1:]
    quick = "--quick" in args
    only = None
    if "--only" in args:
        only = set(args[args.index("--only") + 1].split(","))
    positional = [a for i, a in enumerate(args)
                  if not a.startswith("--") and (i == 0 or args[i - 1] != "--only")]
    build = os.path.abspath(positional[0] if positional else os.path.join(ROOT, "build", "release"))

    say(f"kel benchmarks, {time.strftime('%Y-%m-%d %H:%M')}; {load_line()}")
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as home:
        # The game as it starts the first time: the player's own settings (window size,
        # volume, key repeat) would change what is measured, and are left untouched.
        os.environ["XDG_CONFIG_HOME"] = os.path.join(home, "config")
        os.environ["XDG_DATA_HOME"] = os.path.join(home, "data")
        os.environ["XDG_PICTURES_DIR"] = os.path.join(home, "pictures")
        dist = os.path.join(build, "data-dist")
        for name in ("plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"):
            shutil.copy(os.path.join(dist, name), data)
        sections = [("tick", lambda: bench_tick(build)),
                    ("start", lambda: bench_start(build, data)),
                    ("present", lambda: bench_present(build, data, quick)),
                    ("sound", lambda: bench_sound(build, quick)),
                    ("page", lambda: bench_page(build))]
        for name, run in sections:
            if only is None or name in only:
                run()
    say()
    say(f"after: {load_line()}")
    missed = [r for r in rows if not r[4]]
    say(f"{len(rows) - len(missed)} of {len(rows)} goals met")


if __name__ == "__main__":
    main()
