#!/usr/bin/env bash
# The soak: a busy board's day compressed into a few minutes. The program (in-process in
# soak-driver: the real window, QSerialPort and event loop) runs against modem-sim with
# its control FIFO: the board chatters about once a second, a message goes every 20 s or
# so (ASCII, Latin-1, Serbian, Cyrillic, a long one of two parts, in turn), the network
# brings a message about once a minute (short and long, parts out of order, Serbian and
# Cyrillic) into a SIM of 12 places, which fills, stored messages are read, deleted and
# the settings saved again now and then, the USB adapter is pulled and plugged back every
# couple of minutes, the modem restarts with and without its start-up lines, the network
# is lost every two or three minutes (at times flapping), and every message asks for a
# delivery report, the simulator told now and then what the network says. At the
# end it prints what was asked and what the simulator sent, the notes, the prompts left
# open, the messages delivered and those the program's received file shows, the resumes,
# memory and idle CPU (soak_driver.cpp says how each is counted). Not a test: it is in
# neither ctest nor CI, and no figure is checked against a time. Exits 1 when a message
# was lost, sent twice or sent against its note, a message from the network was not shown
# or shown twice, a delivery report that reached the program was not noted, noted twice or
# noted against what it said, the network notes were not those the losses call for, the
# modem was left at its prompt, or the board was not found at the end.
#
#   bench/soak.sh
#
# Environment (all optional):
#   SOAK_MINUTES   length of the day in minutes (10)
#   SOAK_SEED      seed of the day's plan (1); the same seed plays the same day
#   SOAK_KEEP      a folder to keep the simulator's trace, the program's wire trace, log
#                  and received file in (they go with the scratch folder otherwise)
#   BENCH_BUILD    build folder (default: build-release beside bench/)
# Needs Xvfb for a real window (offscreen without it).
source "$(dirname "$0")/lib.sh"
minutes=${SOAK_MINUTES:-10}
seed=${SOAK_SEED:-1}
build modem-sim soak-driver
scratch
session

dir=$tmp/soak
mkdir -p "$dir"
# Port 101 is no number of the fixed table (1-96): while the board's link is gone the
# program can only fail to open it, never open a serial port of this machine instead.
settings 101 >"$dir/pcsms.ini"
# The simulator keeps waiting for a message body its client left unfinished (unplugged,
# closed), as a module behind a serial line does: a prompt left open is the program's to
# clear, and the soak counts any it leaves. The SIM has 12 places: the inbox file's 5
# messages, the copies of the messages sent (--keep-sent) and the messages that arrive
# fill it within a couple of minutes, and messages wait in the network until the user
# deletes.
"$out/modem-sim" --link "$dir/com101" --control "$dir/sim.control" --keep-sent --capacity 12 \
    --inbox "$root/tools/demo/inbox.txt" --trace >"$dir/sim.trace" 2>"$dir/sim.err" &
started $!
wait_for "$dir/sim.trace" "modem-sim ready" || { note "modem-sim did not start"; exit 1; }

note "soak: a ${minutes}-minute day, seed $seed"
seconds=$(awk -v m="$minutes" 'BEGIN { print m * 60 }')
windowed "$out/soak-driver" "$dir" "$dir/sim.control" "$dir/sim.trace" "$seconds" "$seed" \
    2>"$dir/driver.err" &
driver=$!
started "$driver"
status=0
wait "$driver" || status=$?
if [[ -s $dir/driver.err ]]; then
    note "the driver said:"
    grep -v '^QStandardPaths' "$dir/driver.err" | tail -n 20 >&2 || true
fi
if [[ -s $dir/sim.err ]]; then
    note "modem-sim said (a deliver line it refused is a message never delivered):"
    tail -n 20 "$dir/sim.err" >&2
fi
if [[ -n ${SOAK_KEEP:-} ]]; then
    mkdir -p "$SOAK_KEEP"
    cp "$dir"/sim.trace "$dir"/sim.err "$dir"/pcsms.trace "$dir"/driver.err "$SOAK_KEEP"/ 2>/dev/null || true
    cp "$dir"/pcsms.log "$dir"/pcsms.received.csv "$SOAK_KEEP"/ 2>/dev/null || true
    note "traces and log kept in $SOAK_KEEP"
fi
exit "$status"
