#!/usr/bin/env bash
# Runs pcsms against the simulated board: a folder with a copy of the program, its
# com1 link to the simulator and a few stored messages. Stops the simulator when the
# window closes.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/pcsms-demo.XXXXXX)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM

cp "$build/pcsms" "$dir/pcsms"
# The simulated modem starts in IRA, as a real module does: accented letters and Cyrillic
# come in text mode as '?' or hex, and pcsms reads such messages once more as PDUs to show
# them as the phone does. It keeps a copy of every message sent (gammu can read them).
"$build/modem-sim" --link "$dir/com1" --keep-sent --inbox "$here/demo/inbox.txt" \
    > "$dir/sim.log" &
sim_pid=$!
for _ in $(seq 50); do grep -q ready "$dir/sim.log" && break; sleep 0.1; done
grep -q ready "$dir/sim.log" || { echo "the simulated board did not start" >&2; exit 1; }

echo "Demo folder: $dir (pcsms, com1 -> simulated board)"
echo "Try: wait for the board to be found (the bottom line names it), type a number such as \"+381641234567\" and a text, Send Msg;"
echo "     Read msg1 to Read msg5 show the stored messages (msg4 has accented letters, msg5 is Cyrillic)."
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: set DISPLAY, or run 'xvfb-run make demo' to try it headless." >&2
    exit 1
fi
"$dir/pcsms"
