#!/usr/bin/env bash
# make install and make uninstall in a scratch home, in both forms:
#  - PREFIX: the programs, launcher and icon land in the prefix, the launcher is made
#    known to the desktop, the installed program finds the simulated board from its own
#    folder, and uninstall removes what install added but leaves settings files alone;
#  - DESTDIR: a staged install of the default prefix puts everything under the stage,
#    with the launcher naming the final place, and touches nothing outside the stage.
set -euo pipefail
export LC_ALL=C QT_QPA_PLATFORM=offscreen
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
tmp=$(mktemp -d)
export HOME=$tmp/home XDG_DATA_HOME= XDG_DATA_DIRS=
unset DESTDIR PREFIX
mkdir -p "$HOME"
source "$(dirname "$0")/../../tools/processes.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
icon=share/icons/hicolor/scalable/apps/pcsms.svg

# PREFIX: a folder of the user's choice.
prefix=$tmp/boards/a
make -s -C "$root" install-only BUILD="$build" PREFIX="$prefix" >/dev/null
[[ -x $prefix/pcsms && -x $prefix/modem-sim && -f $prefix/$icon ]] || fail "programs not installed"
grep -qx "Exec=\"$prefix/pcsms\"" "$prefix/share/applications/pcsms.desktop" ||
    fail "launcher in the prefix: $(cat "$prefix/share/applications/pcsms.desktop")"
desktop=$HOME/.local/share/applications/pcsms.desktop
grep -qx "Exec=\"$prefix/pcsms\"" "$desktop" || fail "launcher for the desktop: $(cat "$desktop")"
[[ -f $HOME/.local/$icon ]] || fail "no icon for the desktop"

# The installed copy finds the installed simulator through a com1 link in its folder.
"$prefix/modem-sim" --link "$prefix/com1" --trace >"$tmp/trace" 2>&1 &
started $!
"$prefix/pcsms" >/dev/null 2>&1 &
started $!
timeout 15 bash -c 'until grep -qF "<< AT+CMGF=1" "$1"; do sleep 0.05; done' _ "$tmp/trace" ||
    fail "the installed program did not find the board"
kill -TERM "${pids[@]}"
wait "${pids[@]}" 2>/dev/null || true
pids=()
rm -f "$prefix/com1"

printf '1,"9600","-",0,"OK"\r\n' >"$prefix/pcsms.ini"
make -s -C "$root" uninstall PREFIX="$prefix" >/dev/null
[[ ! -e $prefix/pcsms && ! -e $prefix/modem-sim && ! -e $prefix/share && ! -e $desktop &&
    ! -e $HOME/.local/$icon ]] || fail "uninstall left files: $(find "$prefix" "$HOME")"
[[ -f $prefix/pcsms.ini ]] || fail "uninstall removed the settings file"

# DESTDIR: a staged install of the default prefix (~/pcsms) touches nothing outside the stage.
stage=$tmp/stage
outside() { find "$tmp" -path "$stage" -prune -o -printf '%p %s %T@\n' | sort; }
mkdir "$stage"
before=$(outside)
make -s -C "$root" install-only BUILD="$build" DESTDIR="$stage" >/dev/null
[[ $(outside) == "$before" ]] || fail "the staged install touched: $(diff <(echo "$before") <(outside))"
staged=$stage$HOME/pcsms
[[ -x $staged/pcsms && -x $staged/modem-sim && -f $staged/$icon ]] ||
    fail "not staged: $(find "$stage")"
grep -qx "Exec=\"$HOME/pcsms/pcsms\"" "$staged/share/applications/pcsms.desktop" ||
    fail "staged launcher: $(cat "$staged/share/applications/pcsms.desktop")"
make -s -C "$root" uninstall DESTDIR="$stage" >/dev/null
[[ $(outside) == "$before" ]] || fail "the staged uninstall touched files outside the stage"
[[ -z $(find "$stage" -type f) ]] || fail "the staged uninstall left: $(find "$stage" -type f)"
echo PASS
