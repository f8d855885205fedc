# shellcheck shell=bash
# What the benchmark scripts share: sourced by bench/run.sh and by each figure's script
# (ingest.sh, log.sh, startup.sh, idle.sh, draw.sh, trace_cost.sh). It reads the
# settings, builds the release build, sets up the X server and session bus for the
# windowed programs, starts the readers of flood-board, holds the process helpers and
# prints the tables' rows. Nothing here checks a time.
#
# Environment (all optional; each script names the ones it reads):
#   BENCH_BUILD          build folder (default: build-release beside bench/)
#   BENCH_ONLY           a subset of: ingest log startup idle draw trace (default: all)
#   BENCH_INGEST_MIB     size of the ingest stream (20)
#   BENCH_ROUNDS         ingest rounds, each program in turn (3)
#   BENCH_LOG_MIB        size of the full log (50)
#   BENCH_HUGE_LOG_MIB   what the log at its bound is fed, then scrolled and weighed (200)
#   BENCH_SHORT_LINES    two-character lines for the memory figure (2000000)
#   BENCH_STARTS         start-ups timed for each program (20)
#   BENCH_IDLE_SECONDS   length of the idle measurement (60)
#   BENCH_FLOOD_RATE     lines a second of the steady flood while drawing is measured (2500)
#   BENCH_PRESSES        clicks and keys timed, each, idle and under the flood (20)
#   BENCH_DRAW_ROUNDS    rounds of draw.sh, the readers in turn in each (4)
#   BENCH_DRAW_SECONDS   length of the X server's CPU measurement under the flood (10)
# Set by run.sh for the scripts it runs (not for a user to set):
#   BENCH_BUILT          the release build is made: the scripts do not build again
#   BENCH_SHARED_SESSION run.sh's X server and bus are used (BENCH_DISPLAY, empty without
#                        Xvfb; BENCH_XSERVER, its pid; BENCH_BUS, empty without a bus;
#                        BENCH_RUNTIME)
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${BENCH_BUILD:-$root/build-release}
ingest_mib=${BENCH_INGEST_MIB:-20}
rounds=${BENCH_ROUNDS:-3}
log_mib=${BENCH_LOG_MIB:-50}
huge_mib=${BENCH_HUGE_LOG_MIB:-200}
short_lines=${BENCH_SHORT_LINES:-2000000}
starts=${BENCH_STARTS:-20}
idle_seconds=${BENCH_IDLE_SECONDS:-60}
flood_rate=${BENCH_FLOOD_RATE:-2500}
presses=${BENCH_PRESSES:-20}
draw_rounds=${BENCH_DRAW_ROUNDS:-4}
draw_seconds=${BENCH_DRAW_SECONDS:-10}
tick=$(getconf CLK_TCK)

wants() { [[ -z ${BENCH_ONLY:-} || " $BENCH_ONLY " == *" $1 "* ]]; }
note() { echo "bench: $*" >&2; }

# build TARGET...: the targets in release mode into $out, unless run.sh has built them.
# Release mode at -O2, the level the program ships at (make build is RelWithDebInfo);
# GCC 12 at -O3 raises a false -Wrestrict in tools/modem_sim.
build() {
    [[ -z ${BENCH_BUILT:-} ]] || return 0
    note "building into $out"
    mkdir -p "$out"
    if ! { cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" &&
           cmake --build "$out" -j "$(nproc)" --target "$@"; } >"$out/bench-build.log" 2>&1; then
        tail -n 30 "$out/bench-build.log" >&2
        exit 1
    fi
}
# build_optional TARGET: as build, but a target that cannot be built is left out. The
# start-up timer needs the xcb headers; without them that figure is left out.
build_optional() {
    [[ -z ${BENCH_BUILT:-} ]] || return 0
    cmake --build "$out" --target "$1" >>"$out/bench-build.log" 2>&1 || true
}

