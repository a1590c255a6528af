#!/bin/bash
# Makes the TIFF fixtures of the tests with ImageMagick: the generator's
# picture cut to 37 x 23 (no multiple of a strip or a tile), of every kind
# the reader reads, and ImageMagick's own reading of each as a PAM (its
# alpha kept), which the reader's pixels must equal.
#   tests/data/make_tiffs.sh
set -euo pipefail
cd "$(dirname "$0")"
source=(photo_64x48.ppm -crop 37x23+0+0 +repage)
# A 16-bit picture whose samples are no multiples of 257.
deep=(photo_64x48.ppm -depth 16 -blur 0x0.8 -crop 37x23+0+0 +repage)
make() {
  local name=$1
  shift
  convert "$@" "tiff_$name.tif"
  convert "tiff_$name.tif" pam:"tiff_$name.im.pam"
}
make rgb8 "${source[@]}" -depth 8 -compress none
make rgb8_lzw "${source[@]}" -depth 8 -compress lzw
make rgb8_packbits_planar "${source[@]}" -depth 8 -compress rle -interlace plane
make rgb8_zip_tiles "${source[@]}" -depth 8 -compress zip -define tiff:tile-geometry=16x16
make rgb8_jpeg "${source[@]}" -depth 8 -compress jpeg
make rgb16_zip "${deep[@]}" -compress zip
make rgb16_big_endian_planar_tiles "${deep[@]}" -endian MSB -interlace plane -define tiff:tile-geometry=16x16
make grey8 "${source[@]}" -colorspace gray -depth 8
make grey16_lzw "${deep[@]}" -colorspace gray -compress lzw
make grey4 "${source[@]}" -colorspace gray -depth 4
make bilevel "${source[@]}" -type Bilevel -depth 1
make bilevel_min_is_white_g4 "${source[@]}" -type Bilevel -depth 1 -compress group4
make bilevel_min_is_white_tiles "${source[@]}" -type Bilevel -depth 1 -define quantum:polarity=min-is-white \
  -define tiff:tile-geometry=16x16
make palette8 "${source[@]}" -type Palette -depth 8
make palette4_lzw "${source[@]}" -colors 14 -type Palette -depth 4 -compress lzw
make rgba8 "${source[@]}" -alpha set -channel A -fx "i/w" +channel -depth 8
make rgba16_associated_planar "${deep[@]}" -alpha set -channel A -fx "j/h" +channel \
  -define tiff:alpha=associated -interlace plane
make greya8_zip "${source[@]}" -colorspace gray -alpha set -channel A -fx "i/w" +channel -depth 8 -compress zip
# Two pages: only the first is read.
convert \( "${source[@]}" -depth 8 \) \( "${source[@]}" -negate -depth 8 \) tiff_two_pages.tif
convert "tiff_two_pages.tif[0]" pam:tiff_two_pages.im.pam
# YCbCr in JPEG, which ImageMagick does not write (its JPEG is RGB):
# libtiff's own tiffcp makes it.
tiffcp -c jpeg tiff_rgb8.tif tiff_ycbcr_jpeg.tif
convert tiff_ycbcr_jpeg.tif pam:tiff_ycbcr_jpeg.im.pam
# Turned 90 degrees clockwise by its Orientation tag (6), and that turn
# applied by ImageMagick, which the run must equal.
convert "${source[@]}" -depth 8 -orient RightTop tiff_oriented.tif
convert tiff_oriented.tif -auto-orient pam:tiff_oriented.upright.pam
