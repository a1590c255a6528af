#!/bin/bash
# Makes the BMP fixtures of the tests: a 37 x 23 corner of the generator's
# picture (an odd width, so that every kind of row has padding) written by
# ImageMagick in each kind of BMP it writes, and its own decoding of each,
# 8 bits a sample: a PPM, or a PAM with alpha. The reader must give those
# pixels (tests/bmp_read_test.cc).
#   tests/make_bmp_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/data"
source=$(mktemp --suffix=.ppm)
trap 'rm -f "$source"' EXIT
convert photo_64x48.ppm -crop 37x23+0+0 +repage "$source"
alpha=(-alpha set -channel A -fx "i/w" +channel)
# make_bmp NAME FORMAT SETTINGS...: writes bmp_NAME.bmp.
make_bmp() {
  local name=$1 format=$2
  shift 2
  convert "$source" "$@" "$format:bmp_$name.bmp"
}
make_bmp rgb24_v3 BMP3
make_bmp core4 BMP2 -colors 16
make_bmp rgb24_v5 BMP
make_bmp pal8 BMP3 -colors 200 -type Palette -compress none
make_bmp pal4 BMP3 -colors 16 -type Palette -compress none
make_bmp pal1 BMP3 -colors 2 -type Palette -compress none
make_bmp rle8 BMP3 -colors 200 -type Palette -compress RLE
make_bmp rgb565 BMP -define bmp:subtype=RGB565
make_bmp rgb555 BMP -define bmp:subtype=RGB555
make_bmp argb4444 BMP "${alpha[@]}" -define bmp:subtype=ARGB4444
make_bmp argb1555 BMP "${alpha[@]}" -define bmp:subtype=ARGB1555
make_bmp argb32 BMP "${alpha[@]}"
for file in bmp_*.bmp; do
  name=${file%.bmp}
  case $name in
    bmp_argb*) convert "$file" -depth 8 "pam:$name.im.pam" ;;
    *) convert "$file" -depth 8 "ppm:$name.im.ppm" ;;
  esac
done
