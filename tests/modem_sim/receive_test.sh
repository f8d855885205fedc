# modem-sim receiving messages while it runs, delivered through its control FIFO: stored and
# announced, given directly, announced after a command in progress, held while the memory is
# full.
# Usage: receive_test.sh PATH_TO_MODEM_SIM
source "$(dirname "$0")/lib.sh"

ctl=$tmp/ctl

# Writes one line to the control FIFO, as a script would.
control() {
    timeout 5 bash -c 'printf "%s\n" "$1" >"$2"' _ "$1" "$ctl" || fail "could not write '$1' to $ctl"
}

start_sim --control "$ctl" --no-echo --capacity 2 --first-index 0
open_port
chat 'AT+CMGF=1;+CNMI=2,1\r' '\r\nOK\r\n'

echo "stored in the lowest slot and announced"
control 'deliver "+381641234567","26/12/13,10:05:00+04","Pumpa 3 radi"'
expect '\r\n+CMTI: "SM",0\r\n'
wait_for_trace 'SMS from "+381641234567" stored at 0: Pumpa 3 radi' || fail "no stored line"
wait_for_trace '>> \r\n+CMTI: "SM",0\r\n' || fail "announcement not traced"
chat 'AT+CMGR=0\r' \
    '\r\n+CMGR: "REC UNREAD","+381641234567",,"26/12/13,10:05:00+04"\r\nPumpa 3 radi\r\n\r\nOK\r\n'

echo "given directly, UCS2 as hex"
chat 'AT+CNMI=2,2\r' '\r\nOK\r\n'
control 'deliver "+381641234567","","Ćao"'
expect '\r\n+CMT: "+381641234567",,"26/12/13,10:00:00+04"\r\n01060061006F\r\n'
wait_for_trace 'SMS from "+381641234567" delivered directly: Ćao' || fail "no direct line"

echo "mode 2: an announcement during a command comes after its final result"
chat 'AT+CNMI=2,1\r' '\r\nOK\r\n'
send 'AT+CSQ'
control 'deliver "Telenor","Racun"'
wait_for_trace 'SMS from "Telenor" stored at 1: Racun' || fail "not stored during the command"
chat '\r' '\r\n+CSQ: 20,0\r\n\r\nOK\r\n\r\n+CMTI: "SM",1\r\n'

echo "full: held in the network, delivered when a slot is freed"
control 'deliver "+381601112222","treca"'
wait_for_trace 'SMS from "+381601112222" held, memory full: treca' || fail "not held"
chat 'AT+CPMS?\r' '\r\n+CPMS: "SM",2,2,"SM",2,2,"SM",2,2\r\n\r\nOK\r\n'
chat 'AT+CMGD=0\r' '\r\nOK\r\n'
expect '\r\n+CMTI: "SM",0\r\n'
wait_for_trace 'SMS from "+381601112222" stored at 0: treca' || fail "held message not stored"

echo "a long message's parts out of order, one held back until release"
chat 'AT+CMGD=0,4\r' '\r\nOK\r\n'
long=$(printf 'a%.0s' {1..153})bbbbbbbb  # 161 characters: two parts
control "deliver \"+381641234567\",\"$long\" order=2,1 hold=1"
expect '\r\n+CMTI: "SM",0\r\n'
wait_for_trace 'SMS part 1/2 (ref 1) from "+381641234567" held back until release' ||
    fail "part 1 not held back"
control release
expect '\r\n+CMTI: "SM",1\r\n'
chat 'AT+CMGR=0\r' \
    '\r\n+CMGR: "REC UNREAD","+381641234567",,"26/12/13,10:00:00+04"\r\nbbbbbbbb\r\n\r\nOK\r\n'

echo "a bad deliver line is told on stderr and changes nothing"
control 'deliver "+381641234567","a" order=2'
wait_for_trace 'control: deliver "+381641234567","a" order=2' || fail "control line not traced"
grep -qxF 'modem-sim: control: deliver: order= names each part from 1 to 1 once: deliver "+381641234567","a" order=2' \
    "$tmp/stderr" || fail "bad deliver line not told on stderr"
chat 'AT+CPMS?\r' '\r\n+CPMS: "SM",2,2,"SM",2,2,"SM",2,2\r\n\r\nOK\r\n'

echo "a restart forgets AT+CNMI: what comes after is stored silently"
control 'restart quiet'
timeout 10 bash -c 'until grep -qx ready "$1"; do sleep 0.05; done' _ "$trace" ||
    fail "never ready after the restart"
chat 'ATE0\r' 'ATE0\r\r\nOK\r\n'
chat 'AT+CMGD=0,4\r' '\r\nOK\r\n'
control 'deliver "+381641234567","tiho"'
wait_for_trace 'SMS from "+381641234567" stored at 0: tiho' || fail "not stored after the restart"
chat 'AT+CNMI?\r' '\r\n+CNMI: 0,0,0,0,0\r\n\r\nOK\r\n'
close_port
stop_sim

echo "receive test passed"