# scratch [PARENT]: a scratch folder in tmp (in PARENT, or the system's), and the process
# helpers (started PID, stop PID); what was started is ended, and the folder removed,
# when the script exits.
scratch() {
    if [[ -n ${1:-} ]]; then tmp=$(mktemp -d "$1/bench.XXXXXX"); else tmp=$(mktemp -d); fi
    source "$root/tools/processes.sh"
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

# A silent board, for start-up and idle: the program searches and never finds it.
silent_board() {  # silent_board DIR
    "$out/modem-sim" --silent --link "$1/com1" >"$1/sim.out" 2>&1 &
    started $!
    wait_for "$1/sim.out" "modem-sim ready" || { note "modem-sim did not start"; exit 1; }
}

# session: the X server on which the windowed programs (pcsms, CuteCom, the start-up
# yardsticks) show real windows, and the rest of a desktop session: run.sh's when it
# shares them, else started here (after scratch). Sets display (empty without Xvfb),
# xserver (its pid) and the command prefixes desktop and bare.
#
# Real windows: Qt's offscreen platform skips drawing, and a user's pcsms draws. No window
# manager: top-level windows are the root window's children. A runtime folder and a
# session bus: Qt's accessibility bridge connects to the bus while a window is being
# built; with no bus at all it tries to start one (dbus-launch) on every start, the cost
# of a bare X server that no desktop pays. The start-up is timed both ways.
session() {
    local bus=""
    if [[ -n ${BENCH_SHARED_SESSION:-} ]]; then
        display=${BENCH_DISPLAY:-} bus=${BENCH_BUS:-} runtime=$BENCH_RUNTIME
        xserver=${BENCH_XSERVER:-}
    else
        display="" xserver=""
        if command -v Xvfb >/dev/null; then
            # Xvfb picks a free display and writes its number.
            Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/display" 2>"$tmp/xvfb.err" &
            xserver=$!
            started "$xserver"
            timeout 15 bash -c 'until [[ -s $1 ]]; do sleep 0.05; done' _ "$tmp/display" ||
                { note "Xvfb did not start"; exit 1; }
            display=:$(head -n 1 "$tmp/display")
        else
            note "Xvfb is missing: pcsms reads offscreen, without CuteCom beside it, and no start-up figure"
        fi
        runtime=$tmp/runtime
        mkdir -m 700 "$runtime"
        if command -v dbus-daemon >/dev/null; then
            dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" \
                >"$tmp/bus.out" 2>&1 &
            started $!
            if timeout 15 bash -c 'until [[ -S $1 ]]; do sleep 0.05; done' _ "$runtime/bus"; then
                bus="unix:path=$runtime/bus"
            else
                note "dbus-daemon did not start: the windowed programs run without a session bus"
            fi
        else
            note "dbus-daemon is missing: the windowed programs run without a session bus"
        fi
    fi
    # Prefixes for a command: as in a desktop session, and on the bare X server.
    if [[ -n $bus ]]; then
        desktop=(env DBUS_SESSION_BUS_ADDRESS="$bus" XDG_RUNTIME_DIR="$runtime")
    else
        desktop=(env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime")
    fi
    bare=(env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR)
    session_bus=$bus
}
# share_session: the scripts started from here on use this script's session.
share_session() {
    export BENCH_SHARED_SESSION=yes BENCH_DISPLAY=$display BENCH_XSERVER=$xserver \
        BENCH_BUS=$session_bus BENCH_RUNTIME=$runtime
}
windowed() {  # windowed COMMAND... &: a Qt program with a real window on the display
    # exec: the background job's pid is the program's own.
    if [[ -n $display ]]; then
        DISPLAY=$display QT_QPA_PLATFORM=xcb exec "${desktop[@]}" "$@"
    else
        QT_QPA_PLATFORM=offscreen exec "${desktop[@]}" "$@"
    fi
}

# The readers of flood-board: pcsms, and CuteCom beside it.
# start_pcsms DIR [NAME=VALUE...]: starts pcsms from DIR (with those in its environment)
# on flood-board's device there (DIR/com1, the board writing to DIR/board.out) and waits
# until it has found the board, switched it to text mode, paused a second and a half and
# cleared its log; sets pcsms (its pid).
start_pcsms() {
    local found
    found=$(grep -c 'heard AT+CMGF=1' "$1/board.out" || true)
    windowed env "${@:2}" "$1/pcsms" >"$1/pcsms.out" 2>&1 &
    pcsms=$!
    started "$pcsms"
    timeout 20 bash -c 'until (( $(grep -c "heard AT+CMGF=1" "$1" || true) > $2 )); do
        sleep 0.05; done' _ "$1/board.out" "$found" ||
        { note "pcsms did not find the board"; exit 1; }
    sleep 2.5
}

# start_cutecom DIR: starts CuteCom as a user would, on flood-board's device in DIR, with
# a settings file of its own that names the board's device, and presses its Open button;
# sets cutecom (its pid), or leaves it empty when the device did not open. CuteCom sets
# DTR and RTS right after opening, which a pseudo-terminal refuses (it has no modem
# lines), and then closes the device again, unless the session asks for hardware flow
# control (FlowControl=1), under which it leaves those lines alone. A pseudo-terminal
# ignores flow control, so the setting changes nothing else.
start_cutecom() {
    local dir=$1 home=$1/cutecom-home device window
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
    # The Open button (a toggle whose accessible name is "Open") has the shortcut Alt+O,
    # as a user would press it. With no window manager the keyboard goes to the window
    # under the pointer and Qt sees no window as active, so the window is given the
    # input focus first; the key is then typed through XTEST, as a keyboard's would be
    # (Qt takes no shortcut from a key sent to the window with XSendEvent). xdotool
    # complains on stderr that the focus was the pointer's before: harmless.
    for _ in 1 2 3; do
        DISPLAY=$display xdotool windowfocus --sync "$window" key alt+o 2>>"$dir/xdotool.err" || true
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

# Tables.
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

# figures_head [--row]: the head of the table of figures; nothing with --row, when run.sh
# prints the head above the rows of every script. Each row says what pcsms stands beside:
# a peer (another program, or pcsms another way) or a floor (what the work costs at the
# least), both measured in the same run, or a goal, a figure stated beforehand.
figures_head() {
    [[ ${1:-} != --row ]] || return 0
    echo
    echo "| figure | pcsms | beside it (peer or floor: measured in this run; goal: stated) | ratio | goal | met? |"
    echo "|---|---|---|---|---|---|"
}
# row FIGURE PCSMS BESIDE UNIT KIND WHAT GOAL-RATIO GOAL-TEXT [ABSOLUTE-GOAL]
# KIND is peer, floor or goal; WHAT names it. Ratio is pcsms over BESIDE; "met?" compares
# the ratio with GOAL-RATIO, or pcsms itself with ABSOLUTE-GOAL (below it) when that is
# given.
row() {
    awk -v fig="$1" -v a="$2" -v b="$3" -v unit="$4" -v kind="$5" -v what="$6" -v goal="$7" \
        -v text="$8" -v abs="${9:-}" 'function fmt(x) {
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
            printf "| %s | %s %s | %s %s (%s: %s) | %s | %s | %s |\n", fig, fmt(a), unit, fmt(b), unit,
                kind, what, (ratio == "" ? "—" : sprintf("%.2f", ratio)), text, met
        }'
}
