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
#   BENCH_HUGE_LOG_MIB   size of the log that is scrolled and weighed (200)
#   BENCH_SHORT_LINES    two-character lines for the memory figure (2000000)
#   BENCH_STARTS         start-ups timed for each program (20)
#   BENCH_IDLE_SECONDS   length of the idle measurement (60)
#   BENCH_BEFORE         a pcsms built from an earlier commit: its start-up is timed
#                        beside this one's (time to the window and to its first
#                        drawing, resident size)
# Needs picocom and CuteCom (the ingest peers), Xvfb and xdotool (real windows, CuteCom's
# Open button, start-up), dbus-daemon (a session bus, as on a desktop); a figure whose
# tool is missing shows "n/a".
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD:-$root/build-release}
only=${BENCH_ONLY:-ingest log startup idle}
ingest_mib=${BENCH_INGEST_MIB:-20}
rounds=${BENCH_ROUNDS:-3}
log_mib=${BENCH_LOG_MIB:-50}
huge_mib=${BENCH_HUGE_LOG_MIB:-200}
short_lines=${BENCH_SHORT_LINES:-2000000}
starts=${BENCH_STARTS:-20}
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
source "$root/tools/processes.sh"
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
ingest_pcsms="" ingest_picocom="" ingest_cutecom=""
wall_pcsms="" wall_picocom="" wall_cutecom=""
mem_pcsms="" mem_picocom="" mem_cutecom="" short_pcsms="" short_start=""
log_empty="" log_full="" model_empty="" model_full="" log_chars=""
start_pcsms="" start_peer="" start_text="" cpu_pcsms="" cpu_peer="" rss_pcsms="" rss_peer=""
start_before="" rss_before="" drawn_pcsms="" drawn_peer="" drawn_text="" drawn_before=""
bare_pcsms="" bare_peer="" bare_drawn_pcsms="" bare_drawn_peer=""
idle_pcsms="" idle_peer=""

# The X server on which the windowed programs (pcsms, CuteCom, the start-up yardsticks)
# show real windows: Qt's offscreen platform skips drawing, and a user's pcsms draws.
# No window manager: top-level windows are the root window's children.
display=""
if command -v Xvfb >/dev/null; then
    # Xvfb picks a free display and writes its number.
    Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/display" 2>"$tmp/xvfb.err" &
    started $!
    timeout 15 bash -c 'until [[ -s $1 ]]; do sleep 0.05; done' _ "$tmp/display" ||
        { note "Xvfb did not start"; exit 1; }
    display=:$(head -n 1 "$tmp/display")
else
    note "Xvfb is missing: pcsms reads offscreen, without CuteCom beside it, and no start-up figure"
fi
# The rest of a desktop session: a runtime folder and a session bus. Qt's accessibility
# bridge connects to the bus while a window is being built; with no bus at all it tries
# to start one (dbus-launch) on every start, the cost of a bare X server that no desktop
# pays. The start-up is timed both ways.
mkdir -m 700 "$tmp/runtime"
session_bus=""
if command -v dbus-daemon >/dev/null; then
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$tmp/runtime/bus" \
        >"$tmp/bus.out" 2>&1 &
    started $!
    if timeout 15 bash -c 'until [[ -S $1 ]]; do sleep 0.05; done' _ "$tmp/runtime/bus"; then
        session_bus="unix:path=$tmp/runtime/bus"
    else
        note "dbus-daemon did not start: the windowed programs run without a session bus"
    fi
else
    note "dbus-daemon is missing: the windowed programs run without a session bus"
fi
# Prefixes for a command: as in a desktop session, and on the bare X server.
if [[ -n $session_bus ]]; then
    desktop=(env DBUS_SESSION_BUS_ADDRESS="$session_bus" XDG_RUNTIME_DIR="$tmp/runtime")
