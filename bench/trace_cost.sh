#!/usr/bin/env bash
# What the wire trace costs while the program takes a flood of lines: the ingest of
# bench/run.sh (flood-board pours modem-like lines into the program), into pcsms without a
# trace and into pcsms with --trace, in turns within one run, so that the noise of a
# shared machine falls on both alike. Prints one row of run.sh's table (with the table's
# head when run alone). Nothing here checks a time.
#
#   bench/trace_cost.sh [--row]
#
# Environment (all optional), as for run.sh:
#   BENCH_BUILD        build folder (default: build-release beside bench/)
#   BENCH_ONLY         when set and without "trace", nothing is measured
#   BENCH_INGEST_MIB   size of the stream (20)
#   BENCH_ROUNDS       rounds, each program in turn (3)
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD:-$root/build-release}
ingest_mib=${BENCH_INGEST_MIB:-20}
rounds=${BENCH_ROUNDS:-3}
tick=$(getconf CLK_TCK)
row_only=false
[[ ${1:-} == --row ]] && row_only=true
if [[ -n ${BENCH_ONLY:-} && " $BENCH_ONLY " != *" trace "* ]]; then exit 0; fi
note() { echo "bench: $*" >&2; }

# The same release build as run.sh (a no-op when run.sh has just made it).
mkdir -p "$out"
if ! { cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" &&
       cmake --build "$out" -j "$(nproc)" --target pcsms flood-board; } \
        >"$out/bench-trace-build.log" 2>&1; then
    tail -n 30 "$out/bench-trace-build.log" >&2
    exit 1
fi

# The trace goes to the build folder's disk, as a user's would go to theirs.
tmp=$(mktemp -d "$out/trace-cost.XXXXXX")
source "$root/tools/processes.sh"
wait_count() {  # wait_count FILE TEXT COUNT SECONDS: until FILE has more than COUNT lines with TEXT
    timeout "$4" bash -c 'until (( $(grep -c -- "$2" "$1" || true) > $3 )); do sleep 0.05; done' \
        _ "$1" "$2" "$3"
}

note "trace cost: $rounds rounds of ${ingest_mib} MiB into pcsms, without and with --trace"
dir=$tmp/ingest
mkdir -p "$dir"
cp "$out/pcsms" "$dir/pcsms"
printf '1,"9600","-",0,"OK"\r\n"Out1","Out2","Out3","Out4"\r\n"Out5","Out6","Out7","Out8"\r\n' \
    >"$dir/pcsms.ini"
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
    QT_QPA_PLATFORM=offscreen "$dir/pcsms" "$@" >"$dir/pcsms.out" 2>&1 &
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
with=$(per_mib "$traced")
without=$(per_mib "$plain")
if ! $row_only; then
    echo
    echo "| figure | pcsms | peer | ratio | goal | met? |"
    echo "|---|---|---|---|---|---|"
fi
awk -v a="$with" -v b="$without" 'function fmt(x) {
        if (x >= 100) return sprintf("%.0f", x)
        if (x >= 10) return sprintf("%.1f", x)
        if (x >= 1) return sprintf("%.2f", x)
        return sprintf("%.3f", x)
    }
    BEGIN {
        ratio = b + 0 > 0 ? a / b : ""
        met = ratio == "" ? "—" : (ratio <= 1.2 ? "yes" : "no")
        printf "| Ingest with --trace: CPU per MiB of lines read | %s ms | %s ms (no trace) | %s | ≤ 1.2 | %s |\n",
            fmt(a), fmt(b), (ratio == "" ? "—" : sprintf("%.2f", ratio)), met
    }'
