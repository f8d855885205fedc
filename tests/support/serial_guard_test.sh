#!/usr/bin/env bash
# serial-guard itself: a command that opens a covered port fails, naming it, and the port's
# own file is never reached; a command that opens none keeps its exit status; the machine's
# ports are covered too (read back as the guard's empty stand-ins).
# Usage: serial_guard_test.sh SERIAL_GUARD
set -euo pipefail
export LC_ALL=C
GUARD=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A stand-in for a serial port of the machine: a file of ours, named as one.
port=$tmp/ttyS9
echo "the port's own content" >"$port"

status=0
"$GUARD" --also "$port" bash -c 'exec 3<>"$1"; cat <&3; printf "AT\r" >&3' _ "$port" \
    >"$tmp/out" 2>"$tmp/err" || status=$?
[[ $status == 1 ]] || fail "an opened port: status $status, not 1: $(cat "$tmp/err")"
grep -qF "serial-guard: FAIL: $port, a serial port of the machine, was opened 1 time(s)" \
    "$tmp/err" || fail "the port was not named: $(cat "$tmp/err")"
[[ ! -s $tmp/out ]] || fail "the port's own file was read through the guard: $(cat "$tmp/out")"
[[ $(cat "$port") == "the port's own content" ]] || fail "the port's own file was written"

for case in "0:true" "3:exit 3" "143:kill -TERM \$\$"; do
    status=0
    "$GUARD" --also "$port" bash -c "${case#*:}" 2>"$tmp/err" || status=$?
    [[ $status == "${case%%:*}" ]] || fail "'${case#*:}': status $status: $(cat "$tmp/err")"
    [[ ! -s $tmp/err ]] || fail "'${case#*:}' said: $(cat "$tmp/err")"
done

# The machine's own serial ports read as empty files under the guard, where one exists.
for dev in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
    [[ -c $dev ]] || continue
    "$GUARD" bash -c '[[ -f $1 && ! -s $1 ]]' _ "$dev" 2>"$tmp/err" && status=0 || status=$?
    [[ $status == 0 ]] || fail "$dev is not covered: $(cat "$tmp/err")"
    break  # one is enough: they are all covered alike
done
echo PASS
