#!/bin/bash
# Makes the README's pictures from an image of our own generator and a grey
# ramp: the original and its dithers at the defaults, at "-dim 1", with two
# shades per channel, in linear light and with blue noise, and the
# cookbook's palettes (black and white, a 7-colour panel without and with
# linear light, a retro console's 16 colours), its tone options and a
# panel's two files (what it will show, and its device file as its driver
# shows it), each enlarged 2 times without smoothing so that the patterns
# show; and a portrait-like picture drawn by ImageMagick, printed 384
# pixels wide in black and white without and with -gamma, at its own
# size. Needs ImageMagick's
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
picture tone-saturation sample.ppm -palette epaper7 -saturation 1.6
picture tone-contrast sample.ppm -palette epaper7 -contrast 1.5
picture tone-brightness sample.ppm -palette epaper7 -brightness 1.5
picture tone-gamma sample.ppm -palette bw -bluenoise -gamma 1.8
# A head and shoulders: hair, face, eyes and mouth, softened, 384 × 512.
convert -size 384x512 gradient:'#b8bcc4'-'#6a6e76' \
  -fill '#3a2a20' -draw 'ellipse 192,210 118,150 0,360' \
  -fill '#5a4a60' -draw 'ellipse 192,560 190,150 0,360' \
  -fill '#d9a98a' -draw 'ellipse 192,240 92,122 0,360' \
  -fill '#c89478' -draw 'ellipse 192,380 40,40 0,360' \
  -fill '#d9a98a' -draw 'ellipse 192,240 92,122 0,360' \
  -fill '#4a3020' -draw 'ellipse 160,215 14,7 0,360' -draw 'ellipse 224,215 14,7 0,360' \
  -fill '#a86a60' -draw 'ellipse 192,305 26,8 0,360' \
  -blur 0x6 -depth 8 "$work/portrait.ppm"
print() {  # name, options...
  local name=$1
  shift
  "$build/cubedither" "$@" "$work/portrait.ppm" > "$work/$name.pbm"
  convert "$work/$name.pbm" -strip "$root/docs/$name.png"
  echo "$name: black $(convert "$work/$name.pbm" -format '%[fx:1-mean]' info:)"
}
print thermal-plain -palette bw
print thermal-gamma -palette bw -gamma 1.8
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
