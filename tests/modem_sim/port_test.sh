# modem-sim on its pseudo-terminal: options, the link, raw bytes, reconnects, stopping.
# Usage: port_test.sh PATH_TO_MODEM_SIM
source "$(dirname "$0")/lib.sh"

echo "options"
status=0
timeout 10 "$SIM" --link "$link" --bogus 2>"$tmp/err" || status=$?
[[ $status == 2 ]] || fail "unknown option exited $status, not 2"
grep -q "unknown option --bogus" "$tmp/err" || fail "no message for an unknown option"
status=0
timeout 10 "$SIM" --trace 2>/dev/null || status=$?
[[ $status == 2 ]] || fail "missing --link exited $status, not 2"
timeout 10 "$SIM" --help | grep -q -- "--inbox FILE" || fail "--help shows no usage"
for bad in "--charset UTF-8" "--answer-delay -5"; do
    status=0
    # shellcheck disable=SC2086
    timeout 10 "$SIM" --link "$link" $bad 2>/dev/null || status=$?
    [[ $status == 2 ]] || fail "$bad exited $status, not 2"
done
printf '"+381641234567","fine"\n"+381641234567",broken\n' >"$tmp/inbox"
status=0
timeout 10 "$SIM" --link "$link" --inbox "$tmp/inbox" 2>"$tmp/err" || status=$?
[[ $status == 2 ]] || fail "broken inbox exited $status, not 2"
grep -q "line 2" "$tmp/err" || fail "broken inbox line not named"
[[ ! -e $link ]] || fail "link made despite a broken inbox"

echo "a regular file at the link path is kept"
echo precious >"$link"
status=0
timeout 10 "$SIM" --link "$link" 2>"$tmp/err" || status=$?
[[ $status != 0 ]] || fail "replaced a regular file"
[[ $(cat "$link") == precious ]] || fail "regular file changed"
rm "$link"

echo "an old symlink is replaced"
ln -s /nonexistent "$link"
start_sim
pts=$(sed -n 's/^modem-sim ready: .* -> //p' "$trace")
[[ $(readlink "$link") == "$pts" ]] || fail "link points to $(readlink "$link"), not $pts"

echo "bytes pass unchanged to a client that sets nothing"
open_port
chat 'AT\r' 'AT\r\r\nOK\r\n'
chat 'ATE0\r' 'ATE0\r\r\nOK\r\n'
chat 'AT+CMGF=1\r' '\r\nOK\r\n'
chat 'AT+CMGS="+381641234567"\r' '\r\n> '
chat 'hello\tworld\x1a' '\r\n+CMGS: 1\r\n\r\nOK\r\n'
chat 'AT+O1H;+O8H;+AOR\r' '\r\n+AOR: 10000001\r\n\r\nOK\r\n'
close_port
wait_for_trace 'SMS to "+381641234567": hello\tworld' || fail "no SMS line in the trace"
wait_for_trace '<< AT+O1H;+O8H;+AOR\r' || fail "no received line in the trace"
wait_for_trace 'outputs: 10000001' || fail "no outputs line in the trace"

echo "clients reconnect"
for round in 1 2 3; do
    open_port
    chat 'AT+AOR\r' '\r\n+AOR: 10000001\r\n\r\nOK\r\n'
    close_port
done

echo "a new client does not get answers meant for the last one"
printf 'AT+CGMI\r' | timeout 10 socat -u - "OPEN:$link,noctty"
wait_for_trace '>> \r\nPCSMS\r\n\r\nOK\r\n' || fail "AT+CGMI not answered"
wait_for_trace 'client disconnected' || fail "close not seen"
open_port
chat 'AT\r' '\r\nOK\r\n'
close_port

echo "a body left at the prompt is still awaited by the modem behind the line"
open_port
chat 'AT+CMGS="+381641234567"\r' '\r\n> '
send 'half a messa'
close_port
wait_for_trace 'client disconnected' || fail "close not seen"
open_port
chat 'ge\x1a' '\r\n+CMGS: 2\r\n\r\nOK\r\n'
close_port
wait_for_trace 'SMS to "+381641234567": half a message' || fail "the kept body was not sent whole"
if grep -q '^<< half a messa$' "$trace"; then fail "the kept body was traced as dropped"; fi

echo "SIGTERM removes the link"
stop_sim TERM

echo "SIGINT removes the link, even for a background job"
start_sim_bare --no-echo --ident "PCSMS-BOARD 2.1"
open_port
chat 'AT\r' '\r\nPCSMS-BOARD 2.1\r\n'
close_port
stop_sim INT

echo "--drop-body: a body left at the prompt goes with its client"
start_sim --no-echo --drop-body
open_port
chat 'AT+CMGF=1\r' '\r\nOK\r\n'
chat 'AT+CMGS="+381641234567"\r' '\r\n> '
send 'half a messa'
close_port
# The trace shows what was dropped.
wait_for_trace '<< half a messa' || fail "the unfinished body was not dropped"
open_port
chat 'AT\r' '\r\nOK\r\n'
close_port
if grep -q 'SMS to .*half a messa' "$trace"; then fail "the unfinished body was sent"; fi
stop_sim

echo "late answers keep their order behind the echo"
start_sim --answer-delay 300
open_port
chat 'AT\rATI\r' 'AT\r\r\nOK\r\nATI\r\r\nPCSMS MODEM-SIM 1.0\r\n\r\nOK\r\n'
close_port
wait_for_trace '>> \r\nPCSMS MODEM-SIM 1.0\r\n\r\nOK\r\n' || fail "the late answer is not traced"
stop_sim

echo "port test passed"
