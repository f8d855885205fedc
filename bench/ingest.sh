#!/usr/bin/env bash
# Reading the board: flood-board pours the same stream of modem-like lines into pcsms,
# picocom and CuteCom in turn, and into a bare `cat` of the pty as the floor (reading and
# nothing else), for a few rounds; CPU per MiB, wall time until idle and
# peak resident size of each, side by side; then two-character lines into a fresh pcsms,
# for what each line costs in memory. Prints the first table of bench/run.sh. Nothing
# here checks a time.
#
#   bench/ingest.sh
#
# Environment (all optional; see bench/lib.sh): BENCH_BUILD, BENCH_ONLY (without
# "ingest", nothing is measured), BENCH_INGEST_MIB, BENCH_ROUNDS, BENCH_SHORT_LINES.
# Needs picocom and CuteCom (the peers), Xvfb (real windows) and xdotool (CuteCom's Open
# button); a peer whose tool is missing shows "n/a".
source "$(dirname "$0")/lib.sh"
wants ingest || exit 0
build pcsms flood-board
scratch
session

# flood DIR CONSUMER-PID [KIND]: pours the stream (KIND flood, or flood-short for the
# short lines) from the board in DIR into the consumer; prints the consumer's CPU ticks
# for it and the seconds until it was idle.
flood() {
    local dir=$1 pid=$2 kind=${3:-flood} count
    count=$(grep -c '^flooded' "$dir/board.out" || true)
    echo "$kind $pid" >&"$board_in"
    timeout 900 bash -c 'until (( $(grep -c "^flooded" "$1" || true) > $2 )); do sleep 0.1; done' \
        _ "$dir/board.out" "$count" || { note "the stream did not get through"; return 1; }
    grep '^flooded' "$dir/board.out" | tail -n 1 | awk '{ print $4, $3 }'
}

note "ingest: $rounds rounds of ${ingest_mib} MiB into pcsms, picocom and CuteCom in turn"
dir=$tmp/ingest
program_folder "$dir"
mkfifo "$dir/board.in"
exec {board_in}<>"$dir/board.in"
"$out/flood-board" --link "$dir/com1" --mib "$ingest_mib" --short-lines "$short_lines" \
    <&"$board_in" >"$dir/board.out" 2>&1 &
board=$!
started "$board"
wait_for "$dir/board.out" "ready" 60 || { note "flood-board did not start"; exit 1; }
if command -v picocom >/dev/null; then
    # picocom reads its keyboard from a pipe that stays open and silent.
    mkfifo "$dir/keys"
    exec {keys}<>"$dir/keys"
else
    note "picocom is missing: it is left out"
fi
with_cutecom=""
if [[ -n $display ]] && command -v cutecom >/dev/null && command -v xdotool >/dev/null; then
    with_cutecom=yes
else
    note "CuteCom, xdotool or Xvfb is missing: CuteCom is left out"
fi

# Sums over the rounds: CPU ticks and seconds; peaks: the highest of the rounds.
t_pcsms=0 t_picocom=0 t_cutecom=0 t_cat=0 s_pcsms=0 s_picocom=0 s_cutecom=0 s_cat=0
n_pcsms=0 n_picocom=0 n_cutecom=0 n_cat=0 mem_pcsms=0 mem_picocom=0 mem_cutecom=0 mem_cat=0
# round READER PID: one round of the stream into a reader that is ready for it, added
# to the reader's sums; the reader is ended afterwards.
round() {
    local -n ticks=t_$1 seconds=s_$1 count=n_$1 highest=mem_$1
    local t s peak
    read -r t s < <(flood "$dir" "$2")
    ticks=$((ticks + t)) count=$((count + 1))
    seconds=$(awk -v a="$seconds" -v b="$s" 'BEGIN { print a + b }')
    peak=$(peak_kib "$2")
    if ((peak > highest)); then highest=$peak; fi
    stop "$2"
}
for _ in $(seq "$rounds"); do
    start_pcsms "$dir"
    round pcsms "$pcsms"

    if [[ -n ${keys:-} ]]; then
        # Ended, picocom ends its whole process group: it gets one of its own.
        setsid picocom --quiet --noreset -b 9600 "$dir/com1" <&"$keys" >/dev/null \
            2>"$dir/picocom.err" &
        picocom=$!
        started "$picocom"
        sleep 1
        round picocom "$picocom"
    fi

    if [[ -n $with_cutecom ]]; then
        start_cutecom "$dir"
        if [[ -n $cutecom ]]; then round cutecom "$cutecom"; fi
    fi

    # The floor: the pty read raw and thrown away, nothing drawn, nothing kept.
    stty -F "$dir/com1" raw -echo 9600
    cat "$dir/com1" >/dev/null &
    reader=$!
    started "$reader"
    sleep 0.5
    round cat "$reader"
