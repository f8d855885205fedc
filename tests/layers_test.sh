# The layers and the way their includes point. Each folder may include only the folders
# listed for it (and the standard library); nothing under core/ sees Qt.
# Usage: layers_test.sh SRC_FOLDER
set -u
src=${1:?usage: layers_test.sh SRC_FOLDER}
status=0

# folder: the project folders its files may include from
declare -A allowed=(
    [core/base]="base"
    [core/window]="base window"
    [core/units]="base units"
    [core/channel]="base channel"
    [core/session]="base units channel session"
    [core/sms]="base units channel session sms"
    [core/health]="base units channel session health"
    [core/form]="base window units channel session sms health form"
    [qt]="base window units qt"
    [app]="base window units form qt app"
)

# The layer a project header belongs to, from the way it is included.
layer_of() {
    case $1 in
        base/* | window/* | units/* | channel/* | session/* | sms/* | health/* | form/*) echo "${1%%/*}" ;;
        qt_*) echo qt ;;
        *) echo app ;;
    esac
}

for folder in "${!allowed[@]}"; do
    [ -d "$src/$folder" ] || { echo "missing folder $folder"; status=1; continue; }
    while IFS=: read -r file _ include; do
        header=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$include")
        layer=$(layer_of "$header")
        case " ${allowed[$folder]} " in
            *" $layer "*) ;;
            *) echo "${file#"$src"/}: includes \"$header\" ($layer), not allowed in $folder"; status=1 ;;
        esac
    done < <(grep -rn '^#include "' "$src/$folder" --include='*.h' --include='*.cpp' | sed -E 's/^([^:]+):([0-9]+):/\1:\2:/')
done

# No Qt anywhere under core/: neither its headers nor its macros.
if grep -rnE '^#include <Q|\bQ_OBJECT\b|\bQString\b' "$src/core"; then
    echo "core/ reaches Qt (above)"
    status=1
fi
exit $status
