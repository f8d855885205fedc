#!/usr/bin/env bash
# Start-up: window-timer starts pcsms (on a silent simulated board) and minimal-window
# (empty, and with one line of text) in turns under Xvfb, as on a desktop and on the bare
# X server, and times each to its window's map and first drawing, with its CPU and
# resident size. Prints its rows of bench/run.sh's second table (with the table's head
# when run alone). Nothing here checks a time.
#
#   bench/startup.sh [--row]
#
# Environment (all optional; see bench/lib.sh): BENCH_BUILD, BENCH_ONLY (without
# "startup", nothing is measured), BENCH_STARTS, and
#   BENCH_BEFORE         a pcsms built from an earlier commit: its start-up is timed
#                        beside this one's (time to the window and to its first
#                        drawing, resident size)
# Needs Xvfb, and the xcb headers for window-timer; without them the rows show "n/a".
source "$(dirname "$0")/lib.sh"
wants startup || exit 0
build pcsms modem-sim minimal-window
build_optional window-timer
scratch
session

start_pcsms="" start_peer="" start_text="" cpu_pcsms="" cpu_peer="" rss_pcsms="" rss_peer=""
start_before="" rss_before="" drawn_pcsms="" drawn_peer="" drawn_text="" drawn_before=""
bare_pcsms="" bare_peer="" bare_drawn_pcsms="" bare_drawn_peer=""
if [[ -n $display ]] && [[ -x $out/window-timer ]]; then
    note "start-up: $starts starts each of pcsms, minimal-window (with and without text) under Xvfb, as on a desktop and on the bare X server"
    dir=$tmp/startup
    program_folder "$dir"
    silent_board "$dir"
    : >"$tmp/start-pcsms" && : >"$tmp/start-peer" && : >"$tmp/start-text" && : >"$tmp/start-before"
    : >"$tmp/start-bare-pcsms" && : >"$tmp/start-bare-peer"
    if [[ -n ${BENCH_BEFORE:-} ]]; then
        # The earlier program in a folder of its own, on the same silent board.
        mkdir -p "$dir/before"
        cp "$BENCH_BEFORE" "$dir/before/pcsms"
        settings 1 >"$dir/before/pcsms.ini"
        ln -s "$(readlink -f "$dir/com1")" "$dir/before/com1"
    fi
    # timed [bare] TITLE-PREFIX PROGRAM [ARGUMENT...]: ms to its window, CPU ms, peak
    # KiB, ms until it first drew into it; as on a desktop, or on the bare X server.
    timed() {
        local session=("${desktop[@]}")
        if [[ $1 == bare ]]; then session=("${bare[@]}"); shift; fi
        DISPLAY=$display QT_QPA_PLATFORM=xcb "${session[@]}" "$out/window-timer" "$@" \
            2>>"$tmp/startup.err"
    }
    # One start of each first, not counted: it fills the file cache. Then they take
    # turns.
    for i in $(seq 0 "$starts"); do
        a=$(timed "Kestrova:" "$dir/pcsms") || a=""
        b=$(timed minimal-window "$out/minimal-window" --stay) || b=""
        c=$(timed minimal-window "$out/minimal-window" --stay --text) || c=""
        e=$(timed bare "Kestrova:" "$dir/pcsms") || e=""
        f=$(timed bare minimal-window "$out/minimal-window" --stay) || f=""
        d=""
        if [[ -n ${BENCH_BEFORE:-} ]]; then d=$(timed "Kestrova:" "$dir/before/pcsms") || d=""; fi
        if ((i > 0)); then
            [[ -z $d ]] || echo "$d" >>"$tmp/start-before"
            [[ -z $a ]] || echo "$a" >>"$tmp/start-pcsms"
            [[ -z $b ]] || echo "$b" >>"$tmp/start-peer"
            [[ -z $c ]] || echo "$c" >>"$tmp/start-text"
            [[ -z $e ]] || echo "$e" >>"$tmp/start-bare-pcsms"
            [[ -z $f ]] || echo "$f" >>"$tmp/start-bare-peer"
        fi
    done
    drawn() { cut -d' ' -f4 "$1" | awk '$1 >= 0' | median; }  # -1: not seen drawn
    start_pcsms=$(cut -d' ' -f1 "$tmp/start-pcsms" | median)
    start_peer=$(cut -d' ' -f1 "$tmp/start-peer" | median)
    start_text=$(cut -d' ' -f1 "$tmp/start-text" | median)
    cpu_pcsms=$(cut -d' ' -f2 "$tmp/start-pcsms" | median)
    cpu_peer=$(cut -d' ' -f2 "$tmp/start-peer" | median)
    rss_pcsms=$(cut -d' ' -f3 "$tmp/start-pcsms" | median)
    rss_peer=$(cut -d' ' -f3 "$tmp/start-peer" | median)
    start_before=$(cut -d' ' -f1 "$tmp/start-before" | median)
    drawn_pcsms=$(drawn "$tmp/start-pcsms")
    drawn_peer=$(drawn "$tmp/start-peer")
    drawn_text=$(drawn "$tmp/start-text")
    drawn_before=$(drawn "$tmp/start-before")
    bare_pcsms=$(cut -d' ' -f1 "$tmp/start-bare-pcsms" | median)
    bare_peer=$(cut -d' ' -f1 "$tmp/start-bare-peer" | median)
    bare_drawn_pcsms=$(drawn "$tmp/start-bare-pcsms")
    bare_drawn_peer=$(drawn "$tmp/start-bare-peer")
    rss_before=$(cut -d' ' -f3 "$tmp/start-before" | median)
else
    note "Xvfb or window-timer (xcb headers) is missing: no start-up figure"
fi

figures_head "$@"
row "Start-up: exec to window mapped, median of $starts" \
    "$start_pcsms" "$start_peer" ms peer minimal-window 1.3 "≤ 1.3"
row "Start-up: the same, beside a window with one line of text" \
    "$start_pcsms" "$start_text" ms peer "minimal-window --text" "" "—"
row "Start-up: exec to the window's contents first drawn" \
    "$drawn_pcsms" "$drawn_peer" ms peer minimal-window "" "—"
row "Start-up: the same, beside a window with one line of text" \
    "$drawn_pcsms" "$drawn_text" ms peer "minimal-window --text" "" "—"
row "Start-up on a bare X server (no session bus): exec to window mapped" \
    "$bare_pcsms" "$bare_peer" ms peer minimal-window "" "—"
row "Start-up on a bare X server (no session bus): exec to contents drawn" \
    "$bare_drawn_pcsms" "$bare_drawn_peer" ms peer minimal-window "" "—"
row "Start-up: CPU of all threads until the window is mapped" \
    "$cpu_pcsms" "$cpu_peer" ms peer minimal-window "" "—"
row "Start-up: peak resident half a second after the window is mapped" \
    "$(mib "$rss_pcsms")" "$(mib "$rss_peer")" MiB peer minimal-window "" "—"
if [[ -n ${BENCH_BEFORE:-} ]]; then
    row "Start-up: exec to window mapped, beside pcsms before" \
        "$start_pcsms" "$start_before" ms peer "pcsms before (BENCH_BEFORE)" "" "—"
    row "Start-up: exec to the window's contents first drawn, beside pcsms before" \
        "$drawn_pcsms" "$drawn_before" ms peer "pcsms before (BENCH_BEFORE)" "" "—"
    row "Start-up: peak resident, beside pcsms before" \
        "$(mib "$rss_pcsms")" "$(mib "$rss_before")" MiB peer "pcsms before (BENCH_BEFORE)" 1.0 "no higher than before"
fi
