#!/bin/sh
# Runs every fuzz target and prints how many inputs each survived, and how fast.
# Usage: tests/fuzz/run.sh BUILD_DIR SECONDS [JOBS] [READER_RUNS]
# The readers of outside data run READER_RUNS executions each when it is given, the other
# targets (drawing, the whole program) SECONDS each; without READER_RUNS every target runs
# SECONDS. Each target keeps its grown corpus in BUILD_DIR/fuzz-corpus/<target> and starts
# from the seeds in tests/fuzz/corpus/<target>. A crash leaves its input beside the corpus
# and makes the script fail. JOBS targets run side by side (default 2).
set -eu
build=$1
seconds=$2
jobs=${3:-2}
reader_runs=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
bin=$build/tests/fuzz
work=$build/fuzz-corpus
readers="fuzz_block_images fuzz_palette fuzz_glyphs fuzz_hiscores fuzz_dosfile fuzz_demo"
others="fuzz_score_table fuzz_pages fuzz_program"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

run_one() {
    t=$1
    limit="-max_total_time=$seconds"
    case " $readers " in
    *" $t "*) [ -n "$reader_runs" ] && limit="-runs=$reader_runs" ;;
    esac
    mkdir -p "$work/$t" "$work/artifacts"
    log=$work/$t.log
    if "$bin/$t" "$limit" -print_final_stats=1 -timeout=30 \
        -artifact_prefix="$work/artifacts/$t-" "$work/$t" "$here/corpus/$t" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
        [ "$rate" = 0 ] && rate="-" # done within a second: libFuzzer gives no rate
        corp=$(ls "$work/$t" | wc -l)
        printf '%-18s ok %11s executions, %7s a second, corpus %s\n' "$t" "$runs" "$rate" "$corp"
    else
        printf '%-18s FAILED (see %s)\n' "$t" "$log"
        grep -E 'ERROR|runtime error|fuzz check failed|Test unit written' "$log" | head -5
        return 1
    fi
}

status=0
pids=""
n=0
for t in $readers $others; do
    run_one "$t" >"$work.$t.out" 2>&1 &
    pids="$pids $!"
    n=$((n + 1))
    if [ $n -ge "$jobs" ]; then
        for p in $pids; do wait "$p" || status=1; done
        pids=""
        n=0
    fi
done 2>/dev/null
for p in $pids; do wait "$p" || status=1; done
for t in $readers $others; do cat "$work.$t.out"; rm -f "$work.$t.out"; done
exit $status
