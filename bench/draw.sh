#!/usr/bin/env bash
# Drawing while a board floods the line. flood-board sends its lines at a steady rate
# (BENCH_FLOOD_RATE a second, each line written by itself, as a board sends them) to each
# reader in turn: pcsms, CuteCom, and pcsms drawing each change of its labels at once, as
# it did before it drew once a frame (PCSMS_DRAW_EACH_CHANGE). For each, idle and under
# the flood: how soon a click on a button and a key in a text box are drawn, from the X
# event to the X server's first drawing on that control (input-latency); and under the
# flood, the CPU the X server and the reader spend. Prints its rows of bench/run.sh's
# second table (with the table's head when run alone). Nothing here checks a time.
#
#   bench/draw.sh [--row]
#
# Environment (all optional; see bench/lib.sh): BENCH_BUILD, BENCH_ONLY (without "draw",
# nothing is measured), BENCH_FLOOD_RATE, BENCH_PRESSES, BENCH_DRAW_SECONDS, and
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

# presses TITLE click|key X Y WIDTH HEIGHT: "MEDIAN WORST" of the presses in ms, empty
# when none was drawn.
presses() {
    local times missed
    times=$(DISPLAY=$display "$out/input-latency" "$@" "$presses" 2>>"$tmp/latency.err") || return 0
    tr ' ' '\n' <<<"$times" | awk '$1 >= 0' >"$tmp/times"
    missed=$(tr ' ' '\n' <<<"$times" | awk '$1 < 0' | wc -l)
    ((missed == 0)) || note "$1 $2: $missed of $presses presses not drawn within a second"
    [[ -s $tmp/times ]] || return 0
    echo "$(median <"$tmp/times") $(sort -g "$tmp/times" | tail -n 1)"
}
percent() {  # percent TICKS: of a core over the measurement
    awk -v t="$1" -v hz="$tick" -v s="$draw_seconds" 'BEGIN { print t / hz / s * 100 }'
}

# measure NAME TITLE PID BUTTON-BOX TEXT-BOX (8 numbers): the presses idle and under the
# flood, and under the flood the CPU of the X server and of the reader, into NAME_...
measure() {
    local name=$1 title=$2 pid=$3 x0 x1 p0 p1 count
    local -n click_idle=${name}_click_idle key_idle=${name}_key_idle
    local -n click_flood=${name}_click_flood key_flood=${name}_key_flood
    local -n x_cpu=${name}_x own_cpu=${name}_cpu
    click_idle=$(presses "$title" click "$4" "$5" "$6" "$7")
    key_idle=$(presses "$title" key "$8" "$9" "${10}" "${11}")
    count=$(grep -c '^pacing' "$dir/board.out" || true)
    echo "pace $flood_rate" >&"$board_in"
    timeout 10 bash -c 'until (( $(grep -c "^pacing" "$1" || true) > $2 )); do sleep 0.05; done' \
        _ "$dir/board.out" "$count" || { note "flood-board did not pace"; return; }
    sleep 1
    x0=$(ticks "$xserver") p0=$(ticks "$pid")
    sleep "$draw_seconds"
    x1=$(ticks "$xserver") p1=$(ticks "$pid")
    x_cpu=$(percent $((x1 - x0))) own_cpu=$(percent $((p1 - p0)))
    click_flood=$(presses "$title" click "$4" "$5" "$6" "$7")
    key_flood=$(presses "$title" key "$8" "$9" "${10}" "${11}")
    echo stop >&"$board_in"
    sleep 1  # the reader takes in what was still waiting
}

for who in pcsms cutecom each before; do
    for what in click_idle key_idle click_flood key_flood x cpu; do declare "${who}_$what="; done
