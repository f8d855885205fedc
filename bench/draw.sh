#!/usr/bin/env bash
# Drawing while a board floods the line. flood-board sends its lines at a steady rate
# (BENCH_FLOOD_RATE a second, each line written by itself, as a board sends them) to each
# reader in turn: pcsms, CuteCom, and pcsms drawing each change of its labels at once, as
# it did before it drew once a frame (PCSMS_DRAW_EACH_CHANGE). For each, idle and under
# the flood: how soon a click on a button and a key in a text box are drawn, from the X
# event to the X server's first drawing on that control (input-latency); and under the
# flood, the CPU the X server and the reader spend. The readers take turns over
# BENCH_DRAW_ROUNDS rounds, each round a share of the presses and of the seconds, so that
# the noise of a shared machine falls on all of them alike; each round the first reader
# is the next one. A press not drawn within input-latency's second counts as that second
# in the median and the worst, and the rows say how many there were. Prints its rows of bench/run.sh's
# second table (with the table's head when run alone). Nothing here checks a time.
#
#   bench/draw.sh [--row]
#
# Environment (all optional; see bench/lib.sh): BENCH_BUILD, BENCH_ONLY (without "draw",
# nothing is measured), BENCH_FLOOD_RATE, BENCH_PRESSES, BENCH_DRAW_SECONDS,
# BENCH_DRAW_ROUNDS, and
#   BENCH_BEFORE         a pcsms built from an earlier commit: measured as a fourth reader
# Needs Xvfb (with XTEST and DAMAGE) and the xcb headers for input-latency, CuteCom and
# xdotool (CuteCom's Open button); a figure whose tool is missing shows "n/a".
source "$(dirname "$0")/lib.sh"
wants draw || exit 0
build pcsms flood-board
build_optional input-latency
scratch
session

# Where the controls lie in each window, in pixels from its top left corner (x y width
# height): pcsms's from its window model, Read msg1 and the number's box of the SMS panel;
# CuteCom's (0.51, Debian 12's, in the window its settings ask for) from a capture of its
# window, its Clear button and its input line. A click is a press on the button that
# then moves off it to let go, so nothing is clicked; the keys are "a" and BackSpace.
pcsms_button=(287 203 78 22) pcsms_box=(91 203 134 19)
cutecom_button=(9 627 80 25) cutecom_box=(54 231 166 25)

# Each round takes a share of the presses and of the seconds of CPU measured.
per_round=$(((presses + draw_rounds - 1) / draw_rounds))
round_seconds=$(awk -v s="$draw_seconds" -v r="$draw_rounds" 'BEGIN { print s / r }')
limit_ms=1000  # input-latency's limit: a press not drawn within it is printed as -1

# presses FILE TITLE click|key X Y WIDTH HEIGHT: this round's presses, their times in ms
# added to FILE, one a line; a press not drawn within the limit as the limit.
presses() {
    local file=$1 times
    shift
    times=$(DISPLAY=$display "$out/input-latency" "$@" "$per_round" 2>>"$tmp/latency.err") ||
        { note "$1 $2: input-latency measured nothing"; return 0; }
    tr ' ' '\n' <<<"$times" | awk -v limit="$limit_ms" 'NF { print ($1 < 0 ? limit : $1) }' >>"$file"
}

# measure NAME TITLE PID BUTTON-BOX TEXT-BOX (8 numbers): one round of a reader, idle and
# under the flood: presses into $tmp/NAME.{click_idle,key_idle,click_flood,key_flood}, and
# CPU ticks of the X server and the reader under the flood added to $tmp/NAME.ticks.
measure() {
    local name=$1 title=$2 pid=$3 x0 x1 p0 p1 count
    presses "$tmp/$name.click_idle" "$title" click "$4" "$5" "$6" "$7"
    presses "$tmp/$name.key_idle" "$title" key "$8" "$9" "${10}" "${11}"
    count=$(grep -c '^pacing' "$dir/board.out" || true)
    echo "pace $flood_rate" >&"$board_in"
    timeout 10 bash -c 'until (( $(grep -c "^pacing" "$1" || true) > $2 )); do sleep 0.05; done' \
        _ "$dir/board.out" "$count" || { note "flood-board did not pace"; return; }
    sleep 1
    x0=$(ticks "$xserver") p0=$(ticks "$pid")
    sleep "$round_seconds"
    x1=$(ticks "$xserver") p1=$(ticks "$pid")
    echo "$((x1 - x0)) $((p1 - p0))" >>"$tmp/$name.ticks"
    presses "$tmp/$name.click_flood" "$title" click "$4" "$5" "$6" "$7"
    presses "$tmp/$name.key_flood" "$title" key "$8" "$9" "${10}" "${11}"
    echo stop >&"$board_in"
    sleep 1  # the reader takes in what was still waiting
}

