#!/usr/bin/env bash
# make install and make uninstall into a scratch home: the installed program finds the
# simulated board from its own folder; uninstall removes what install added and leaves
# settings files alone.
set -euo pipefail
export LC_ALL=C QT_QPA_PLATFORM=offscreen
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
tmp=$(mktemp -d)
export HOME=$tmp/home XDG_DATA_HOME=
dest=$tmp/home/pcsms
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do timeout 10 tail --pid="$pid" -f /dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

make -s -C "$root" install-only BUILD="$build" DESTDIR="$dest" >/dev/null
[[ -x $dest/pcsms && -x $dest/modem-sim ]] || fail "programs not installed"
desktop=$HOME/.local/share/applications/pcsms.desktop
grep -qx "Exec=\"$dest/pcsms\"" "$desktop" || fail "launcher: $(cat "$desktop")"
[[ -f $HOME/.local/share/icons/hicolor/scalable/apps/pcsms.svg ]] || fail "no icon"

# The installed copy finds the installed simulator through a com1 link in its folder.
"$dest/modem-sim" --link "$dest/com1" --trace >"$tmp/trace" 2>&1 &
pids+=($!)
"$dest/pcsms" >/dev/null 2>&1 &
pids+=($!)
timeout 15 bash -c 'until grep -qF "<< AT+CMGF=1" "$1"; do sleep 0.05; done' _ "$tmp/trace" ||
    fail "the installed program did not find the board"
kill -TERM "${pids[@]}"
wait "${pids[@]}" 2>/dev/null || true
pids=()

printf '1,"9600","-",0,"OK"\r\n' >"$dest/pcsms.ini"
make -s -C "$root" uninstall DESTDIR="$dest" >/dev/null
[[ ! -e $dest/pcsms && ! -e $dest/modem-sim && ! -e $desktop ]] || fail "uninstall left files"
[[ -f $dest/pcsms.ini ]] || fail "uninstall removed the settings file"
echo PASS
