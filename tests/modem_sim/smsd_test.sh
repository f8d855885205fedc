# smsd of smstools, a second client written elsewhere, sends a message through the simulated
# modem with a status report requested and reads the report routed to it (+CDS), collects the
# messages it holds and one the network delivers while it runs. smsd runs here in the foreground as the current
# user, with a configuration and spool folders of its own in the scratch folder; never the
# system's service.
# Usage: smsd_test.sh PATH_TO_MODEM_SIM
source "$(dirname "$0")/lib.sh"

smsd=$(command -v smsd || echo /usr/sbin/smsd)
if [[ ! -x $smsd ]]; then
    echo "SKIP: smsd is not installed (Debian package smstools)"
    exit 77
fi

spool=$tmp/smsd
mkdir -p "$spool"/{outgoing,checked,incoming,failed,sent}
cat >"$spool/smsd.conf" <<CONF
devices = GSM1
outgoing = $spool/outgoing
checked = $spool/checked
incoming = $spool/incoming
failed = $spool/failed
sent = $spool/sent
logfile = $spool/smsd.log
loglevel = 7
infofile = $spool/smsd.working
pidfile = $spool/smsd.pid
delaytime = 1
errorsleeptime = 1

[GSM1]
device = $link
incoming = yes
baudrate = 115200
report = yes
init = AT+CNMI=2,0,0,1,0
using_routed_status_report = yes
routed_status_report_cnma = no
CONF

smsd_pid=
stop_smsd() {
    if [[ -n $smsd_pid ]] && kill -0 "$smsd_pid" 2>/dev/null; then
        kill -TERM "$smsd_pid" 2>/dev/null || true
        timeout 20 tail --pid="$smsd_pid" -f /dev/null || kill -KILL "$smsd_pid" 2>/dev/null || true
    fi
    smsd_pid=
}
trap 'stop_smsd; cleanup' EXIT

# Shows smsd's log before failing.
smsd_fail() {
    echo "--- smsd log (last lines):" >&2
    tail -n 30 "$spool/smsd.log" >&2 2>/dev/null || true
    fail "$@"
}

# Waits until some file in the folder holds a line with this text (bytes, no pattern).
wait_for_file_with() {
    timeout 30 bash -c 'until grep -qsF -- "$2" "$1"/*; do sleep 0.2; done' _ "$1" "$2"
}

# A GSM 7-bit message with letters outside ASCII, which smsd writes in ISO 8859-15.
cat >"$tmp/inbox" <<'INBOX'
"+381641234567","Hello from the board"
"+381601112222","26/01/02,03:04:05-08","Grüße aus Novi Sad"
INBOX
start_sim --inbox "$tmp/inbox" --control "$tmp/ctl"

# The message to send goes in whole: smsd must not find it half written.
printf 'To: 381641234567\n\nhello from smsd\n' >"$tmp/message"
mv "$tmp/message" "$spool/outgoing/message1"

"$smsd" -c"$spool/smsd.conf" -t >"$spool/smsd.out" 2>&1 &
smsd_pid=$!

echo "smsd sends"
wait_for_file_with "$spool/sent" "hello from smsd" || smsd_fail "the message did not reach sent/"
grep -qFx 'SMS to "+381641234567": hello from smsd' "$trace" || smsd_fail "no SMS line in the trace"

echo "smsd reads the status report of what it sent"
wait_for_file_with "$spool/incoming" "Status: 0,Ok,short message received by the SME" ||
    smsd_fail "no status report received"
grep -qsFx "Message_id: 1" "$spool"/incoming/* || smsd_fail "the report names another message"
grep -qsFx "Discharge_timestamp: 26-12-13 10:00:02" "$spool"/incoming/* ||
    smsd_fail "the report's discharge time is not 2 s after the message"

echo "smsd receives the stored messages"
wait_for_file_with "$spool/incoming" "Hello from the board" || smsd_fail "message 1 not received"
grep -qsFx "From: 381641234567" "$spool"/incoming/* || smsd_fail "no sender for message 1"
wait_for_file_with "$spool/incoming" $'Gr\xfc\xdfe aus Novi Sad' || smsd_fail "message 2 not received"
grep -qsFx "From: 381601112222" "$spool"/incoming/* || smsd_fail "no sender for message 2"

echo "smsd receives a message delivered while it runs"
timeout 5 bash -c 'echo "$1" >"$2"' _ 'deliver "+381697654321","Pumpa 3 radi"' "$tmp/ctl" ||
    fail "could not write to the control FIFO"
wait_for_file_with "$spool/incoming" "Pumpa 3 radi" || smsd_fail "the delivered message not received"
grep -qsFx "From: 381697654321" "$spool"/incoming/* || smsd_fail "no sender for the delivered message"

stop_smsd
[[ -z $(ls -A "$spool/failed") ]] || smsd_fail "smsd failed a message"
stop_sim

echo "smsd test passed"
