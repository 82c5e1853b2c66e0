# shellcheck shell=bash
# What the release tests share: checks counted as they pass or fail, and a private X
# server. Sourced by the tests under tests/dist.
passed=0 failed=0

# check DESCRIPTION COMMAND...: runs the command and counts it as one check.
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok   $what"
    else
        failed=$((failed + 1))
        echo "FAIL $what"
    fi
}

# Prints the closing count and succeeds when nothing failed and something ran.
summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ] && [ "$passed" -gt 0 ]
}

# start_xvfb SCRATCH_DIR: a private X server for this test; sets DISPLAY and xvfb_pid.
# The server writes its display number once it takes clients.
start_xvfb() {
    mkfifo "$1/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    local number
    read -r -t 30 number <"$1/display" || {
        echo "Xvfb did not start" >&2
        return 1
    }
    export DISPLAY=":$number"
}

stop_xvfb() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}

# wait_for FILE SECONDS
wait_for() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