done
per_mib() {  # per_mib TICKS ROUNDS: milliseconds of CPU per MiB
    awk -v t="$1" -v hz="$tick" -v m=$((ingest_mib * $2)) 'BEGIN { if (m > 0) print t / hz * 1000 / m }'
}
mean() { awk -v a="$1" -v n="$2" 'BEGIN { if (n > 0) print a / n }'; }
ingest_pcsms=$(per_mib "$t_pcsms" "$n_pcsms") wall_pcsms=$(mean "$s_pcsms" "$n_pcsms")
ingest_picocom=$(per_mib "$t_picocom" "$n_picocom") wall_picocom=$(mean "$s_picocom" "$n_picocom")
ingest_cutecom=$(per_mib "$t_cutecom" "$n_cutecom") wall_cutecom=$(mean "$s_cutecom" "$n_cutecom")
ingest_cat=$(per_mib "$t_cat" "$n_cat")
((n_picocom > 0)) || mem_picocom=""
((n_cutecom > 0)) || mem_cutecom=""

# Many short lines: what each line costs in memory beyond its characters. The goal: 64 MB,
# and 8 bytes a line more for the time each line keeps (16 MB for two million lines).
note "memory: $short_lines two-character lines into pcsms"
start_pcsms "$dir"
short_start=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pcsms/status")
flood "$dir" "$pcsms" flood-short >/dev/null
short_pcsms=$(peak_kib "$pcsms")
stop "$pcsms"

echo quit >&"$board_in"
stop "$board"

# The three programs side by side, each taking the same stream.
r_cpu_pico=$(ratio "$ingest_pcsms" "$ingest_picocom") r_cpu_cute=$(ratio "$ingest_pcsms" "$ingest_cutecom")
r_mem_cute=$(ratio "$mem_pcsms" "$mem_cutecom")
megabytes() { awk -v k="$1" 'BEGIN { if (k != "") print k * 1024 / 1e6 }'; }
short_mb=$(megabytes "$short_pcsms") start_mb=$(megabytes "$short_start")
r_cpu_cat=$(ratio "$ingest_pcsms" "$ingest_cat")
met_cpu=no
if [[ $(within "$r_cpu_cute" 0.5) == yes && $(within "$r_cpu_pico" 1.0) == yes ]]; then met_cpu=yes; fi
if [[ $r_cpu_cute == — || $r_cpu_pico == — ]]; then met_cpu=—; fi
echo
echo "| reading ${ingest_mib} MiB of modem lines ($rounds rounds, the readers in turn) | pcsms | picocom (peer) | CuteCom (peer) | pcsms ÷ picocom | pcsms ÷ CuteCom | goal | met? |"
echo "|---|---|---|---|---|---|---|---|"
echo "| CPU per MiB | $(fmt "$ingest_pcsms") ms | $(fmt "$ingest_picocom") ms | $(fmt "$ingest_cutecom") ms |" \
    "$r_cpu_pico | $r_cpu_cute | ≤ 1.0x picocom, ≤ 0.5x CuteCom | $met_cpu |"
echo "| CPU per MiB beside the floor, a bare \`cat\` of the pty in the same rounds ($(fmt "$ingest_cat") ms) |" \
    "$(fmt "$ingest_pcsms") ms | — | — | — | — | ≤ 3x \`cat\`: $r_cpu_cat | $(within "$r_cpu_cat" 3.0) |"
echo "| wall time until idle | $(fmt "$wall_pcsms") s | $(fmt "$wall_picocom") s | $(fmt "$wall_cutecom") s |" \
    "$(ratio "$wall_pcsms" "$wall_picocom") | $(ratio "$wall_pcsms" "$wall_cutecom") | — | — |"
echo "| peak resident after the ingest | $(fmt "$(mib "$mem_pcsms")") MiB | $(fmt "$(mib "$mem_picocom")") MiB |" \
    "$(fmt "$(mib "$mem_cutecom")") MiB | $(ratio "$mem_pcsms" "$mem_picocom") | $r_mem_cute |" \
    "≤ 0.3x CuteCom | $(within "$r_mem_cute" 0.3) |"
echo "| peak resident after $short_lines two-character lines, beside the stated goal (no peer; at start: $(fmt "$start_mb") MB) |" \
    "$(fmt "$short_mb") MB | — | — | — | — | ≤ 80 MB | $(within "$short_mb" 80) |"