done
if [[ -n $display && -n $xserver && -x $out/input-latency ]]; then
    note "drawing: clicks and keys idle and under a flood of $flood_rate lines a second; the X server's CPU over ${draw_seconds} s of it"
    dir=$tmp/draw
    program_folder "$dir"
    mkfifo "$dir/board.in"
    exec {board_in}<>"$dir/board.in"
    "$out/flood-board" --link "$dir/com1" --mib 4 <&"$board_in" >"$dir/board.out" 2>&1 &
    started $!
    wait_for "$dir/board.out" "ready" 60 || { note "flood-board did not start"; exit 1; }

    start_pcsms "$dir"
    measure pcsms "Kestrova:" "$pcsms" "${pcsms_button[@]}" "${pcsms_box[@]}"
    stop "$pcsms"
    if command -v cutecom >/dev/null && command -v xdotool >/dev/null; then
        start_cutecom "$dir"
        if [[ -n $cutecom ]]; then
            measure cutecom "CuteCom - " "$cutecom" "${cutecom_button[@]}" "${cutecom_box[@]}"
            stop "$cutecom"
        fi
    else
        note "CuteCom or xdotool is missing: CuteCom is left out"
    fi
    start_pcsms "$dir" PCSMS_DRAW_EACH_CHANGE=1
    measure each "Kestrova:" "$pcsms" "${pcsms_button[@]}" "${pcsms_box[@]}"
    stop "$pcsms"
    if [[ -n ${BENCH_BEFORE:-} ]]; then
        cp "$BENCH_BEFORE" "$dir/pcsms"
        start_pcsms "$dir"
        measure before "Kestrova:" "$pcsms" "${pcsms_button[@]}" "${pcsms_box[@]}"
        stop "$pcsms"
    fi
    echo quit >&"$board_in"
else
    note "Xvfb or input-latency (xcb headers) is missing: no drawing figure"
fi

# pair_row FIGURE "MEDIAN WORST" "MEDIAN WORST" PEER-NAME: times of pcsms and its peer in
# ms, side by side; the ratio of the medians; met when pcsms's median is within 4 ms.
pair_row() {
    local a_med a_worst b_med b_worst met=—
    read -r a_med a_worst <<<"$2" || true
    read -r b_med b_worst <<<"$3" || true
    [[ -z $a_med ]] || met=$(within "$a_med" 4)
    echo "| $1 | $(fmt "$a_med") / $(fmt "$a_worst") ms | $(fmt "$b_med") / $(fmt "$b_worst") ms ($4) |" \
        "$(ratio "$a_med" "$b_med") | median ≤ 4 ms | $met |"
}

figures_head "$@"
flood="a flood of $flood_rate lines/s"
pair_row "Drawing: click to the button drawn, idle, median / worst of $presses" \
    "$pcsms_click_idle" "$cutecom_click_idle" CuteCom
pair_row "Drawing: click to the button drawn, under $flood" \
    "$pcsms_click_flood" "$cutecom_click_flood" CuteCom
pair_row "Drawing: the same, beside pcsms drawing each change" \
    "$pcsms_click_flood" "$each_click_flood" "each change"
pair_row "Drawing: key to the text box drawn, idle" "$pcsms_key_idle" "$cutecom_key_idle" CuteCom
pair_row "Drawing: key to the text box drawn, under $flood" \
    "$pcsms_key_flood" "$cutecom_key_flood" CuteCom
pair_row "Drawing: the same, beside pcsms drawing each change" \
    "$pcsms_key_flood" "$each_key_flood" "each change"
row "Drawing: the X server's CPU under $flood (${draw_seconds} s)" \
    "$pcsms_x" "$cutecom_x" "% of a core" CuteCom "" "—"
row "Drawing: the same, beside pcsms drawing each change" \
    "$pcsms_x" "$each_x" "% of a core" "each change" "" "—"
row "Drawing: the reader's own CPU under $flood" \
    "$pcsms_cpu" "$cutecom_cpu" "% of a core" CuteCom "" "—"
row "Drawing: the same, beside pcsms drawing each change" \
    "$pcsms_cpu" "$each_cpu" "% of a core" "each change" "" "—"
if [[ -n ${BENCH_BEFORE:-} ]]; then
    pair_row "Drawing: click to the button drawn under the flood, beside pcsms before" \
        "$pcsms_click_flood" "$before_click_flood" BENCH_BEFORE
    row "Drawing: the X server's CPU under the flood, beside pcsms before" \
        "$pcsms_x" "$before_x" "% of a core" BENCH_BEFORE "" "—"
    row "Drawing: the reader's own CPU under the flood, beside pcsms before" \
        "$pcsms_cpu" "$before_cpu" "% of a core" BENCH_BEFORE "" "—"
fi
