#!/usr/bin/env bash
# uninstall.sh PREFIX: removes what install.sh added (under DESTDIR/PREFIX when DESTDIR is
# set). Settings files (*.ini) and anything else in PREFIX stay; folders go only when
# nothing else is left in them. The launcher copied for the desktop goes only when it
# names this PREFIX's program.
set -euo pipefail
prefix=$(realpath -ms "$1")
stage=${DESTDIR:-}
root=$stage$prefix
data=${XDG_DATA_HOME:-$HOME/.local/share}
icon=share/icons/hicolor/scalable/apps/pcsms.svg

rm -f "$root/pcsms" "$root/modem-sim" "$root/share/applications/pcsms.desktop" "$root/$icon"
for dir in share/icons/hicolor/scalable/apps share/icons/hicolor/scalable share/icons/hicolor \
    share/icons share/applications share .; do
    rmdir "$root/$dir" 2>/dev/null || true
done
if [[ -z $stage ]] && grep -qxF "Exec=\"$prefix/pcsms\"" "$data/applications/pcsms.desktop" 2>/dev/null; then
    rm -f "$data/applications/pcsms.desktop" "$data/icons/hicolor/scalable/apps/pcsms.svg"
fi
echo "Removed pcsms from $root and its launcher"