# turn NAME: one round of that reader, started for it and ended after it.
turn() {
    case $1 in
    pcsms)
        start_pcsms "$dir"
        measure pcsms "Kestrova:" "$pcsms" "${pcsms_button[@]}" "${pcsms_box[@]}"
        stop "$pcsms" ;;
    cutecom)
        start_cutecom "$dir"
        if [[ -n $cutecom ]]; then
            measure cutecom "CuteCom - " "$cutecom" "${cutecom_button[@]}" "${cutecom_box[@]}"
            stop "$cutecom"
        fi ;;
    each)
        start_pcsms "$dir" PCSMS_DRAW_EACH_CHANGE=1
        measure each "Kestrova:" "$pcsms" "${pcsms_button[@]}" "${pcsms_box[@]}"
        stop "$pcsms" ;;
    before)
        start_pcsms "$dir/before"
        measure before "Kestrova:" "$pcsms" "${pcsms_button[@]}" "${pcsms_box[@]}"
        stop "$pcsms" ;;
    esac
}

readers=(pcsms)
if [[ -n $display && -n $xserver && -x $out/input-latency ]]; then
    note "drawing: clicks and keys idle and under a flood of $flood_rate lines a second; the X server's CPU over ${draw_seconds} s of it; $draw_rounds rounds, the readers in turn"
    dir=$tmp/draw
    program_folder "$dir"
    mkfifo "$dir/board.in"
    exec {board_in}<>"$dir/board.in"
    "$out/flood-board" --link "$dir/com1" --mib 4 <&"$board_in" >"$dir/board.out" 2>&1 &
    started $!
    wait_for "$dir/board.out" "ready" 60 || { note "flood-board did not start"; exit 1; }
    if command -v cutecom >/dev/null && command -v xdotool >/dev/null; then
        readers+=(cutecom)
    else
        note "CuteCom or xdotool is missing: CuteCom is left out"
    fi
    readers+=(each)
    if [[ -n ${BENCH_BEFORE:-} ]]; then
        # The earlier program in a folder of its own, on the same board.
        program_folder "$dir/before"
        cp "$BENCH_BEFORE" "$dir/before/pcsms"
        ln -s "$(readlink -f "$dir/com1")" "$dir/before/com1"
        ln -s "$dir/board.out" "$dir/before/board.out"
        readers+=(before)
    fi
    for round in $(seq 0 $((draw_rounds - 1))); do
        for i in "${!readers[@]}"; do
            turn "${readers[(i + round) % ${#readers[@]}]}"
        done
    done
    echo quit >&"$board_in"
else
    note "Xvfb or input-latency (xcb headers) is missing: no drawing figure"
fi

# press_times NAME KIND: "MEDIAN WORST NOT-DRAWN COUNT" of those presses, empty when none.
press_times() {
    local file=$tmp/$1.$2
    [[ -s $file ]] || return 0
    echo "$(median <"$file") $(sort -g "$file" | tail -n 1)" \
        "$(awk -v limit="$limit_ms" '$1 >= limit' "$file" | wc -l) $(wc -l <"$file")"
}
# cpu NAME FIELD: % of a core over the rounds, of the X server (1) or the reader (2).
cpu() {
    [[ -s $tmp/$1.ticks ]] || return 0
    awk -v f="$2" -v hz="$tick" -v s="$draw_seconds" -v r="$draw_rounds" '{ t += $f; n++ }
        END { print t / hz / (s / r * n) * 100 }' "$tmp/$1.ticks"
}
for who in pcsms cutecom each before; do
    for what in click_idle key_idle click_flood key_flood; do
        declare "${who}_$what=$(press_times "$who" "$what")"
    done
    declare "${who}_x=$(cpu "$who" 1)" "${who}_cpu=$(cpu "$who" 2)"
