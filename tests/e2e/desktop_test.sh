#!/usr/bin/env bash
# The built program in a real X window (Xvfb), typed into and clicked with xdotool,
# against the simulated board: what it wrote is read from the simulator's trace.
#   1. SIGTERM while a message waits for its body (the send's pause): the program ends
#      with status 0, the modem gets ESC, and the port's lock file is gone, so that the
#      next start finds the board. SIGHUP and SIGINT end a found, idle program the same way.
#   2. Ctrl+V and a middle-click into the message box while nobody owns the clipboard or
#      the selection paste nothing, and the program lives on. "Здраво, čćšžđ!" pasted
#      into the box then goes out as a UCS2 message: the simulator decodes the same text,
#      and the character set is put back afterwards.
# Skipped (77) without Xvfb or xdotool.
set -euo pipefail
export LC_ALL=C.UTF-8

PCSMS=$(realpath "$1")
SIM=$(realpath "$2")
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || {
    echo "SKIP: Xvfb and xdotool are needed"
    exit 77
}

tmp=$(mktemp -d)
xvfb_pid="" sim_pid="" app_pid="" clipboard_pid=""

stop() {  # stop PID: TERM, up to 5 s, then KILL
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    timeout 5 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
cleanup() {
    stop "$app_pid"
    stop "$clipboard_pid"
    stop "$sim_pid"
    stop "$xvfb_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- simulator trace:" >&2
    tail -n 30 "$tmp/sim.trace" >&2 || true
    echo "--- program output:" >&2
    tail -n 20 "$tmp/pcsms.out" >&2 || true
    exit 1
}

wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
    local tries=$(($1 * 20))
    shift
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.05
    done
}
running() { [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"; }
trace_count() { grep -cF -- "$1" "$tmp/sim.trace" || true; }
trace_has_more() { [ "$(trace_count "$1")" -gt "$2" ]; }

# --- the X server and the board -----------------------------------------------------------
Xvfb -displayfd 3 -screen 0 800x600x24 -dpi 96 -nolisten tcp -noreset \
    3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 10 grep -q '[0-9]' "$tmp/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$tmp/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_STYLE_OVERRIDE

printf '5,"9600","-",0,"OK"\r\n"Out1","Out2","Out3","Out4"\r\n"Out5","Out6","Out7","Out8"\r\n' \
    >"$tmp/pcsms.ini"
cp "$PCSMS" "$tmp/pcsms"
"$SIM" --link "$tmp/com5" --trace >"$tmp/sim.trace" 2>&1 &
sim_pid=$!
wait_for 10 grep -q "modem-sim ready" "$tmp/sim.trace" || fail "the simulator did not start"
pts=$(sed -n 's|^modem-sim ready: .* -> /dev/\(.*\)$|\1|p' "$tmp/sim.trace")
# QSerialPort's lock files for the board's device that name the program's process, in
# the folders Qt may put them in.
lock_files() {
    local dir file
    for dir in /var/lock /run/lock /etc/locks /var/spool/locks /var/spool/uucp /tmp /var/tmp; do
        file=$dir/LCK..${pts//\//_}
        [ -f "$file" ] && [ "$(head -n 1 "$file" 2>/dev/null)" = "$app_pid" ] && echo "$file"
    done
    return 0
}

# --- one run of the program ------------------------------------------------------------------
window=""
find_window() {
    window=$(xdotool search --onlyvisible --name '^Kestrova:' 2>/dev/null | head -n 1) &&
        [ -n "$window" ]
}
start_program() {  # starts the program and waits until it has found the board again
    local found
    found=$(trace_count '<< AT+CMGF=1\r')
    (cd "$tmp" && exec ./pcsms) >"$tmp/pcsms.out" 2>&1 &
    app_pid=$!
    wait_for 15 trace_has_more '<< AT+CMGF=1\r' "$found" || fail "the board was not found"
    wait_for 10 find_window || fail "no window"
    [ -n "$(lock_files)" ] || fail "no lock file for /dev/$pts while the port is open"
    sleep 2  # the text-mode start's pauses end
}
end_with() {  # end_with SIGNAL: the program ends with status 0 and leaves no lock file
    local status=0
    kill -s "$1" "$app_pid"
    timeout 10 tail --pid="$app_pid" -f /dev/null || fail "SIG$1: the program did not end"
    wait "$app_pid" || status=$?
    [ "$status" = 0 ] || fail "SIG$1: exit status $status"
    [ -z "$(lock_files)" ] || fail "SIG$1: lock file left behind: $(lock_files)"
    app_pid=""
}

# Places of the controls, window-relative pixels (twips / 15), as tools/screenshots.sh.
xdo() { timeout 10 xdotool "$@"; }
click() { xdo mousemove --window "$window" "$1" "$2" click 1; }
type_into() {  # type_into X Y TEXT
    click "$1" "$2"
    xdo type --delay 20 "$3"
}
# Pastes TEXT at X Y from the clipboard, which Tk holds for us. xdotool types a letter the
# keyboard lacks by changing the keyboard mapping for it, and the window may read the key
# after the mapping changed again: letters get lost. Without Tk it is typed after all.
# Tk may take seconds to start on a busy machine: Ctrl+V waits until it owns the
# clipboard, and it keeps the clipboard until the next paste (or the end).
paste_into() {  # paste_into X Y TEXT
    python3 -c 'import tkinter' 2>/dev/null || {
        type_into "$@"
        return
    }
    stop "$clipboard_pid"
    python3 - "$3" >"$tmp/clipboard" <<'PY' &
import sys, tkinter
root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
root.clipboard_append(sys.argv[1])
root.winfo_pointerxy()  # a round trip: the X server has made Tk the owner
print("owner", flush=True)
root.after(60000, root.destroy)
root.mainloop()
PY
    clipboard_pid=$!
    wait_for 30 grep -q owner "$tmp/clipboard" || fail "Tk did not take the clipboard"
    click "$1" "$2"
    xdo key ctrl+v
}
send_message() {  # send_message NUMBER TEXT
    xdo windowfocus --sync "$window" || true
    type_into 158 212 "$1"
    paste_into 158 286 "$2"
    click 186 340
}

# 1. SIGTERM in the send's pause.
start_program
prompts=$(trace_count '>> \r\n> ')
send_message '"+381641234567"' 'hello'
wait_for 10 trace_has_more '>> \r\n> ' "$prompts" || fail "the modem never prompted for the body"
end_with TERM
wait_for 5 grep -qF '<< \x1b' "$tmp/sim.trace" || fail "no ESC after the prompt"
! grep -qF 'SMS to ' "$tmp/sim.trace" || fail "a message went out"

# The next start finds the board; SIGHUP and SIGINT end it as cleanly.
for signal in HUP INT; do
    start_program
    end_with "$signal"
done

# 2. Nothing to paste, then a message in Serbian, Cyrillic and Latin.
start_program
stop "$clipboard_pid"
clipboard_pid=""
click 158 286
xdo key ctrl+v || true
sleep 0.5
running "$app_pid" || fail "Ctrl+V with nothing on the clipboard ended the program"
xdo mousemove --window "$window" 158 286 click 2 || true
sleep 0.5
running "$app_pid" || fail "a middle-click with nothing selected ended the program"
send_message '"+381641234567"' 'Здраво, čćšžđ!'
wait_for 15 grep -qF 'SMS to "+381641234567": Здраво, čćšžđ!' "$tmp/sim.trace" ||
    fail "the simulator did not get the text typed"
text_mode_back() { sed -n '/SMS to /,$p' "$tmp/sim.trace" | grep -qF '<< AT+CMGF=1\r'; }
wait_for 10 text_mode_back || fail "text mode was not put back"
end_with TERM
echo PASS
