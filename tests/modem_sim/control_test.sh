# modem-sim driven through its control FIFO: restarts, a SIM not ready, unsolicited lines,
# the device unplugged and back.
# Usage: control_test.sh PATH_TO_MODEM_SIM
source "$(dirname "$0")/lib.sh"

ctl=$tmp/ctl

# Writes one line to the control FIFO, as a script would.
control() {
    timeout 5 bash -c 'echo "$1" >"$2"' _ "$1" "$ctl" || fail "could not write '$1' to $ctl"
}

# Waits until the trace holds this exact line at least N times.
wait_for_lines() {
    timeout 10 bash -c 'until (( $(grep -cxF -- "$1" "$3") >= $2 )); do sleep 0.05; done' \
        _ "$1" "$2" "$trace"
}

echo "options"
echo precious >"$ctl"
status=0
timeout 10 "$SIM" --link "$link" --control "$ctl" 2>"$tmp/err" || status=$?
[[ $status == 1 ]] || fail "a regular file at the control path: exit $status, not 1"
[[ $(cat "$ctl") == precious ]] || fail "the regular file at the control path changed"
grep -q "not a FIFO" "$tmp/err" || fail "no message for a regular file at the control path"
[[ ! -e $link && ! -L $link ]] || fail "link left behind after a refused control path"
rm "$ctl"
for bad in "--not-ready -1" "--not-ready soon" "--control"; do
    status=0
    # shellcheck disable=SC2086
    timeout 10 "$SIM" --link "$link" $bad 2>/dev/null || status=$?
    [[ $status == 2 ]] || fail "$bad exited $status, not 2"
done

echo "an old FIFO is replaced; unknown commands are told and change nothing"
mkfifo "$ctl"
start_sim --control "$ctl" --no-echo
[[ -p $ctl ]] || fail "no FIFO at $ctl"
control "reboot now"
control "unplug soon"
wait_for_trace 'control: unplug soon' || fail "control line not traced"
grep -qxF 'modem-sim: control: unknown command: reboot now' "$tmp/stderr" ||
    fail "unknown command not told on stderr"
grep -qF 'modem-sim: control: unplug takes milliseconds' "$tmp/stderr" ||
    fail "bad argument not told on stderr"
open_port
chat 'AT+CMGF=1\r' '\r\nOK\r\n'

echo "say"
control 'say +CMTI: "SM",3'
expect '\r\n+CMTI: "SM",3\r\n'

echo "restart: the lines, echo on and PDU mode after, a body at the prompt dropped"
chat 'AT+CMGS="+381641234567"\r' '\r\n> '
send 'half a bo'
wait_for_trace '<< AT+CMGS="+381641234567"\r' || fail "AT+CMGS not seen"
control restart
expect '\r\nRDY\r\n\r\n+CFUN: 1\r\n\r\n+CPIN: READY\r\n\r\nCall Ready\r\n\r\nSMS Ready\r\n'
chat 'AT+CMGF?\r' 'AT+CMGF?\r\r\n+CMGF: 0\r\n\r\nOK\r\n'
wait_for_trace '<< half a bo' || fail "the body left at the prompt is not traced as dropped"
wait_for_trace 'restarted (sim800)' || fail "no restart in the trace"
if grep -q 'SMS to' "$trace"; then fail "the unfinished body was sent"; fi

# The other forms, each after the last one's "ready": its lines, then echo on.
ready=1
for form in "quectel:\r\nRDY\r\n\r\n+QIND: SMS DONE\r\n" "quiet:"; do
    chat 'ATE0\r' 'ATE0\r\r\nOK\r\n'
    control "restart ${form%%:*}"
    expect "${form#*:}"
    ready=$((ready + 1))
    wait_for_lines ready "$ready" || fail "restart ${form%%:*}: never ready"
    chat 'AT\r' 'AT\r\r\nOK\r\n'
done

echo "not ready: SMS commands refused, the rest answered, then the ready lines"
control "not-ready 600000"
wait_for_trace 'not ready for 600000 ms' || fail "no not-ready phase in the trace"
chat 'AT+CPIN?\r' 'AT+CPIN?\r\r\n+CPIN: NOT READY\r\n\r\nOK\r\n'
chat 'AT+CMGF=1\r' 'AT+CMGF=1\r\r\nERROR\r\n'
chat 'AT+CMEE=1;+CMGL=4\r' 'AT+CMEE=1;+CMGL=4\r\r\n+CME ERROR: 14\r\n'
chat 'AT+AOH\r' 'AT+AOH\r\r\nOK\r\n'
control "not-ready 0"
expect '\r\n+CPIN: READY\r\n\r\nSMS Ready\r\n'
chat 'AT+CMGF=1\r' 'AT+CMGF=1\r\r\nOK\r\n'

echo "unplug: the old device ends, the link comes back to a new one, the modem's state stays"
old=$(readlink "$link")
exec {hold}<>"$link"  # a client that does not close: its device must end under it
control "unplug 600000"
wait_for_trace 'device gone' || fail "no 'device gone' in the trace"
timeout 10 tail --pid="$PORT_PID" -f /dev/null || fail "the client on the old device saw no end"
status=0
timeout 5 cat <&"$hold" >/dev/null 2>&1 || status=$?
[[ $status != 124 ]] || fail "reading the old device did not end"
[[ ! -e $link && ! -L $link ]] || fail "the link stayed while the device was gone"
control "unplug 0"  # back at once
wait_for_trace 'device back: /dev/pts/' || fail "no 'device back' in the trace"
new=$(sed -n 's/^device back: //p' "$trace")
[[ $(readlink "$link") == "$new" ]] || fail "link points to $(readlink "$link"), not $new"
[[ $new != "$old" ]] || fail "the device came back under its old name while that was held"
exec {hold}>&-
close_port
open_port
chat 'AT+CMGF?;+AOR\r' 'AT+CMGF?;+AOR\r\r\n+CMGF: 1\r\n\r\n+AOR: 11111111\r\n\r\nOK\r\n'
close_port
grep -n -e '^device gone$' -e '^device back: ' "$trace" | cut -d: -f2- | tr '\n' '|' |
    grep -qx 'device gone|device back: .*|' || fail "device gone and back not in order"

echo "SIGTERM removes the link and the FIFO"
stop_sim
[[ ! -e $ctl ]] || fail "FIFO left behind"

echo "--not-ready and --sim-pin at start"
start_sim --not-ready 200 --sim-pin
wait_for_trace 'not ready for 200 ms' || fail "no not-ready phase at start"
wait_for_trace '>> \r\n+CPIN: SIM PIN\r\n' || fail "the SIM did not ask for its PIN"
open_port
chat 'AT+CMGF=1\r' 'AT+CMGF=1\r\r\n+CMS ERROR: 311\r\n'
chat 'AT+CPIN="1234"\r' 'AT+CPIN="1234"\r\r\nOK\r\n'
expect '\r\n+CPIN: READY\r\n\r\nSMS Ready\r\n'
chat 'AT+CMGF=1\r' 'AT+CMGF=1\r\r\nOK\r\n'
close_port
stop_sim

echo "control test passed"