else
    desktop=(env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$tmp/runtime")
fi
bare=(env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR)
windowed() {  # windowed COMMAND... &: a Qt program with a real window on the display
    # exec: the background job's pid is the program's own.
    if [[ -n $display ]]; then
        DISPLAY=$display QT_QPA_PLATFORM=xcb exec "${desktop[@]}" "$@"
    else
        QT_QPA_PLATFORM=offscreen exec "${desktop[@]}" "$@"
    fi
}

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

# start_pcsms DIR: starts pcsms from DIR and waits until it has found the board, switched
# it to text mode, paused a second and a half and cleared its log; sets pcsms (its pid).
start_pcsms() {
    local found
    found=$(grep -c 'heard AT+CMGF=1' "$1/board.out" || true)
    windowed "$1/pcsms" >"$1/pcsms.out" 2>&1 &
    pcsms=$!
    started "$pcsms"
    timeout 20 bash -c 'until (( $(grep -c "heard AT+CMGF=1" "$1" || true) > $2 )); do
        sleep 0.05; done' _ "$1/board.out" "$found" ||
        { note "pcsms did not find the board"; exit 1; }
    sleep 2.5
}

# start_cutecom DIR: starts CuteCom as a user would, with a settings file of its own that
# names the board's device, and clicks its Open button; sets cutecom (its pid), or leaves
# it empty when the device did not open. CuteCom sets DTR and RTS right after opening,
# which a pseudo-terminal refuses (it has no modem lines), and then closes the device
# again, unless the session asks for hardware flow control (FlowControl=1), under which
# it leaves those lines alone. A pseudo-terminal ignores flow control, so the setting
# changes nothing else.
start_cutecom() {
    local dir=$1 home=$1/cutecom-home device window i
    device=$(readlink -f "$dir/com1")
    mkdir -p "$home/.config/CuteCom"
    cat >"$home/.config/CuteCom/CuteCom5.conf" <<CONF
[CuteCom]
session=Default
WindowGeometry=@Rect(0 0 800 600)

[sessions]
1\\name=Default
1\\Device=$dir/com1
1\\BaudRate=9600
1\\DataBits=8
1\\Parity=0
1\\StopBits=1
1\\FlowControl=1
1\\OpenMode=3
1\\autoReconnect=false
1\\showCtrlCharacters=false
1\\showTimestamp=false
size=1
CONF
    HOME=$home DISPLAY=$display QT_QPA_PLATFORM=xcb "${desktop[@]}" cutecom >"$dir/cutecom.out" 2>&1 &
    cutecom=$!
    started "$cutecom"
    window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^CuteCom - ' |
        head -n 1) || true
    if [[ -z $window ]]; then
        note "CuteCom showed no window"
        stop "$cutecom"
        cutecom=""
        return
    fi
    sleep 0.5
    # The Open button is the first control of its window, at its top left.
    for i in 1 2 3; do
        DISPLAY=$display xdotool mousemove --window "$window" 50 43 click 1
        sleep 0.5
        if ls -l "/proc/$cutecom/fd" 2>/dev/null | grep -qF -- "-> $device"; then
            sleep 1
            return
        fi
    done
    note "CuteCom did not open $device"
    stop "$cutecom"
    cutecom=""
}

if wants ingest; then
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
    t_pcsms=0 t_picocom=0 t_cutecom=0 s_pcsms=0 s_picocom=0 s_cutecom=0
    n_pcsms=0 n_picocom=0 n_cutecom=0 mem_pcsms=0 mem_picocom=0 mem_cutecom=0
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
    done
    per_mib() {  # per_mib TICKS ROUNDS: milliseconds of CPU per MiB
        awk -v t="$1" -v hz="$tick" -v m=$((ingest_mib * $2)) 'BEGIN { if (m > 0) print t / hz * 1000 / m }'
    }
    mean() { awk -v a="$1" -v n="$2" 'BEGIN { if (n > 0) print a / n }'; }
    ingest_pcsms=$(per_mib "$t_pcsms" "$n_pcsms") wall_pcsms=$(mean "$s_pcsms" "$n_pcsms")
    ingest_picocom=$(per_mib "$t_picocom" "$n_picocom") wall_picocom=$(mean "$s_picocom" "$n_picocom")
    ingest_cutecom=$(per_mib "$t_cutecom" "$n_cutecom") wall_cutecom=$(mean "$s_cutecom" "$n_cutecom")
    ((n_picocom > 0)) || mem_picocom=""
    ((n_cutecom > 0)) || mem_cutecom=""

    # Many short lines: what each line costs in memory beyond its characters.
    note "memory: $short_lines two-character lines into pcsms"
    start_pcsms "$dir"
    short_start=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pcsms/status")
    flood "$dir" "$pcsms" flood-short >/dev/null
    short_pcsms=$(peak_kib "$pcsms")
    stop "$pcsms"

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
    # A log as a board that chatters for days leaves it: scrolling to its first line and
    # back, each drawn at once, and what it weighs beside its own bytes.
    note "log growth: a ${huge_mib} MiB log scrolled to its first line and back, and weighed"
    QT_QPA_PLATFORM=offscreen "$out/log-growth" --mib "$huge_mib" --samples 7 --only full \
        >"$tmp/log-huge.out" 2>>"$tmp/log-growth.err"
    read -r _ huge_first huge_last < <(grep '^scroll' "$tmp/log-huge.out")
    QT_QPA_PLATFORM=offscreen "$out/log-growth" --mib "$huge_mib" --memory \
        >"$tmp/log-memory.out" 2>>"$tmp/log-growth.err"
    read -r _ huge_start huge_end _ huge_bytes < <(grep '^memory' "$tmp/log-memory.out")
    # Resident size beyond start-up, against the log's own bytes (kB and bytes).
    huge_weight=$(awk -v s="$huge_start" -v e="$huge_end" 'BEGIN { print (e - s) / 1024 }')
    huge_bytes_mib=$(awk -v b="$huge_bytes" 'BEGIN { print b / 1048576 }')
