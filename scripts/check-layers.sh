#!/usr/bin/env bash
# Fails when a library includes a header of a library on a higher floor (or of a sibling on the
# same floor): data and calls flow downwards only. Prints every offending include line.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# Floors, bottom to top. Folders on one line share a floor and may not include each other.
floors=(
    "platform"
    "runtime"
    "config"
    "host"
    "hardware"
    "suite"
    "telemetry"
    "engine"
    "diagnosis/network diagnosis/system"
    "diagnosis"
    "services"
    "controller"
    "ui"
    "app"
)

# The library folder a path belongs to: the longest listed folder it lies in. Each sub-folder
# of services/ is a library of its own on the services floor.
library_of() {
    local path=$1 best="" folder
    for folder in ${floors[*]}; do
        case "$path" in
            "$folder"/*) [ ${#folder} -gt ${#best} ] && best=$folder ;;
        esac
    done
    if [ "$best" = services ]; then
        local rest=${path#services/}
        [ "$rest" != "${rest%%/*}" ] && best="services/${rest%%/*}"
    fi
    printf '%s' "$best"
}

floor_of() {
    local library=${1%%/*} index
    case "$1" in diagnosis/*) library=$1 ;; esac
    for index in "${!floors[@]}"; do
        for folder in ${floors[$index]}; do
            [ "$folder" = "$library" ] && { printf '%s' "$index"; return; }
        done
    done
    printf '%s' -1
}

status=0
while IFS= read -r line; do
    file=${line%%:*}
    rest=${line#*:}
    number=${rest%%:*}
    header=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"${rest#*:}")
    from=$(library_of "$file")
    to=$(library_of "$header")
    [ -z "$from" ] || [ -z "$to" ] || [ "$from" = "$to" ] && continue
    from_floor=$(floor_of "$from")
    to_floor=$(floor_of "$to")
    if [ "$to_floor" -ge "$from_floor" ]; then
        echo "$file:$number: $from includes $header of $to, which is not below it" >&2
        status=1
    fi
done < <(git ls-files -- '*.h' '*.cpp' '*.c' | grep -v -E '^(tests|tools|bench)/' |
             xargs grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)

[ "$status" -eq 0 ] && echo "Layers: no library includes a header of a library above it."
exit "$status"
