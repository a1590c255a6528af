#!/bin/bash
# Makes the README's pictures from an image of our own generator: the
# original and its dithers at the defaults, at "-dim 1" and with two shades
# per channel, each enlarged 2 times without smoothing so that the patterns
# show. Needs ImageMagick's convert:
#   apt-get install --no-install-recommends imagemagick
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j2 --target cubedither gen_image > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/gen_image" 240 160 -pattern photo > "$work/sample.ppm"
picture() {  # name, options...
  local name=$1
  shift
  "$build/cubedither" "$@" "$work/sample.ppm" > "$work/$name.ppm"
  convert "$work/$name.ppm" -scale 200% -strip "$root/docs/$name.png"
}
convert "$work/sample.ppm" -scale 200% -strip "$root/docs/sample.png"
picture dither-defaults
picture dither-dim1 -dim 1
picture dither-two-shades -red 2 -green 2 -blue 2
ls -l "$root"/docs/*.png
