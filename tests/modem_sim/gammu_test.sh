# gammu, a client written elsewhere, identifies the simulated modem, sends through it and
# reads its messages.
# Usage: gammu_test.sh PATH_TO_MODEM_SIM
source "$(dirname "$0")/lib.sh"

command -v gammu >/dev/null || fail "gammu is not installed"
export HOME=$tmp/home
mkdir -p "$HOME"
cat >"$tmp/gammurc" <<RC
[gammu]
device = $link
connection = at
logfile = $tmp/gammu.log
logformat = textall
RC

# Runs gammu with $tmp/gammurc, or the configuration file in $rc.
gammu_run() {
    # A UTF-8 locale, so that gammu prints the messages as they are.
    LC_ALL=C.UTF-8 timeout 60 gammu -c "${rc:-$tmp/gammurc}" "$@" >"$tmp/out" 2>&1
}

# Shows what gammu said before failing.
gammu_fail() {
    cat "$tmp/out" >&2
    fail "$@"
}

# The same gammu told to read messages in text mode, as it does for modems it knows to
# need that.
sed 's/^connection = at$/&\nfeatures = USE_SMSTEXTMODE/' "$tmp/gammurc" >"$tmp/gammurc-text"

cat >"$tmp/inbox" <<'INBOX'
"+381641234567","Hello from the board"
"+381601112222","26/01/02,03:04:05-08","Ćao, € {x}"
"+381641234567","Здраво, čćšžđ!"
INBOX
start_sim --inbox "$tmp/inbox"

echo "identify, twice over a reconnect"
for round in 1 2; do
    gammu_run identify || gammu_fail "identify $round failed"
    grep -q "Manufacturer *: PCSMS" "$tmp/out" || gammu_fail "no manufacturer in identify $round"
    grep -q "IMEI *: 356938035643809" "$tmp/out" || gammu_fail "no IMEI in identify $round"
done

echo "sendsms"
gammu_run sendsms TEXT +381641234567 -text "hello" || gammu_fail "sendsms failed"
# gammu sends in PDU mode: the PDU line ends with Ctrl-Z.
grep -Eq '^<< [0-9A-F]+\\x1a$' "$trace" || fail "no PDU received"
grep -qFx 'SMS to "+381641234567": hello' "$trace" || fail "message not decoded"

echo "getallsms"
gammu_run getallsms || gammu_fail "getallsms failed"
grep -q "Hello from the board" "$tmp/out" || gammu_fail "message 1 not read"
grep -q "Ćao, € {x}" "$tmp/out" || gammu_fail "message 2 not read"
grep -q '"+381601112222"' "$tmp/out" || gammu_fail "sender of message 2 not read"

echo "getallsms in text mode: a UCS2 message comes as hex and reads right"
rc=$tmp/gammurc-text gammu_run getallsms || gammu_fail "getallsms in text mode failed"
grep -qE '^>> .*\+CMG[RL]: ([0-9]+,)?"REC (UN)?READ"' "$trace" || fail "gammu read no text mode message"
grep -q "Здраво, čćšžđ!" "$tmp/out" || gammu_fail "UCS2 message 3 not read in text mode"
grep -q "Ćao, € {x}" "$tmp/out" || gammu_fail "UCS2 message 2 not read in text mode"
grep -q "Hello from the board" "$tmp/out" || gammu_fail "GSM message 1 not read in text mode"
stop_sim

echo "sendsms with a modem that echoes Ctrl-Z, gives no reference and answers late"
start_sim --echo-ctrl-z --ok-without-reference --answer-delay 20
gammu_run sendsms TEXT +381641234567 -text "hello" || gammu_fail "sendsms failed"
grep -qFx 'SMS to "+381641234567": hello' "$trace" || fail "message not sent"
stop_sim

echo "sendsms fails when the network refuses"
start_sim --fail-send
if gammu_run sendsms TEXT +381641234567 -text "hello"; then
    gammu_fail "sendsms succeeded despite --fail-send"
fi
grep -qFx 'SMS to "+381641234567" failed: hello' "$trace" || fail "no failed SMS line"
stop_sim

