#!/usr/bin/env bash
# Makes the README's screenshots again, docs/screenshot-*.png, from the real program in a
# real X window: a virtual X server (Xvfb), the simulated board (modem-sim), xdotool for
# the clicks and the typing, ImageMagick's import for the captures.
#
#   tools/screenshots.sh [BUILD_DIR]      (default: build; needs pcsms and modem-sim built)
#
# Debian packages it needs (installed when missing, with sudo when not root):
#   xvfb               Xvfb, the X server without a screen
#   xdotool            finds the window by its title, clicks and types in it
#   imagemagick        import (captures a window) and identify (checks a colour)
#   fonts-dejavu-core  the font the window is drawn with
#
# Every screenshot starts from a fresh folder with a fresh copy of the program and its
# own com1 link to a fresh simulator, so the states do not depend on each other. Every
# wait is bounded; the X server, the simulators and the program are stopped on exit,
# also after a failure or an interrupt.
set -euo pipefail

PACKAGES="xvfb xdotool imagemagick fonts-dejavu-core"

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
docs=$root/docs
inbox=$here/demo/inbox.txt

die() { echo "screenshots: $*" >&2; exit 1; }

# --- packages ---------------------------------------------------------------------------
install_missing() {
    local missing="" p sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" ||
            missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "Installing:$missing"
        # shellcheck disable=SC2086  # the list is meant to split into package names
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
            $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
                --no-install-recommends $missing
    fi
}
install_missing

[ -x "$build/pcsms" ] || die "$build/pcsms not found: build first (make build)"
[ -x "$build/modem-sim" ] || die "$build/modem-sim not found: build first (make build)"
build=$(cd "$build" && pwd)

# --- processes and clean-up ---------------------------------------------------------------
work=$(mktemp -d /tmp/pcsms-screenshots.XXXXXX)
xvfb_pid="" sim_pid="" app_pid=""

# Stops one process by its id: TERM, up to 3 s, then KILL.
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 30); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