fi

# A silent board, for start-up and idle: the program searches and never finds it.
silent_board() {  # silent_board DIR
    "$out/modem-sim" --silent --link "$1/com1" >"$1/sim.out" 2>&1 &
    started $!
    wait_for "$1/sim.out" "modem-sim ready" || { note "modem-sim did not start"; exit 1; }
}

if wants startup; then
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
fi

if wants idle; then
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
fi

fmt() {  # fmt NUMBER: three significant figures or so; n/a when empty
    awk -v x="$1" 'BEGIN {
        if (x == "") print "n/a"
        else if (x >= 100) printf "%.0f\n", x
        else if (x >= 10) printf "%.1f\n", x
        else if (x >= 1) printf "%.2f\n", x
        else printf "%.3f\n", x }'
}
ratio() {  # ratio A B: A over B, or — when either is missing
    awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b != "" && b + 0 > 0) printf "%.2f\n", a / b; else print "—" }'
}
within() {  # within VALUE LIMIT: yes when VALUE ≤ LIMIT, — when VALUE is missing
    awk -v a="$1" -v l="$2" 'BEGIN { if (a == "" || a == "—") print "—"; else print (a + 0 <= l + 0) ? "yes" : "no" }'
}
mib() { awk -v k="$1" 'BEGIN { if (k != "") print k / 1024 }'; }

# row FIGURE PCSMS PEER UNIT PEER-NAME GOAL-RATIO GOAL-TEXT [ABSOLUTE-GOAL]
# Ratio is pcsms over peer; "met?" compares the ratio with GOAL-RATIO, or pcsms itself
# with ABSOLUTE-GOAL (below it) when that is given.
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

if wants ingest; then
    # Reading the board: the three programs side by side, each taking the same stream.
    r_cpu_pico=$(ratio "$ingest_pcsms" "$ingest_picocom") r_cpu_cute=$(ratio "$ingest_pcsms" "$ingest_cutecom")
    r_mem_cute=$(ratio "$mem_pcsms" "$mem_cutecom")
    short_mb=$(awk -v k="$short_pcsms" 'BEGIN { if (k != "") print k * 1024 / 1e6 }')
    met_cpu=no
    if [[ $(within "$r_cpu_cute" 0.5) == yes && $(within "$r_cpu_pico" 1.0) == yes ]]; then met_cpu=yes; fi
    if [[ $r_cpu_cute == — || $r_cpu_pico == — ]]; then met_cpu=—; fi
    echo
    echo "| reading ${ingest_mib} MiB of modem lines ($rounds rounds) | pcsms | picocom | CuteCom | pcsms ÷ picocom | pcsms ÷ CuteCom | goal | met? |"
    echo "|---|---|---|---|---|---|---|---|"
    echo "| CPU per MiB | $(fmt "$ingest_pcsms") ms | $(fmt "$ingest_picocom") ms | $(fmt "$ingest_cutecom") ms |" \
        "$r_cpu_pico | $r_cpu_cute | ≤ 1.0x picocom, ≤ 0.5x CuteCom | $met_cpu |"
    echo "| wall time until idle | $(fmt "$wall_pcsms") s | $(fmt "$wall_picocom") s | $(fmt "$wall_cutecom") s |" \
        "$(ratio "$wall_pcsms" "$wall_picocom") | $(ratio "$wall_pcsms" "$wall_cutecom") | — | — |"
    echo "| peak resident after the ingest | $(fmt "$(mib "$mem_pcsms")") MiB | $(fmt "$(mib "$mem_picocom")") MiB |" \
        "$(fmt "$(mib "$mem_cutecom")") MiB | $(ratio "$mem_pcsms" "$mem_picocom") | $r_mem_cute |" \
        "≤ 0.3x CuteCom | $(within "$r_mem_cute" 0.3) |"
    echo "| peak resident after $short_lines two-character lines (at start: $(fmt "$(mib "$short_start")") MiB) |" \
        "$(fmt "$short_mb") MB | — | — | — | — | ≤ 64 MB | $(within "$short_mb" 64) |"