echo "--keep-sent: what gammu sent reads back from the outbox, in PDU and in text mode"
start_sim --keep-sent
gammu_run sendsms TEXT +381641234567 -unicode -text "Здраво, čćšžđ!" || gammu_fail "sendsms failed"
gammu_run sendsms TEXT +381641234567 -text "Grüße, café" || gammu_fail "sendsms failed"
for rc in "$tmp/gammurc" "$tmp/gammurc-text"; do
    rc=$rc gammu_run getallsms || gammu_fail "getallsms with $rc failed"
    [[ $(grep -c '^Location [12], folder "Outbox"' "$tmp/out") == 2 ]] || gammu_fail "not two sent messages"
    [[ $(grep -c '^Status *: Sent$' "$tmp/out") == 2 ]] || gammu_fail "not shown as sent"
    [[ $(grep -c '^Remote number *: "+381641234567"$' "$tmp/out") == 2 ]] || gammu_fail "wrong number"
    grep -qFx "Здраво, čćšžđ!" "$tmp/out" || gammu_fail "UCS2 message not read back"
    grep -qFx "Grüße, café" "$tmp/out" || gammu_fail "GSM message not read back"
done
grep -qE '^>> .*\+CMGR: "STO SENT","\+381641234567",,145,17,0,8,167,' "$trace" || fail "no text mode read of a sent message"
stop_sim
unset rc

echo "--keep-sent: long messages go in parts, each traced, the whole once; geteachsms joins the kept parts"
# 192 Cyrillic letters make 3 UCS2 parts; 230 GSM characters, € and braces escaped, make 2.
cyrillic=$(printf 'Ово је дуга порука на ћирилици, %.0s' {1..6})
gsm=$(printf 'A long text with € and {braces} in GSM 7-bit, %.0s' {1..5})
start_sim --keep-sent
gammu_run sendsms TEXT +381641234567 -len 400 -unicode -text "$cyrillic" || gammu_fail "long UCS2 sendsms failed"
gammu_run sendsms TEXT +381641234567 -autolen 400 -text "$gsm" || gammu_fail "long GSM sendsms failed"
for part in 1/3 2/3 3/3 1/2 2/2; do
    grep -qE "^SMS part $part \(ref [0-9]+\) to \"\+381641234567\": " "$trace" || fail "no part $part line"
done
[[ $(grep -c '^SMS to ' "$trace") == 2 ]] || fail "not one SMS to line for each whole message"
grep -qFx "SMS to \"+381641234567\": $cyrillic" "$trace" || fail "long UCS2 message not joined"
grep -qFx "SMS to \"+381641234567\": $gsm" "$trace" || fail "long GSM message not joined"
gammu_run geteachsms || gammu_fail "geteachsms failed"
[[ $(grep -c '^Location [1-5], folder "Outbox"' "$tmp/out") == 5 ]] || gammu_fail "not five kept parts"
[[ $(grep -c 'Concatenated (linked) message' "$tmp/out") == 2 ]] || gammu_fail "parts not linked"
grep -qFx "$cyrillic" "$tmp/out" || gammu_fail "long UCS2 message not read back whole"
grep -qFx "$gsm" "$tmp/out" || gammu_fail "long GSM message not read back whole"
stop_sim

echo "inbox codings and long texts: geteachsms reads each message whole"
{
    echo "\"+381641234567\",\"$gsm\""
    echo "\"+381601112222\",\"26/01/02,03:04:05-08\",\"$cyrillic\""
    echo '"Telenor","","Hello in UCS2","ucs2"'
    echo '"+381641234567","","C0 FF EE","8bit"'
} >"$tmp/inbox-long"
start_sim --inbox "$tmp/inbox-long"
gammu_run geteachsms || gammu_fail "geteachsms failed"
grep -qFx "$gsm" "$tmp/out" || gammu_fail "long GSM inbox message not read whole"
grep -qFx "$cyrillic" "$tmp/out" || gammu_fail "long UCS2 inbox message not read whole"
grep -q "ID (8 bit) 1, 2 parts" "$tmp/out" || gammu_fail "GSM message not in 2 parts of reference 1"
grep -q "ID (8 bit) 2, 3 parts" "$tmp/out" || gammu_fail "UCS2 message not in 3 parts of reference 2"
grep -qFx "Hello in UCS2" "$tmp/out" || gammu_fail "UCS2-coded message not read"
[[ $(grep -c '^Coding *: Unicode' "$tmp/out") == 2 ]] || gammu_fail "not two UCS2 messages"
grep -q "^Coding *: 8-bit" "$tmp/out" || gammu_fail "8-bit message not read as such"
grep -q "hex: C0FFEE" "$tmp/out" || gammu_fail "8-bit data not read"
stop_sim

echo "gammu test passed"
