#!/usr/bin/env bash
# The real program against simulated boards: copies of pcsms under two names in one
# folder, each with its own settings file and its own com<n> link, run side by side.
# What they wrote is read from the simulators' traces.
set -euo pipefail
export LC_ALL=C QT_QPA_PLATFORM=offscreen

PCSMS=$(realpath "$1")
SIM=$(realpath "$2")
tmp=$(mktemp -d)
pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do timeout 10 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for t in "$tmp"/*.trace; do echo "--- $t" >&2; tail -n 20 "$t" >&2; done
    exit 1
}

wait_for() {  # wait_for FILE TEXT: until FILE holds a line containing TEXT (10 s at most)
    timeout 15 bash -c 'until grep -qF -- "$2" "$1" 2>/dev/null; do sleep 0.05; done' _ "$1" "$2"
}

settings() {  # settings PORT IDENT: a settings file as the program writes it
    printf '%s,"9600","-",0,"%s"\r\n"Out1","Out2","Out3","Out4"\r\n"Out5","Out6","Out7","Out8"\r\n' "$1" "$2"
}

start_sim() {  # start_sim NAME PORT [options]: a simulated board on com<PORT>
    local name=$1 port=$2
    shift 2
    "$SIM" --link "$tmp/com$port" --trace "$@" >"$tmp/$name.trace" 2>&1 &
    pids+=($!)
    wait_for "$tmp/$name.trace" "modem-sim ready" || fail "$name did not start"
}

start_program() {  # start_program NAME: a copy of the program under that name
    cp "$PCSMS" "$tmp/$1"
    "$tmp/$1" >"$tmp/$1.out" 2>&1 &
    pids+=($!)
}

# Two copies in one folder: "pcsms" on com5 with the default answer, "board2" on com7
# with a board that answers AT with its own line; a third, "quiet", on a silent board.
# A fourth, "pump.house" on com11, has a dot in its name and is started with standard
# input, output and error closed, and with Qt's debug output on: were the serial port to
# take descriptor 2, that output would reach the board.
settings 5 OK >"$tmp/pcsms.ini"
settings 7 "BOARD-2" >"$tmp/board2.ini"
settings 9 OK >"$tmp/quiet.ini"
settings 11 OK >"$tmp/pump.house.ini"
start_sim sim5 5
start_sim sim7 7 --ident BOARD-2
start_sim sim9 9 --silent
start_sim sim11 11
start_program pcsms
start_program board2
start_program quiet
cp "$PCSMS" "$tmp/pump.house"
QT_LOGGING_RULES='*.debug=true' "$tmp/pump.house" <&- >&- 2>&- &
pids+=($!)
pump=$!

for sim in sim5 sim7 sim11; do
    wait_for "$tmp/$sim.trace" '<< AT+CMGL=0\r' || fail "$sim: no text-mode start and unread listing after the answer"
done
sleep 5  # two more search periods: a found board is knocked on no more

for sim in sim5 sim7 sim11; do
    trace=$tmp/$sim.trace
    grep -q '^<< ' "$trace" || fail "$sim: nothing received"
    # Everything received: ESC as the port opened with the first AT probe, perhaps more
    # probes, then AT+CMGF=1; after it only the program's own quiet reading (the
    # announcements of new messages made sure of, the storage counted, the unread listed,
    # the modem's health asked) and nothing else.
    received=$(grep '^<< ' "$trace" | sed 's/^<< //' | uniq | tr '\n' ' ')
    received=${received/#'\x1bAT\r AT\r '/'\x1bAT\r '}
    [[ $received == '\x1bAT\r AT+CMGF=1\r AT+CNMI?\r '* && $received == *'AT+CMGL=0\r AT+CMGF=1\r '* ]] ||
        fail "$sim received: $received"
    rest=${received#'\x1bAT\r AT+CMGF=1\r '}
    for command in $rest; do
        case $command in
            'AT+CNMI?\r' | 'AT+CNMI=?\r' | 'AT+CNMI=2,1,0,1,0\r' | 'AT+CPMS?\r' | 'AT+CMGF=0\r' | \
            'AT+CMGL=0\r' | 'AT+CMGF=1\r' | 'AT+CSQ\r' | 'AT+CREG?\r' | 'AT+CEREG?\r' | \
            'AT+COPS?\r' | 'AT+CPIN?\r' | 'AT+CREG=?\r' | 'AT+CREG=2\r') ;;
            *) fail "$sim received $command after text mode: $received" ;;
        esac
    done
done

# The silent board is knocked on every two seconds, and nothing else is sent.
probes=$(grep -cE '^<< (\\x1b)?AT\\r$' "$tmp/sim9.trace" || true)
(( probes >= 3 )) || fail "sim9: $probes probes in about 7 s"
! grep '^<< ' "$tmp/sim9.trace" | grep -qvE '^<< (\\x1b)?AT\\r$' || fail "sim9: something other than AT"

# Each copy kept to its own settings file and created none for the others.
[[ $(ls "$tmp"/*.ini | wc -l) == 4 ]] || fail "unexpected settings files: $(ls "$tmp")"

# The copy started without standard streams has /dev/null in their place.
for fd in 0 1 2; do
    [[ $(readlink "/proc/$pump/fd/$fd") == /dev/null ]] ||
        fail "pump.house: descriptor $fd is $(readlink "/proc/$pump/fd/$fd" || echo closed)"
done
for pid in "${pids[@]}"; do kill -0 "$pid" || fail "a process ended early"; done
echo "PASS"