done

# pair_row FIGURE "MEDIAN WORST NOT-DRAWN COUNT" (pcsms, then its peer) PEER-NAME: times
# of pcsms and its peer in ms, side by side, with how many presses were not drawn within
# the limit; the ratio of the medians; met when pcsms's median is within 4 ms.
pair_row() {
    local a_med a_worst a_missed b_med b_worst b_missed met=—
    read -r a_med a_worst a_missed _ <<<"$2" || true
    read -r b_med b_worst b_missed _ <<<"$3" || true
    [[ -z $a_med ]] || met=$(within "$a_med" 4)
    echo "| $1 | $(fmt "$a_med") / $(fmt "$a_worst") ms$(missed "$a_missed") |" \
        "$(fmt "$b_med") / $(fmt "$b_worst") ms$(missed "$b_missed") (peer: $4) |" \
        "$(ratio "$a_med" "$b_med") | median ≤ 4 ms | $met |"
}
missed() {  # missed COUNT: the presses not drawn within the limit, when there were any
    if [[ -n $1 && $1 != 0 ]]; then echo ", $1 not drawn within 1 s"; fi
}

figures_head "$@"
flood="a flood of $flood_rate lines/s"
pair_row "Drawing: click to the button drawn, idle, median / worst of $((per_round * draw_rounds)) ($draw_rounds rounds, the readers in turn; not drawn within 1 s counts as 1 s)" \
    "$pcsms_click_idle" "$cutecom_click_idle" CuteCom
pair_row "Drawing: click to the button drawn, under $flood" \
    "$pcsms_click_flood" "$cutecom_click_flood" CuteCom
pair_row "Drawing: the same, beside pcsms drawing each change" \
    "$pcsms_click_flood" "$each_click_flood" "pcsms drawing each change"
pair_row "Drawing: key to the text box drawn, idle" "$pcsms_key_idle" "$cutecom_key_idle" CuteCom
pair_row "Drawing: key to the text box drawn, under $flood" \
    "$pcsms_key_flood" "$cutecom_key_flood" CuteCom
pair_row "Drawing: the same, beside pcsms drawing each change" \
    "$pcsms_key_flood" "$each_key_flood" "pcsms drawing each change"
row "Drawing: the X server's CPU under $flood (${draw_seconds} s)" \
    "$pcsms_x" "$cutecom_x" "% of a core" peer CuteCom "" "—"
row "Drawing: the same, beside pcsms drawing each change" \
    "$pcsms_x" "$each_x" "% of a core" peer "pcsms drawing each change" "" "—"
row "Drawing: the reader's own CPU under $flood" \
    "$pcsms_cpu" "$cutecom_cpu" "% of a core" peer CuteCom "" "—"
row "Drawing: the same, beside pcsms drawing each change" \
    "$pcsms_cpu" "$each_cpu" "% of a core" peer "pcsms drawing each change" "" "—"
if [[ -n ${BENCH_BEFORE:-} ]]; then
    pair_row "Drawing: click to the button drawn under the flood, beside pcsms before" \
        "$pcsms_click_flood" "$before_click_flood" "pcsms before (BENCH_BEFORE)"
    row "Drawing: the X server's CPU under the flood, beside pcsms before" \
        "$pcsms_x" "$before_x" "% of a core" peer "pcsms before (BENCH_BEFORE)" "" "—"
    row "Drawing: the reader's own CPU under the flood, beside pcsms before" \
        "$pcsms_cpu" "$before_cpu" "% of a core" peer "pcsms before (BENCH_BEFORE)" "" "—"
fi
