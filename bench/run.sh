#!/usr/bin/env bash
# pcsms's benchmarks: builds the program and its helpers in release mode into a folder of
# their own and prints one table. Each figure is measured beside a peer in the same run
# and shown as a ratio, so that the noise of a shared machine falls on both sides alike.
# Nothing here checks a time: the "met?" column only reads each figure against its goal.
#
#   bench/run.sh
#
# Environment (all optional):
#   BENCH_BUILD          build folder (default: build-release beside bench/)
#   BENCH_ONLY           a subset of: ingest log startup idle (default: all)
#   BENCH_INGEST_MIB     size of the ingest stream (20)
#   BENCH_ROUNDS         ingest rounds, each program in turn (3)
#   BENCH_LOG_MIB        size of the full log (50)
#   BENCH_STARTS         start-ups timed for each program (10)
#   BENCH_IDLE_SECONDS   length of the idle measurement (60)
# Needs picocom (the ingest peer) and Xvfb (start-up); a figure whose tool is missing
# shows "n/a".
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD:-$root/build-release}
only=${BENCH_ONLY:-ingest log startup idle}
ingest_mib=${BENCH_INGEST_MIB:-20}
rounds=${BENCH_ROUNDS:-3}
log_mib=${BENCH_LOG_MIB:-50}
starts=${BENCH_STARTS:-10}
idle_seconds=${BENCH_IDLE_SECONDS:-60}
tick=$(getconf CLK_TCK)

wants() { [[ " $only " == *" $1 "* ]]; }
note() { echo "bench: $*" >&2; }

# Release mode at -O2, the level the program ships at (make build is RelWithDebInfo);
# GCC 12 at -O3 raises a false -Wrestrict in tools/modem_sim.
note "building into $out"
mkdir -p "$out"
if ! { cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" &&
       cmake --build "$out" -j "$(nproc)" --target pcsms modem-sim flood-board log-growth \
        minimal-window; } >"$out/bench-build.log" 2>&1; then
    tail -n 30 "$out/bench-build.log" >&2
    exit 1
fi
# The start-up timer needs the xcb headers; without them that figure is left out.
cmake --build "$out" --target window-timer >>"$out/bench-build.log" 2>&1 || true

tmp=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        timeout 10 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

