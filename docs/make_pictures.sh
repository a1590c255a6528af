#!/bin/bash
# Makes the README's pictures from an image of our own generator and a grey
# ramp: the original and its dithers at the defaults, at "-dim 1", with two
# shades per channel, in linear light and with blue noise, and the
# cookbook's palettes (black and white, a 7-colour panel without and with
# linear light, a retro console's 16 colours) and a panel's two files
# (what it will show, and its device file as its driver shows it), each
# enlarged 2 times without smoothing so that the patterns show. Needs ImageMagick's
# convert:
#   apt-get install --no-install-recommends imagemagick
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j2 --target cubedither gen_image > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/gen_image" 240 160 -pattern photo > "$work/sample.ppm"
# A grey ramp from black to white, 240 wide.
convert -size 48x240 gradient:white-black -rotate 90 -depth 8 "$work/ramp.ppm"
picture() {  # name, input, options...
  local name=$1 input=$work/$2
  shift 2
  "$build/cubedither" "$@" "$input" > "$work/$name.ppm"
  convert "$work/$name.ppm" -scale 200% -strip "$root/docs/$name.png"
}
convert "$work/sample.ppm" -scale 200% -strip "$root/docs/sample.png"
picture dither-defaults sample.ppm
picture dither-dim1 sample.ppm -dim 1
picture dither-two-shades sample.ppm -red 2 -green 2 -blue 2
picture dither-bluenoise sample.ppm -red 2 -green 2 -blue 2 -bluenoise
picture ramp-two-shades ramp.ppm -red 2 -green 2 -blue 2
picture ramp-linear ramp.ppm -red 2 -green 2 -blue 2 -linear
picture cook-bw sample.ppm -palette bw -bluenoise
picture cook-epaper7 sample.ppm -palette epaper7 -nolinear
picture cook-epaper7-linear sample.ppm -palette epaper7
picture cook-pico8 sample.ppm -palette pico8
# The sample fitted to a Spectra 6 panel's 800 × 480 as the README fits a
# photo, then the same 240 × 160 piece of each file: -preview's measured
# colours, and the nominal colours of -png, which is the device file's
# codes shown as its driver shows them.
convert "$work/sample.ppm" -resize 800x480^ -gravity center -extent 800x480 "$work/panel.ppm"
panel_picture() {  # name, options...
  local name=$1
  shift
  "$build/cubedither" -png "$@" "$work/panel.ppm" > "$work/$name.png"
  convert "$work/$name.png" -crop 240x160+280+160 +repage -scale 200% -strip "$root/docs/$name.png"
}
panel_picture cook-panel-preview -panel waveshare-7in3e -preview
panel_picture cook-panel-device -panel waveshare-7in3e
ls -l "$root"/docs/*.png
