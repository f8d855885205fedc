#!/usr/bin/env bash
# install.sh BUILD DEST: copies pcsms and modem-sim into DEST (a folder the user owns,
# since the settings file lives beside the program) and adds a desktop launcher.
# uninstall.sh removes what this adds and nothing else.
set -euo pipefail
build=$1
dest=$2
here=$(cd "$(dirname "$0")" && pwd)
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
icons=${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/scalable/apps

mkdir -p "$dest" "$apps" "$icons"
[ -w "$dest" ] || { echo "$dest is not writable: the settings file must live there" >&2; exit 1; }
install -m 755 "$build/pcsms" "$build/modem-sim" "$dest/"
install -m 644 "$here/desktop/pcsms.svg" "$icons/pcsms.svg"
sed -e "s|@DEST@|$dest|g" "$here/desktop/pcsms.desktop.in" > "$apps/pcsms.desktop"
chmod 644 "$apps/pcsms.desktop"
echo "Installed pcsms and modem-sim in $dest, launcher in $apps/pcsms.desktop"