started() { pids+=("$1"); }
stop() {  # stop PID: end one process this script started
    kill -TERM "$1" 2>/dev/null || true
    timeout 10 tail --pid="$1" -f /dev/null 2>/dev/null || kill -KILL "$1" 2>/dev/null || true
}
wait_for() {  # wait_for FILE TEXT [SECONDS]: until FILE holds TEXT
    timeout "${3:-15}" bash -c 'until grep -qF -- "$2" "$1" 2>/dev/null; do sleep 0.05; done' _ "$1" "$2"
}
ticks() {  # ticks PID: utime + stime in clock ticks
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
settings() {  # settings PORT: a settings file as the program writes it, answer OK
    printf '%s,"9600","-",0,"OK"\r\n"Out1","Out2","Out3","Out4"\r\n"Out5","Out6","Out7","Out8"\r\n' "$1"
}
program_folder() {  # program_folder DIR: a copy of the program set to port 1 (DIR/com1)
    mkdir -p "$1"
    cp "$out/pcsms" "$1/pcsms"
    settings 1 >"$1/pcsms.ini"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "";
    else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Results, filled in as the figures are measured.
ingest_pcsms="" ingest_peer="" mem_pcsms="" mem_peer=""
log_empty="" log_full="" model_empty="" model_full="" log_chars=""
start_pcsms="" start_peer="" start_text=""
idle_pcsms="" idle_peer=""

# flood DIR CONSUMER-PID: pours the stream from the board in DIR into the consumer;
# prints the consumer's CPU ticks for it.
flood() {
    local dir=$1 pid=$2 count
    count=$(grep -c '^flooded' "$dir/board.out" || true)
    echo "flood $pid" >&"$board_in"
    timeout 900 bash -c 'until (( $(grep -c "^flooded" "$1" || true) > $2 )); do sleep 0.1; done' \
        _ "$dir/board.out" "$count" || { note "the stream did not get through"; return 1; }
    grep '^flooded' "$dir/board.out" | tail -n 1 | awk '{ print $4 }'
}

if wants ingest; then
    note "ingest: $rounds rounds of ${ingest_mib} MiB into pcsms, then into picocom"
    dir=$tmp/ingest
    program_folder "$dir"
    mkfifo "$dir/board.in"
    exec {board_in}<>"$dir/board.in"
    "$out/flood-board" --link "$dir/com1" --mib "$ingest_mib" <&"$board_in" >"$dir/board.out" 2>&1 &
    board=$!
    started "$board"
    wait_for "$dir/board.out" "ready" || { note "flood-board did not start"; exit 1; }
    QT_QPA_PLATFORM=offscreen "$out/minimal-window" --stay >"$dir/minimal.out" 2>&1 &
    minimal=$!
    started "$minimal"
    if command -v picocom >/dev/null; then
        # picocom reads its keyboard from a pipe that stays open and silent.
        mkfifo "$dir/keys"
        exec {keys}<>"$dir/keys"
    else
        note "picocom is missing: no peer for ingest"
    fi

    pcsms_ticks=0 peer_ticks=0 mem_pcsms=0
    for round in $(seq "$rounds"); do
        # pcsms finds the board (AT, OK), switches it to text mode, pauses a second and
        # a half and clears its log; the stream starts after that.
        found=$(grep -c 'heard AT+CMGF=1' "$dir/board.out" || true)
        QT_QPA_PLATFORM=offscreen "$dir/pcsms" >"$dir/pcsms.out" 2>&1 &
        pcsms=$!
        started "$pcsms"
        timeout 20 bash -c 'until (( $(grep -c "heard AT+CMGF=1" "$1" || true) > $2 )); do
            sleep 0.05; done' _ "$dir/board.out" "$found" ||
            { note "pcsms did not find the board"; exit 1; }
        sleep 2.5
        pcsms_ticks=$((pcsms_ticks + $(flood "$dir" "$pcsms")))
        peak=$(peak_kib "$pcsms")
        if ((peak > mem_pcsms)); then mem_pcsms=$peak; fi
        stop "$pcsms"

        if [[ -n ${keys:-} ]]; then
            # Ended, picocom ends its whole process group: it gets one of its own.
            setsid picocom --quiet --noreset -b 9600 "$dir/com1" <&"$keys" >/dev/null \
                2>"$dir/picocom.err" &
            picocom=$!
            started "$picocom"
            sleep 1
            peer_ticks=$((peer_ticks + $(flood "$dir" "$picocom")))
            stop "$picocom"
        fi
    done
    per_mib() { awk -v t="$1" -v hz="$tick" -v m=$((ingest_mib * rounds)) 'BEGIN { print t / hz * 1000 / m }'; }
    ingest_pcsms=$(per_mib "$pcsms_ticks")
    if [[ -n ${keys:-} ]]; then ingest_peer=$(per_mib "$peer_ticks"); fi
    mem_peer=$(peak_kib "$minimal")
    stop "$minimal"
    echo quit >&"$board_in"
    stop "$board"
fi

if wants log; then
    note "log growth: appends to an empty log and to one of ${log_mib} MiB"
    QT_QPA_PLATFORM=offscreen "$out/log-growth" --mib "$log_mib" --samples 21 \
        >"$tmp/log-growth.out" 2>"$tmp/log-growth.err"
    read -r _ log_empty log_full < <(grep '^view' "$tmp/log-growth.out")
    read -r _ model_empty model_full < <(grep '^model' "$tmp/log-growth.out")
    read -r _ log_chars < <(grep '^size' "$tmp/log-growth.out")
fi

# A silent board, for start-up and idle: the program searches and never finds it.
silent_board() {  # silent_board DIR
    "$out/modem-sim" --silent --link "$1/com1" >"$1/sim.out" 2>&1 &
    started $!
    wait_for "$1/sim.out" "modem-sim ready" || { note "modem-sim did not start"; exit 1; }
}

if wants startup; then
    if command -v Xvfb >/dev/null && [[ -x $out/window-timer ]]; then
        note "start-up: $starts starts each of pcsms, minimal-window (with and without text) under Xvfb"
        dir=$tmp/startup
        program_folder "$dir"
        silent_board "$dir"
        # Xvfb picks a free display and writes its number.
        Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/display" 2>"$tmp/xvfb.err" &
        started $!
        timeout 15 bash -c 'until [[ -s $1 ]]; do sleep 0.05; done' _ "$tmp/display" ||
            { note "Xvfb did not start"; exit 1; }
        display=:$(head -n 1 "$tmp/display")
        : >"$tmp/start-pcsms" && : >"$tmp/start-peer" && : >"$tmp/start-text"
        timed() {  # timed TITLE-PREFIX PROGRAM [ARGUMENT...]: milliseconds to its window
            DISPLAY=$display QT_QPA_PLATFORM=xcb "$out/window-timer" "$@" 2>>"$tmp/startup.err"
        }
        # One start of each first, not counted: it fills the file cache. Then they take
        # turns.
        for i in $(seq 0 "$starts"); do
            a=$(timed "Kestrova:" "$dir/pcsms") || a=""
            b=$(timed minimal-window "$out/minimal-window") || b=""
            c=$(timed minimal-window "$out/minimal-window" --text) || c=""
            if ((i > 0)); then
                [[ -z $a ]] || echo "$a" >>"$tmp/start-pcsms"
                [[ -z $b ]] || echo "$b" >>"$tmp/start-peer"
                [[ -z $c ]] || echo "$c" >>"$tmp/start-text"
            fi
        done
        start_pcsms=$(median <"$tmp/start-pcsms")
        start_peer=$(median <"$tmp/start-peer")
        start_text=$(median <"$tmp/start-text")
    else
        note "Xvfb or window-timer (xcb headers) is missing: no start-up figure"
    fi
fi

if wants idle; then
    note "idle: ${idle_seconds} s of a silent search, beside an idle minimal-window"
    dir=$tmp/idle
    program_folder "$dir"
    silent_board "$dir"
    QT_QPA_PLATFORM=offscreen "$dir/pcsms" >"$dir/pcsms.out" 2>&1 &
    pcsms=$!
    started "$pcsms"
    QT_QPA_PLATFORM=offscreen "$out/minimal-window" --stay >"$dir/minimal.out" 2>&1 &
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
fi

# row FIGURE PCSMS PEER UNIT PEER-NAME GOAL-RATIO GOAL-TEXT [ABSOLUTE-GOAL]
# Ratio is pcsms over peer; "met?" compares the ratio with GOAL-RATIO, or pcsms itself
# with ABSOLUTE-GOAL when that is given.
row() {
    awk -v fig="$1" -v a="$2" -v b="$3" -v unit="$4" -v peer="$5" -v goal="$6" -v text="$7" \
        -v abs="${8:-}" 'function fmt(x) {
            if (x == "") return "n/a"
            if (x >= 100) return sprintf("%.0f", x)
            if (x >= 10) return sprintf("%.1f", x)
            if (x >= 1) return sprintf("%.2f", x)
            return sprintf("%.3f", x)
        }
        BEGIN {
            ratio = (a != "" && b != "" && b + 0 > 0) ? a / b : ""
            met = "—"
            if (abs != "" && a != "") met = (a + 0 < abs + 0) ? "yes" : "no"
            else if (goal != "" && ratio != "") met = (ratio <= goal + 0) ? "yes" : "no"
            printf "| %s | %s %s | %s %s (%s) | %s | %s | %s |\n", fig, fmt(a), unit, fmt(b), unit,
                peer, (ratio == "" ? "—" : sprintf("%.2f", ratio)), text, met
        }'
}

echo
echo "| figure | pcsms | peer | ratio | goal | met? |"
echo "|---|---|---|---|---|---|"
wants ingest && row "Ingest: CPU per MiB of lines read" "$ingest_pcsms" "$ingest_peer" ms picocom 2 "≤ 2"
wants log && row "Log: CPU per line appended to a ${log_mib} MiB log (window)" \
    "$log_full" "$log_empty" µs "empty log" 1.5 "≤ 1.5"
wants log && row "Log: the same, log model alone" "$model_full" "$model_empty" µs "empty log" "" "—"
wants startup && row "Start-up: exec to window mapped, median of $starts" \
    "$start_pcsms" "$start_peer" ms minimal-window 1.3 "≤ 1.3"
wants startup && row "Start-up: the same, beside a window with one line of text" \
    "$start_pcsms" "$start_text" ms "minimal-window --text" "" "—"
wants idle && row "Idle: CPU of a ${idle_seconds} s silent search" "$idle_pcsms" "$idle_peer" \
    "% of a core" minimal-window "" "< 0.2 %" 0.2
wants ingest && row "Memory: peak resident after ingest" \
    "$(awk -v k="$mem_pcsms" 'BEGIN { if (k != "") print k / 1024 }')" \
    "$(awk -v k="$mem_peer" 'BEGIN { if (k != "") print k / 1024 }')" MiB minimal-window "" "—"
BENCH_BUILD=$out "$root/bench/trace_cost.sh" --row || note "the trace's cost was not measured"
exit 0
