#!/usr/bin/env bash
# Idle: the CPU pcsms takes while it searches a silent simulated board, with a real
# window, beside an idle minimal-window. Prints its row of bench/run.sh's second table
# (with the table's head when run alone). Nothing here checks a time.
#
#   bench/idle.sh [--row]
#
# Environment (all optional; see bench/lib.sh): BENCH_BUILD, BENCH_ONLY (without "idle",
# nothing is measured), BENCH_IDLE_SECONDS.
source "$(dirname "$0")/lib.sh"
wants idle || exit 0
build pcsms modem-sim minimal-window
scratch
session

note "idle: ${idle_seconds} s of a silent search, beside an idle minimal-window"
dir=$tmp/idle
program_folder "$dir"
silent_board "$dir"
windowed "$dir/pcsms" >"$dir/pcsms.out" 2>&1 &
pcsms=$!
started "$pcsms"
windowed "$out/minimal-window" --stay >"$dir/minimal.out" 2>&1 &
minimal=$!
started "$minimal"
sleep 3  # past starting up
a0=$(ticks "$pcsms") b0=$(ticks "$minimal")
sleep "$idle_seconds"
a1=$(ticks "$pcsms") b1=$(ticks "$minimal")
idle_pcsms=$(awk -v t=$((a1 - a0)) -v hz="$tick" -v s="$idle_seconds" 'BEGIN { print t / hz / s * 100 }')
idle_peer=$(awk -v t=$((b1 - b0)) -v hz="$tick" -v s="$idle_seconds" 'BEGIN { print t / hz / s * 100 }')
stop "$pcsms"
stop "$minimal"

figures_head "$@"
# An idle minimal window takes next to nothing, often no tick at all: the goal, not the
# ratio, says whether the figure is met.
row "Idle: CPU of a ${idle_seconds} s silent search" "$idle_pcsms" "$idle_peer" \
    "% of a core" peer "an idle minimal-window beside it" "" "< 0.2 % (stated)" 0.2
