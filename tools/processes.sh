# Processes a script starts, and its scratch folder: sourced by the benchmarks and by the
# shell tests that start programs. Set `tmp` to the scratch folder first; everything
# started is registered with `started` and ended, with the folder, when the script exits.
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        timeout 10 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

started() { pids+=("$1"); }
stop() {  # stop PID: end one process this script started
    kill -TERM "$1" 2>/dev/null || true
    timeout 10 tail --pid="$1" -f /dev/null 2>/dev/null || kill -KILL "$1" 2>/dev/null || true
}
