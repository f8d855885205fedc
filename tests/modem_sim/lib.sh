# Helpers for the modem-sim script tests: source it with the simulator's path as $1.
# Every wait is bounded, and the simulator and temporary files go away however the test ends.
set -euo pipefail
export LC_ALL=C

SIM=$(realpath "$1")
tmp=$(mktemp -d)
link=$tmp/com1
trace=$tmp/trace
sim_pid=
PORT_PID=

cleanup() {
    close_port
    if [[ -n $sim_pid ]] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        timeout 10 tail --pid="$sim_pid" -f /dev/null || kill -KILL "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -s $trace ]]; then
        echo "--- simulator output (last lines):" >&2
        tail -n 40 "$trace" >&2
    fi
    exit 1
}

# Starts the simulator on $link with --trace and the given options; waits for its ready line.
start_sim() {
    launch timeout 300 "$SIM" --link "$link" --trace "$@"
}

# The same without the timeout wrapper, as a script would start it: a background job of a
# non-interactive shell, with SIGINT ignored.
start_sim_bare() {
    launch "$SIM" --link "$link" --trace "$@"
}

launch() {
    : >"$trace"
    "$@" >"$trace" 2>"$tmp/stderr" &
    sim_pid=$!
    wait_for_trace "modem-sim ready: $link -> /dev/pts/" || fail "no ready line"
}

# Stops the simulator with a signal (TERM by default) and checks it ends well.
stop_sim() {
    local signal=${1:-TERM} status=0
    kill -"$signal" "$sim_pid"
    timeout 10 tail --pid="$sim_pid" -f /dev/null || fail "simulator did not stop on SIG$signal"
    wait "$sim_pid" || status=$?
    sim_pid=
    [[ $status == 0 ]] || fail "simulator exited $status on SIG$signal"
    [[ ! -e $link && ! -L $link ]] || fail "link left behind after SIG$signal"
}

# Waits until the trace holds a line containing this text.
wait_for_trace() {
    timeout 10 bash -c 'until grep -qF -- "$1" "$2"; do sleep 0.05; done' _ "$1" "$trace"
}

# A client on the device: socat copies between the coprocess pipes and the device, changing
# no terminal setting, so what arrives is what the simulator's terminal lets through.
open_port() {
    coproc PORT { exec socat - "OPEN:$link,noctty" 2>/dev/null; }
}

close_port() {
    if [[ -n ${PORT_PID:-} ]]; then
        local pid=$PORT_PID
        [[ -n ${PORT[1]:-} ]] && eval "exec ${PORT[1]}>&-"
        PORT_PID=
        timeout 5 tail --pid="$pid" -f /dev/null || kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}

# Writes bytes (printf format) to the open port.
send() {
    # shellcheck disable=SC2059
    printf "$1" >&"${PORT[1]}"
}

# Reads from the port exactly as many bytes as expected (printf format) and compares.
expect() {
    local want got=
    want=$(printf "$1"; printf x)
    want=${want%x}
    IFS= read -r -d '' -N "${#want}" -t 5 got <&"${PORT[0]}" || true
    [[ $got == "$want" ]] || fail "expected $(printf %q "$want"), got $(printf %q "$got")"
}

# Sends and expects in one step.
chat() {
    send "$1"
    expect "$2"
}
