#!/usr/bin/env bash
# install.sh BUILD PREFIX: installs pcsms and modem-sim into PREFIX (a folder the user
# owns, since the settings file lives beside the program), the launcher and icon under
# PREFIX/share, through the build's own install rules (cmake --install).
#
# DESTDIR in the environment keeps its usual meaning: a staging root put in front of every
# path. Then everything lands under DESTDIR/PREFIX and nothing outside it is touched.
# Without DESTDIR the launcher is also made known to the desktop: copied to the user's
# applications folder, unless PREFIX/share is already one the desktop reads.
# uninstall.sh removes what this adds and nothing else.
set -euo pipefail
build=$1
prefix=$(realpath -ms "$2")
stage=${DESTDIR:-}
data=${XDG_DATA_HOME:-$HOME/.local/share}

if [[ -z $stage ]]; then
    mkdir -p "$prefix"
    [[ -w $prefix ]] || { echo "$prefix is not writable: the settings file must live there" >&2; exit 1; }
fi
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
if [[ -n $stage ]]; then
    echo "Installed pcsms and modem-sim in $stage$prefix (staged for $prefix)"
    exit 0
fi

launcher=$prefix/share/applications/pcsms.desktop
case ":$data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}:" in
    *":$prefix/share:"*) ;;
    *)
        mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps"
        install -m 644 "$launcher" "$data/applications/pcsms.desktop"
        install -m 644 "$prefix/share/icons/hicolor/scalable/apps/pcsms.svg" \
            "$data/icons/hicolor/scalable/apps/pcsms.svg"
        launcher=$data/applications/pcsms.desktop
        ;;
esac
echo "Installed pcsms and modem-sim in $prefix, launcher in $launcher"
