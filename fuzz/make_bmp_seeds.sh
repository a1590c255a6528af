#!/bin/bash
# Makes the BMP seeds of the read and filter fuzz corpora: gen_image's
# 13 x 7 picture written by ImageMagick (Debian's, installed with
# --no-install-recommends) as each kind of BMP it writes: 1, 4 and 8-bit
# indexes, RLE8, a core header, 24-bit at 40 and 124 bytes of header,
# 16-bit masks with and without alpha, 32-bit with alpha, and the 32-bit
# BI_RGB of BMP3 with alpha. The filter fuzzer's seeds start with its four
# bytes of settings.
#   fuzz/make_bmp_seeds.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"
. ./seed_settings.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/gen_image" 13 7 -pattern photo > "$work/seed.ppm"
alpha=(-alpha set -channel A -fx "i/w" +channel)
make() {  # name, ImageMagick format, settings...
  local name=$1 format=$2
  shift 2
  convert "$work/seed.ppm" "$@" "$format:$work/$name.bmp"
  cp "$work/$name.bmp" "corpus/read/bmp-$name.bmp"
  with_settings "$work/$name.bmp" > "corpus/filter/bmp-$name.bmp"
}
make pal1 BMP3 -colors 2 -type Palette -compress none
make pal4 BMP3 -colors 16 -type Palette -compress none
make pal8 BMP3 -colors 100 -type Palette -compress none
make rle8 BMP3 -colors 100 -type Palette -compress RLE
make core4 BMP2 -colors 16
make rgb24 BMP3
make rgb24-v5 BMP
make rgb565 BMP -define bmp:subtype=RGB565
make argb4444 BMP "${alpha[@]}" -define bmp:subtype=ARGB4444
make argb32 BMP "${alpha[@]}"
make rgb32-bmp3 BMP3 "${alpha[@]}" -define bmp3:alpha=true
