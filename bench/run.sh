#!/usr/bin/env bash
# pcsms's benchmarks: builds the program and its helpers in release mode into a folder of
# their own, runs each figure's script and prints two tables, all from this one run, under
# a line that says when and on what machine it ran. Each row says what pcsms stands
# beside: a peer (another program, or pcsms another way) or a floor (a bare `cat` of the
# pty), measured in this run, in turns with pcsms so that the noise of a shared machine
# falls on both sides alike, and shown as a ratio; or a goal stated beforehand. Nothing
# here checks a time: the "met?" column only reads each figure against its goal.
#
#   bench/run.sh
#
# The figures, each a script of its own that can also be run alone:
#   ingest.sh      reading the board, beside picocom and CuteCom, and beside a bare `cat`
#                  of the pty as the floor (the first table)
#   log.sh         appending to a full log and to one at its bound, scrolling and weighing it,
#                  beside an empty or small log
#   startup.sh     start-up, beside a minimal window
#   idle.sh        idle CPU of a silent search, beside a minimal window
#   draw.sh        clicks and keys drawn, and the X server's CPU, under a steady flood,
#                  beside CuteCom and beside pcsms drawing each change, in turns
#   trace_cost.sh  the ingest (real window) with --trace, beside it without
# lib.sh holds what they share (the build, the X server and session bus, the readers of
# flood-board, the process helpers, the tables' rows).
#
# Environment (all optional):
#   BENCH_BUILD          build folder (default: build-release beside bench/)
#   BENCH_ONLY           a subset of: ingest log startup idle draw trace (default: all)
#   BENCH_INGEST_MIB     size of the ingest stream (20)
#   BENCH_ROUNDS         ingest rounds, each program in turn (3)
#   BENCH_LOG_MIB        size of the full log (50)
#   BENCH_HUGE_LOG_MIB   what the log at its bound is fed, then scrolled and weighed (200)
#   BENCH_SHORT_LINES    two-character lines for the memory figure (2000000)
#   BENCH_STARTS         start-ups timed for each program (20)
#   BENCH_IDLE_SECONDS   length of the idle measurement (60)
#   BENCH_FLOOD_RATE     lines a second of the steady flood of draw.sh (2500)
#   BENCH_PRESSES        clicks and keys timed, each, idle and under the flood (20)
#   BENCH_DRAW_ROUNDS    rounds of draw.sh, the readers in turn in each (4)
#   BENCH_DRAW_SECONDS   length of the X server's CPU measurement under the flood (10)
#   BENCH_BEFORE         a pcsms built from an earlier commit: its start-up is timed
#                        beside this one's (time to the window and to its first
#                        drawing, resident size), and its drawing under the flood
# Needs picocom and CuteCom (the ingest peers), Xvfb and xdotool (real windows, CuteCom's
# Open button, start-up), the xcb headers (start-up, drawing), dbus-daemon (a session
# bus, as on a desktop); a figure whose tool is missing shows "n/a".
source "$(dirname "$0")/lib.sh"
bench=$root/bench

build pcsms modem-sim flood-board log-growth minimal-window
build_optional window-timer
build_optional input-latency
export BENCH_BUILT=yes

# One X server and session bus for all the figures' windowed programs.
scratch
session
share_session

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
# Each script's table or rows, kept until all are measured.
if wants ingest; then "$bench/ingest.sh" >"$tmp/ingest.md" || exit 1; fi
for figure in log startup idle draw; do
    if wants "$figure"; then "$bench/$figure.sh" --row >"$tmp/$figure.md" || exit 1; fi
done
# Rows measured by scripts that may fail without ending the run follow, one line each.
if wants trace; then
    "$bench/trace_cost.sh" --row >"$tmp/trace.md" || { note "the trace's cost was not measured"; : >"$tmp/trace.md"; }
fi

# When and where: the figures are ratios, but how busy the machine was says how noisy.
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "A run of $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores ($cpu_model), load average" \
    "$load_start at its start and $load_end at its end."
if wants ingest; then cat "$tmp/ingest.md"; fi
figures_head
for figure in log startup idle draw trace; do
    if wants "$figure"; then cat "$tmp/$figure.md"; fi
done
exit 0
