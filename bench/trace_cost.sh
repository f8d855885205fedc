#!/usr/bin/env bash
# What the wire trace costs while the program takes a flood of lines: the ingest of
# bench/ingest.sh again (flood-board pours the same modem-like lines into pcsms, with a
# real window on the same X server and session bus), into pcsms without a trace and into
# pcsms with --trace, in turns within one run, so that the noise of a shared machine
# falls on both alike. Prints one row of bench/run.sh's second table
# (with the table's head when run alone). Nothing here checks a time.
#
#   bench/trace_cost.sh [--row]
#
# Environment (all optional; see bench/lib.sh): BENCH_BUILD, BENCH_ONLY (without
# "trace", nothing is measured), BENCH_INGEST_MIB, BENCH_ROUNDS.
source "$(dirname "$0")/lib.sh"
wants trace || exit 0
build pcsms flood-board
# The trace goes to the build folder's disk, as a user's would go to theirs.
scratch "$out"
session

wait_count() {  # wait_count FILE TEXT COUNT SECONDS: until FILE has more than COUNT lines with TEXT
    timeout "$4" bash -c 'until (( $(grep -c -- "$2" "$1" || true) > $3 )); do sleep 0.05; done' \
        _ "$1" "$2" "$3"
}

note "trace cost: $rounds rounds of ${ingest_mib} MiB into pcsms, without and with --trace"
dir=$tmp/ingest
program_folder "$dir"
mkfifo "$dir/board.in"
exec {board_in}<>"$dir/board.in"
"$out/flood-board" --link "$dir/com1" --mib "$ingest_mib" <&"$board_in" >"$dir/board.out" 2>&1 &
started $!
board=$!
wait_count "$dir/board.out" ready 0 15 || { note "flood-board did not start"; exit 1; }

# ingest [ARGUMENT...]: one run of pcsms through the stream; prints its CPU ticks for it.
ingest() {
    local found flooded pid
    found=$(grep -c 'heard AT+CMGF=1' "$dir/board.out" || true)
    windowed "$dir/pcsms" "$@" >"$dir/pcsms.out" 2>&1 &
    pid=$!
    started "$pid"
    wait_count "$dir/board.out" "heard AT+CMGF=1" "$found" 20 ||
        { note "pcsms did not find the board"; return 1; }
    sleep 2.5  # past the text-mode start and its pause
    flooded=$(grep -c '^flooded' "$dir/board.out" || true)
    echo "flood $pid" >&"$board_in"
    wait_count "$dir/board.out" '^flooded' "$flooded" 900 ||
        { note "the stream did not get through"; return 1; }
    stop "$pid"
    grep '^flooded' "$dir/board.out" | tail -n 1 | awk '{ print $4 }'
}

plain=0 traced=0
for round in $(seq "$rounds"); do
    plain=$((plain + $(ingest)))
    traced=$((traced + $(ingest --trace "$dir/wire.trace")))
done
trace_mib=$(du -cm "$dir"/wire.trace* | awk 'END { print $1 }')
note "the traces took ${trace_mib} MiB (the last 64 MiB or more are kept)"
echo quit >&"$board_in"
stop "$board"

per_mib() { awk -v t="$1" -v hz="$tick" -v m=$((ingest_mib * rounds)) 'BEGIN { print t / hz * 1000 / m }'; }
figures_head "$@"
row "Ingest with --trace (${ingest_mib} MiB, $rounds rounds): CPU per MiB of lines read" \
    "$(per_mib "$traced")" "$(per_mib "$plain")" ms peer "pcsms without a trace, in turns" 1.2 "≤ 1.2"
