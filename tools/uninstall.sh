#!/usr/bin/env bash
# uninstall.sh DEST: removes what install.sh added. Settings files (*.ini) and anything
# else in DEST stay; DEST itself goes only when nothing else is left in it.
set -euo pipefail
dest=$1
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
icons=${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/scalable/apps

rm -f "$dest/pcsms" "$dest/modem-sim" "$apps/pcsms.desktop" "$icons/pcsms.svg"
rmdir "$dest" 2>/dev/null || true
echo "Removed pcsms from $dest and its launcher"
