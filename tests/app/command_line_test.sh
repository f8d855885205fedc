#!/usr/bin/env bash
# The real program's command line: --help and --version without a display, a bad option
# refused with exit status 2, and --trace or PCSMS_TRACE tracing a run against the
# simulated board while Qt's own -platform still chooses the platform.
# Usage: command_line_test.sh PCSMS MODEM_SIM VERSION
set -euo pipefail
export LC_ALL=C
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM PCSMS_TRACE
PCSMS=$(realpath "$1")
SIM=$(realpath "$2")
version=$3
tmp=$(mktemp -d)
source "$(dirname "$0")/../../tools/processes.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
settings() {  # settings PORT: a settings file as the program writes it, for that port
    printf '%s,"9600","-",0,"OK"\r\n"Out1","Out2","Out3","Out4"\r\n"Out5","Out6","Out7","Out8"\r\n' "$1"
}
copy_beside_sim() {  # copy_beside_sim DIR SIM-OPTION...: a copy of the program in DIR, set to
    # port 101, and a simulator on that port's link, started and ready
    local dir=$1
    shift
    mkdir -p "$dir"
    cp "$PCSMS" "$dir/pcsms"
    settings 101 >"$dir/pcsms.ini"
    "$SIM" --link "$dir/com101" "$@" >"$dir/sim.out" 2>&1 &
    started $!
    timeout 15 bash -c 'until grep -q ready "$1"; do sleep 0.05; done' _ "$dir/sim.out" ||
        fail "modem-sim $* did not start"
}
run() {  # run ARG...: the program's status, stdout in $tmp/out, stderr in $tmp/err
    local status=0
    "$PCSMS" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
    echo "$status"
}

[[ $(run --help) == 0 ]] || fail "--help: $(cat "$tmp/err")"
[[ $(head -n 1 "$tmp/out") == "Usage: pcsms [--trace FILE] [--on-receive PROGRAM] [Qt options]" && ! -s $tmp/err ]] ||
    fail "--help printed: $(cat "$tmp/out" "$tmp/err")"
[[ $(run --version) == 0 && $(cat "$tmp/out") == "pcsms $version" && ! -s $tmp/err ]] ||
    fail "--version printed: $(cat "$tmp/out" "$tmp/err")"

for bad in --bogus "-platform" "--trace" "stray"; do
    [[ $(run $bad) == 2 ]] || fail "$bad was not refused with 2"
    [[ ! -s $tmp/out && $(sed -n 1p "$tmp/err") == "pcsms: "* &&
        $(sed -n 2p "$tmp/err") == "Usage: pcsms "* ]] || fail "$bad: $(cat "$tmp/out" "$tmp/err")"
done
# No display and no -platform: one line says so, and the program ends with 1 (no core dump).
[[ $(run) == 1 ]] || fail "no display: $(cat "$tmp/err")"
[[ $(wc -l <"$tmp/err") == 1 ]] && grep -qF "needs a display" "$tmp/err" ||
    fail "no display: $(cat "$tmp/err")"
[[ $(run --trace "$tmp/no/such/folder/x.trace" -platform offscreen) == 1 ]] ||
    fail "an unwritable trace was taken"
grep -qF "cannot write the trace" "$tmp/err" || fail "unwritable trace: $(cat "$tmp/err")"

# A run traced, first by the option (which wins over the variable), then by the variable.
cp "$PCSMS" "$tmp/pcsms"
settings 1 >"$tmp/pcsms.ini"
"$SIM" --link "$tmp/com1" >"$tmp/sim.out" 2>&1 &
started $!
timeout 15 bash -c 'until grep -q ready "$1"; do sleep 0.05; done' _ "$tmp/sim.out" ||
    fail "modem-sim did not start"
traced() {  # traced FILE: until the program traced finding the board and switching modes
    timeout 20 bash -c 'until grep -qF "<< AT+CMGF=1\r\r\nOK\r\n" "$1" 2>/dev/null; do
        sleep 0.05; done' _ "$1" || fail "no full trace in $1: $(cat "$1" 2>&1)"
}
for how in option variable; do
    if [[ $how == option ]]; then
        PCSMS_TRACE=$tmp/unused.trace "$tmp/pcsms" -platform offscreen --trace="$tmp/$how.trace" \
            >"$tmp/run.out" 2>&1 &
    else
        PCSMS_TRACE=$tmp/$how.trace "$tmp/pcsms" -platform offscreen >"$tmp/run.out" 2>&1 &
    fi
    pid=$!
    started "$pid"
    traced "$tmp/$how.trace"
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    grep -qE "^ +[0-9]+\.[0-9]{3} pcsms $version started " "$tmp/$how.trace" ||
        fail "$how: no header: $(head -n 1 "$tmp/$how.trace")"
    grep -qE "^ +[0-9]+\.[0-9]{3} port com1 opened: /dev/pts/" "$tmp/$how.trace" ||
        fail "$how: the opening is not traced"
    grep -qF '>> AT\r' "$tmp/$how.trace" || fail "$how: the knock is not traced"
