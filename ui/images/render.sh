#!/bin/sh
# Renders every src/<name>.svg to <name>.png at the size written in the SVG itself, and
# src/app.svg to the Windows program's icon app.ico at the sizes the shell asks for.
# Only needed after editing a source; the PNGs and the icon are committed. Needs rsvg-convert
# and icotool (Debian: librsvg2-bin, icoutils).
set -eu
cd "$(dirname "$0")"
for source in src/*.svg; do
    name=$(basename "$source" .svg)
    [ "$name" = app ] && continue
    rsvg-convert --format=png --output="$name.png" "$source"
done

sizes="16 24 32 48 256"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in $sizes; do
    rsvg-convert --format=png --width="$size" --height="$size" --output="$work/$size.png" src/app.svg
done
# The largest size is stored as PNG, as the shell expects it.
icotool --create --output=app.ico "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" \
    --raw="$work/256.png"
