#!/bin/bash
# Makes the TIFF seeds of the read and filter fuzz corpora: gen_image's
# small picture written by ImageMagick (Debian's, installed with
# --no-install-recommends) as TIFFs of the kinds the reader reads: each
# compression, strips and tiles, contiguous and planar, 16 bits, grey,
# bilevel, palette, alpha and two pages; and YCbCr in JPEG by libtiff's
# tiffcp. The filter fuzzer's seeds start with its four bytes of settings.
#   fuzz/make_tiff_seeds.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"
. ./seed_settings.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/gen_image" 13 7 -pattern photo > "$work/seed.ppm"
seed() {  # name, ImageMagick settings...
  local name=$1
  shift
  convert "$work/seed.ppm" "$@" "$work/$name.tif"
}
seed rgb8 -depth 8 -compress none
seed lzw -depth 8 -compress lzw
seed zip-tiles -depth 8 -compress zip -define tiff:tile-geometry=16x16
seed packbits-planar -depth 8 -compress rle -interlace plane
seed jpeg -depth 8 -compress jpeg
seed rgb16-big-endian -depth 16 -endian MSB -compress zip
seed grey4 -colorspace gray -depth 4
seed bilevel-g4 -type Bilevel -depth 1 -compress group4
seed palette -type Palette -depth 8 -compress lzw
seed rgba-associated -alpha set -channel A -fx "i/w" +channel -depth 8 -define tiff:alpha=associated
seed greya16-planar -colorspace gray -alpha set -channel A -fx "j/h" +channel -depth 16 -interlace plane
convert "$work/seed.ppm" \( "$work/seed.ppm" -negate \) -depth 8 "$work/two-pages.tif"
tiffcp -c jpeg "$work/rgb8.tif" "$work/ycbcr-jpeg.tif"
for file in "$work"/*.tif; do
  name=$(basename "$file")
  cp "$file" "corpus/read/tiff-$name"
  with_settings "$file" > "corpus/filter/tiff-$name"
done