stop_run() {
    stop "$app_pid"
    app_pid=""
    stop "$sim_pid"
    sim_pid=""
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    stop_run
    stop "$xvfb_pid"
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits until a command succeeds, checking every 0.1 s, for at most $1 seconds.
wait_for() {
    local tries=$(($1 * 10))
    shift
    while [ "$tries" -gt 0 ]; do
        tries=$((tries - 1))
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# xdotool with a bound on its own waits (--sync).
xdo() { timeout 10 xdotool "$@"; }

# --- the X server -------------------------------------------------------------------------
# -displayfd picks a free display number and writes it when the server is ready.
Xvfb -displayfd 3 -screen 0 800x600x24 -dpi 96 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 10 grep -q '[0-9]' "$work/display" || {
    cat "$work/xvfb.log" >&2
    die "Xvfb did not start"
}
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_STYLE_OVERRIDE

# --- one run of the program -----------------------------------------------------------------
run_dir="" window="" started=""

# Starts a fresh folder, simulator (with the given options) and program; sets $window.
start_run() {
    local name=$1
    shift
    run_dir=$work/$name
    mkdir "$run_dir"
    cp "$build/pcsms" "$run_dir/pcsms"
    "$build/modem-sim" --link "$run_dir/com1" --trace "$@" >"$run_dir/sim.log" 2>&1 &
    sim_pid=$!
    wait_for 5 grep -q ready "$run_dir/sim.log" || {
        cat "$run_dir/sim.log" >&2
        die "$name: the simulated board did not start"
    }
    started=$(date +%s.%N)
    (cd "$run_dir" && exec ./pcsms) >"$run_dir/pcsms.log" 2>&1 &
    app_pid=$!
    wait_for 10 find_window || {
        cat "$run_dir/pcsms.log" >&2
        die "$name: no window whose title starts with \"Kestrova:\""
    }
    xdo windowfocus --sync "$window" || die "$name: could not focus the window"
}

find_window() {
    window=$(xdotool search --onlyvisible --name '^Kestrova:' 2>/dev/null | head -n 1) &&
        [ -n "$window" ]
}

# Sleeps until $1 seconds have passed since the program started.
sleep_until() {
    local left
    left=$(LC_ALL=C awk -v start="$started" -v now="$(date +%s.%N)" -v at="$1" \
        'BEGIN { d = start + at - now; printf "%.3f", (d > 0 ? d : 0) }')
    sleep "$left"
}

# Clicks at window-relative pixel coordinates (the centre of a control).
click() {
    xdo mousemove --window "$window" "$1" "$2" click 1
}

type_text() {
    xdo type --delay 25 "$1"
}

capture() {
    local file=$work/$1
    timeout 10 import -window "$window" "png:$file" || die "$1: capture failed"
    echo "captured $1 ($(identify -format '%wx%h' "$file"))"
}

# The colour of one pixel of a capture, as "r,g,b".
pixel() {
    local c f=""
    for c in r g b; do f="$f,%[fx:int(255*p{$2,$3}.$c+0.5)]"; done
    identify -format "${f#,}" "$work/$1"
}

# The status line's background (a point left of any centred text) must be one of the given.
expect_status() {
    local file=$1 got want
    shift
    got=$(pixel "$file" 52 10)
    for want in "$@"; do [ "$got" = "$want" ] && return 0; done
    die "$file: status line background is $got, expected one of: $*"
}

sim_saw() {
    wait_for 5 grep -qF -- "$1" "$run_dir/sim.log" ||
        die "$2: the simulated board never saw: $1"
}

# Whether the SMS panel is drawn disabled: the Send Msg caption grey, not black.
panel_disabled() {
    local darkest
    darkest=$(identify -format '%[fx:int(255*minima+0.5)]' "$work/$1[70x14+151+333]")
    [ "$darkest" -gt 100 ]
}

# Places of the controls, window-relative pixels (twips / 15).
# Frame1 (SMS panel) at (7,42); Frame3 at Frame1+(14,140); Frame4 at Frame1+(266,140).
SET_BUTTON="25 19"          # cmdSet (7,7) 36x24
HELP_BUTTON="25 396"        # cmdHelp (7,385) 36x22
TEL_NUMBER="158 212"        # txtTelBroj Frame3+(70,21) 134x19
MESSAGE="158 286"           # txtMsg Frame3+(70,70) 134x68
SEND_BUTTON="186 340"       # cmdSendMsg Frame3+(126,147) 78x22
READ_MSG1_BUTTON="326 214"  # cmdReadMsg(1) Frame4+(14,21) 78x22
READ_MSG5_BUTTON="326 326"  # cmdReadMsg(5) Frame4+(14,133) 78x22

LIGHT_YELLOW="255,255,192" LIGHT_RED="255,128,128" LIGHT_GREEN="192,255,192"
# (255,300) lies between the two lower frames of the SMS panel, on the window's own
# background, unless the settings panel (red) or the help panel (the highlight) covers it.
SETTINGS_RED="192,0,0"

# --- the screenshots --------------------------------------------------------------------------
# A silent board: still searching 3.5 s after start (or "No response!", if that shows).
start_run searching --silent
sleep_until 3.5
capture screenshot-searching.png
expect_status screenshot-searching.png "$LIGHT_YELLOW" "$LIGHT_RED"
panel_disabled screenshot-searching.png || die "screenshot-searching.png: SMS panel enabled"
stop_run

# The board found, its stored messages waiting.
start_run found --inbox "$inbox"
sleep_until 4
capture screenshot-found.png
expect_status screenshot-found.png "$LIGHT_GREEN"
! panel_disabled screenshot-found.png || die "screenshot-found.png: SMS panel still disabled"
stop_run

# A message typed and Send Msg clicked: the panel is disabled while it is sent (about
# two seconds). A capture that comes too late is made again, up to three times.
shoot_sending() {
    start_run "sending$1" --inbox "$inbox"
    sleep_until 4
    # shellcheck disable=SC2086  # the places split into x and y
    {
        click $TEL_NUMBER
        type_text '"+381641234567"'
        click $MESSAGE
        type_text 'Pump 3 restarted'
        click $SEND_BUTTON
    }
    sleep 1
    capture screenshot-sending.png
    # Sent before the capture was done: the panel may be enabled again.
    if grep -qF 'SMS to ' "$run_dir/sim.log" || ! panel_disabled screenshot-sending.png; then
        echo "screenshot-sending.png: the panel was not disabled in the capture" >&2
        stop_run
        return 1
    fi
    expect_status screenshot-sending.png "$LIGHT_GREEN" "$LIGHT_YELLOW"
    sim_saw 'SMS to "+381641234567": Pump 3 restarted' screenshot-sending.png
    stop_run
}
shoot_sending 1 || shoot_sending 2 || shoot_sending 3 ||
    die "screenshot-sending.png: no capture while the message was being sent"

# A long message typed: the counter under Send Msg says it takes two SMS.
start_run counter --inbox "$inbox"
sleep_until 4
# shellcheck disable=SC2086  # the places split into x and y
{
    click $TEL_NUMBER
    type_text '"+381641234567"'
    click $MESSAGE
    type_text 'Pumpa 3 je ponovo pokrenuta u 14:35, pritisak 2,4 bara, nivo vode 78%, sve u redu. Pumpa 4 radi, pritisak 2,1 bar, nivo vode 64%. Sledeci izvestaj u 15:00, alarm iskljucen.'
}
sleep 1
capture screenshot-counter.png
stop_run

# Read msg5: the modem gives the Cyrillic message as hex; the log shows it decoded below.
start_run read --inbox "$inbox"
sleep_until 4
# shellcheck disable=SC2086  # the places split into x and y
click $READ_MSG5_BUTTON
sim_saw '<< AT+CMGF=0\r' screenshot-read.png
sleep 1
capture screenshot-read.png
expect_status screenshot-read.png "$LIGHT_GREEN"
stop_run

# Messages that arrive: a Cyrillic one and a long one (its parts out of order), shown in
# words below the modem's +CMTI lines, and the modem's health right of the log.
control=$work/receiving.ctl
start_run receiving --control "$control"
sleep_until 4
printf '%s\n' 'deliver "+381641234567","Пумпа 3 ради, притисак 2,4 бара."' >"$control"
sleep 1
printf '%s\n' 'deliver "+381601112222","Pumpa 4: nivo vode 64%, pritisak 2,1 bar. Sledeci izvestaj u 15:00, alarm iskljucen. Pumpa 3 radi normalno, temperatura 41 C. Pumpa 5 u rezervi, sve u redu do daljnjeg." order=2,1' >"$control"
sim_saw 'stored at 3' screenshot-receiving.png
sleep 2
capture screenshot-receiving.png
expect_status screenshot-receiving.png "$LIGHT_GREEN"
stop_run

# The settings panel, after Set.
start_run settings --inbox "$inbox"
sleep_until 4
# shellcheck disable=SC2086  # the places split into x and y
click $SET_BUTTON
sleep 1
capture screenshot-settings.png
[ "$(pixel screenshot-settings.png 255 300)" = "$SETTINGS_RED" ] ||
    die "screenshot-settings.png: the settings panel is not showing"
stop_run

# The help panel, after Hlp.
start_run help --inbox "$inbox"
sleep_until 4
# shellcheck disable=SC2086  # the places split into x and y
click $HELP_BUTTON
sleep 1
capture screenshot-help.png
case $(pixel screenshot-help.png 255 300) in
    "$(pixel screenshot-found.png 255 300)" | "$SETTINGS_RED")
        die "screenshot-help.png: the help panel is not showing" ;;
esac
stop_run

mkdir -p "$docs"
cp "$work"/screenshot-*.png "$docs"/
echo "Screenshots written to $docs:"
ls -1 "$docs"/screenshot-*.png