fi

# The other figures, each beside a yardstick of its own.
echo
echo "| figure | pcsms | peer | ratio | goal | met? |"
echo "|---|---|---|---|---|---|"
wants log && row "Log: CPU per line appended to a ${log_mib} MiB log (window)" \
    "$log_full" "$log_empty" µs "empty log" 1.2 "≤ 1.2"
wants log && row "Log: the same, log model alone" "$model_full" "$model_empty" µs "empty log" "" "—"
wants log && row "Log of ${huge_mib} MiB: CPU to draw its first line (Ctrl+Home), median" \
    "$(awk -v u="$huge_first" 'BEGIN { print u / 1000 }')" 16 ms "one frame" 1.0 "within a frame"
wants log && row "Log of ${huge_mib} MiB: CPU to draw its last line again (Ctrl+End), median" \
    "$(awk -v u="$huge_last" 'BEGIN { print u / 1000 }')" 16 ms "one frame" 1.0 "within a frame"
wants log && row "Log of ${huge_mib} MiB: resident growth beside the log's bytes" \
    "$huge_weight" "$huge_bytes_mib" MiB "its bytes" 1.3 "≤ 1.3"
wants startup && row "Start-up: exec to window mapped, median of $starts" \
    "$start_pcsms" "$start_peer" ms minimal-window 1.3 "≤ 1.3"
wants startup && row "Start-up: the same, beside a window with one line of text" \
    "$start_pcsms" "$start_text" ms "minimal-window --text" "" "—"
wants startup && row "Start-up: exec to the window's contents first drawn" \
    "$drawn_pcsms" "$drawn_peer" ms minimal-window "" "—"
wants startup && row "Start-up: the same, beside a window with one line of text" \
    "$drawn_pcsms" "$drawn_text" ms "minimal-window --text" "" "—"
wants startup && row "Start-up on a bare X server (no session bus): exec to window mapped" \
    "$bare_pcsms" "$bare_peer" ms minimal-window "" "—"
wants startup && row "Start-up on a bare X server (no session bus): exec to contents drawn" \
    "$bare_drawn_pcsms" "$bare_drawn_peer" ms minimal-window "" "—"
wants startup && row "Start-up: CPU of all threads until the window is mapped" \
    "$cpu_pcsms" "$cpu_peer" ms minimal-window "" "—"
wants startup && row "Start-up: peak resident half a second after the window is mapped" \
    "$(mib "$rss_pcsms")" "$(mib "$rss_peer")" MiB minimal-window "" "—"
if wants startup && [[ -n ${BENCH_BEFORE:-} ]]; then
    row "Start-up: exec to window mapped, beside pcsms before" \
        "$start_pcsms" "$start_before" ms "BENCH_BEFORE" "" "—"
    row "Start-up: exec to the window's contents first drawn, beside pcsms before" \
        "$drawn_pcsms" "$drawn_before" ms "BENCH_BEFORE" "" "—"
    row "Start-up: peak resident, beside pcsms before" \
        "$(mib "$rss_pcsms")" "$(mib "$rss_before")" MiB "BENCH_BEFORE" 1.0 "no higher than before"
fi
wants idle && row "Idle: CPU of a ${idle_seconds} s silent search" "$idle_pcsms" "$idle_peer" \
    "% of a core" minimal-window "" "< 0.2 %" 0.2
# Rows measured by scripts of their own follow here, one line each.
BENCH_BUILD=$out "$root/bench/trace_cost.sh" --row || note "the trace's cost was not measured"
exit 0
