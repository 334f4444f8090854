#!/bin/sh
# Renders every src/<name>.svg to <name>.png at the size written in the SVG itself.
# Only needed after editing a source; the PNGs are committed. Needs rsvg-convert.
set -eu
cd "$(dirname "$0")"
for source in src/*.svg; do
    name=$(basename "$source" .svg)
    rsvg-convert --format=png --output="$name.png" "$source"
done