done
[[ ! -e $tmp/unused.trace ]] || fail "PCSMS_TRACE won over --trace"

# The adapter pulled for 7 s: the program tries the port every two seconds meanwhile, and
# the trace has one line per change, not one per try: the loss, one failure to open, the
# opening again.
copy_beside_sim "$tmp/replug" --control "$tmp/replug/control"
"$tmp/replug/pcsms" -platform offscreen --trace "$tmp/replug/wire.trace" >"$tmp/run.out" 2>&1 &
pid=$!
started "$pid"
traced "$tmp/replug/wire.trace"
echo "unplug 7000" >"$tmp/replug/control"
timeout 25 bash -c 'until [[ $(grep -c "port com101 opened" "$1") == 2 ]]; do sleep 0.1; done' \
    _ "$tmp/replug/wire.trace" || fail "not opened again: $(cat "$tmp/replug/wire.trace")"
stop "$pid"
events=$(grep -E '^ +[0-9]+\.[0-9]{3} (port|device|write)' "$tmp/replug/wire.trace" |
    sed -E 's/^ +[0-9.]+ //; s/(opened|lost): .*/\1/')
expected="port com101 opened
device lost
port com101 failed: 8002
port com101 opened
port closed"  # the last one at the end of the run
[[ $events == "$expected" ]] || fail "the port's events traced: $events"
# A try or more, untraced, lay between the failure traced and the opening (two seconds apart).
seconds() { grep -m1 -F "$1" "$tmp/replug/wire.trace" | awk '{print $1}'; }
awk -v failed="$(seconds 'port com101 failed')" -v back="$(grep -F 'port com101 opened' \
    "$tmp/replug/wire.trace" | tail -n 1 | awk '{print $1}')" 'BEGIN { exit !(back - failed >= 4) }' ||
    fail "the failure and the opening again are less than two tries apart"

# A trace into a pipe: with no program reading it the program says so at once; a reader
# that goes away, or SIGPIPE sent by hand, does not end it; SIGQUIT ends it as SIGTERM does.
mkfifo "$tmp/fifo"
status=0
timeout 10 "$tmp/pcsms" -platform offscreen --trace "$tmp/fifo" >"$tmp/run.out" 2>&1 || status=$?
[[ $status == 1 ]] || fail "a pipe with no reader: status $status (124: it blocked)"
grep -qF "no program reads that pipe" "$tmp/run.out" || fail "no reader: $(cat "$tmp/run.out")"
cat "$tmp/fifo" >"$tmp/fifo.seen" &
reader=$!
started "$reader"
# A copy whose board never answers (a silent simulator on port 101, which is no port of
# the machine): it knocks every two seconds, and each time writes to the trace.
copy_beside_sim "$tmp/silent" --silent
"$tmp/silent/pcsms" -platform offscreen --trace "$tmp/fifo" >"$tmp/run.out" 2>&1 &
pid=$!
started "$pid"
timeout 10 bash -c 'until grep -q "port com101 opened" "$1" 2>/dev/null; do sleep 0.05; done' _ \
    "$tmp/fifo.seen" || fail "nothing traced into the pipe: $(cat "$tmp/fifo.seen")"
kill -PIPE "$pid"
kill "$reader"
sleep 2.5  # the next knock writes to the pipe nobody reads
kill -0 "$pid" 2>/dev/null || fail "SIGPIPE ended the program: $(cat "$tmp/run.out")"
grep -qF "stopped" "$tmp/run.out" || fail "the trace's failure was not said: $(cat "$tmp/run.out")"
kill -QUIT "$pid"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "SIGQUIT: status $status"

# SIGUSR1 and SIGUSR2, whose default would end the program on the spot, end it as SIGTERM
# does: the port closed in order, the status 0.
for sig in USR1 USR2; do
    "$tmp/silent/pcsms" -platform offscreen --trace "$tmp/silent/$sig.trace" >"$tmp/run.out" 2>&1 &
    pid=$!
    started "$pid"
    timeout 10 bash -c 'until grep -q "port com101 opened" "$1" 2>/dev/null; do sleep 0.05; done' \
        _ "$tmp/silent/$sig.trace" || fail "SIG$sig: the port was not opened"
    kill -"$sig" "$pid"
    status=0
    wait "$pid" || status=$?
    [[ $status == 0 ]] || fail "SIG$sig: status $status"
    grep -qF "port closed" "$tmp/silent/$sig.trace" || fail "SIG$sig: the port was not closed in order"
done
echo PASS
