# modem-sim's network changed through its control FIFO while a client is on the device: the
# registration said unasked, the operator, status reports routed and stored, a SIM that asks
# for its PUK.
# Usage: network_test.sh PATH_TO_MODEM_SIM
source "$(dirname "$0")/lib.sh"

ctl=$tmp/ctl

# Writes one line to the control FIFO, as a script would.
control() {
    timeout 5 bash -c 'printf "%s\n" "$1" >"$2"' _ "$1" "$ctl" || fail "could not write '$1' to $ctl"
    wait_for_trace "control: $1" || fail "control line '$1' not taken"
}

start_sim --control "$ctl" --no-echo --lte --operator "A1 SRB" --report-delay 300
open_port

echo "the network lost and back, said as AT+CREG and AT+CEREG ask"
chat 'AT+CSQ;+COPS?\r' '\r\n+CSQ: 20,0\r\n\r\n+COPS: 0,0,"A1 SRB",7\r\n\r\nOK\r\n'
chat 'AT+CREG=2;+CEREG=1\r' '\r\nOK\r\n'
control 'network lost'
expect '\r\n+CREG: 2\r\n\r\n+CEREG: 2\r\n'
wait_for_trace 'network: searching (signal 99)' || fail "no network line in the trace"
chat 'AT+CSQ;+COPS?\r' '\r\n+CSQ: 99,99\r\n\r\n+COPS: 0\r\n\r\nOK\r\n'
control 'network back'
expect '\r\n+CREG: 1,"1F4A","0C2B"\r\n\r\n+CEREG: 1\r\n'
control 'signal 9'
chat 'AT+CSQ\r' '\r\n+CSQ: 9,0\r\n\r\nOK\r\n'

echo "a failed message's report given directly"
chat 'AT+CMGF=1;+CSMP=49;+CNMI=2,1,0,1\r' '\r\nOK\r\n'
control 'report failed'
chat 'AT+CMGS="+381641234567"\r' '\r\n> '
chat 'hi\x1a' '\r\n+CMGS: 1\r\n\r\nOK\r\n'
expect '\r\n+CDS: 6,1,"+381641234567",145,"26/12/13,10:00:00+04","26/12/13,10:00:00+04",65\r\n'
wait_for_trace 'report for 1 to "+381641234567" given directly: failed (0x41)' ||
    fail "no report line in the trace"

echo "a delivered message's report stored in SR"
chat 'AT+CNMI=2,1,0,2\r' '\r\nOK\r\n'
control 'report delivered'
chat 'AT+CMGS="+381641234567"\r' '\r\n> '
chat 'hi\x1a' '\r\n+CMGS: 2\r\n\r\nOK\r\n'
expect '\r\n+CDSI: "SR",1\r\n'
chat 'AT+CPMS="SR";+CMGR=1\r' \
    '\r\n+CPMS: 1,30,0,30,0,30\r\n\r\n+CMGR: "REC UNREAD",6,2,"+381641234567",145,"26/12/13,10:00:00+04","26/12/13,10:00:00+04",0\r\n\r\nOK\r\n'

echo "the SIM asks for its PUK"
control 'sim puk'
expect '\r\n+CPIN: SIM PUK\r\n'
chat 'AT+CMGF=1\r' '\r\n+CMS ERROR: 316\r\n'
chat 'AT+CPIN="12345678","1234"\r' '\r\nOK\r\n'
expect '\r\n+CPIN: READY\r\n\r\nSMS Ready\r\n'

echo "a bad line is told on stderr and changes nothing"
control 'signal 40'
grep -qxF 'modem-sim: control: signal takes 0 to 31, or 99 for none: signal 40' "$tmp/stderr" ||
    fail "bad signal line not told on stderr"
chat 'AT+CSQ\r' '\r\n+CSQ: 9,0\r\n\r\nOK\r\n'
close_port
stop_sim

echo "network test passed"
