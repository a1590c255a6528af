#!/bin/bash
# Makes the PNG seeds of the fuzz corpora with the project's own tools and
# ImageMagick (Debian's, installed with --no-install-recommends):
#  - own-*: gen_image's pictures written by the filter's -png in each
#    layout it writes;
#  - png-LAYOUT-*: the pictures written by ImageMagick as grey, grey and
#    alpha, RGB and RGBA of 8 and 16 bits, rewritten by png_seed with row r
#    filtered by filter type r % 5 (each), with ImageMagick's own choice of
#    filters and the image data in chunks of 64 bytes (idats), and
#    interlaced.
# The filter fuzzer's seeds start with its four bytes of settings.
#   fuzz/make_png_seeds.sh BUILD_DIRECTORY   (a build with PNG support and the tests)
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"
. ./seed_settings.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/gen_image" 13 7 -pattern photo > "$work/photo.ppm"
"$build/gen_image" 9 5 -maxval 65535 > "$work/deep.ppm"
"$build/gen_image" 11 6 -maxval 65535 -pattern photo > "$work/photo16.ppm"
# A PAM whose alpha is the green channel, for the layouts with alpha.
{
  printf 'P7\nWIDTH 13\nHEIGHT 7\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n'
  tail -c $((13 * 7 * 3)) "$work/photo.ppm" | od -An -v -tu1 -w3 |
    while read -r r g b; do printf "\\$(printf %o "$r")\\$(printf %o "$g")\\$(printf %o "$b")\\$(printf %o "$g")"; done
} > "$work/photo.pam"
# The file $1 into each corpus as $2.
add() {
  for corpus in read png; do cp "$1" "corpus/$corpus/$2"; done
  with_settings "$1" > "corpus/filter/$2"
}
seed() {
  local name=$1 input=$2
  shift 2
  "$build/cubedither" -png "$@" "$input" > "$work/$name.png"
  add "$work/$name.png" "own-$name.png"
}
seed indexed4 "$work/photo.ppm" -red 2 -green 2 -blue 2
seed indexed8 "$work/photo.ppm"
seed indexed8-clear "$work/photo.pam" -alpha
seed rgb8 "$work/photo.ppm" -red 17 -green 17 -blue 17
seed rgb16 "$work/deep.ppm" -red 257 -green 2 -blue 2 -maxval 65535
seed rgba8 "$work/photo.pam" -alpha -red 8 -green 8 -blue 4
seed rgba16 "$work/photo.pam" -alpha -red 300 -green 300 -blue 2 -maxval 65535
for layout in grey8 grey16 ga8 ga16 rgb8 rgb16 rgba8 rgba16; do
  depth=${layout//[a-z]/}
  if [ "$depth" = 16 ]; then picture=$work/photo16.ppm; else picture=$work/photo.ppm; fi
  case $layout in
    grey*) type=0 source=("$picture" -colorspace Gray) ;;
    ga*) type=4 source=("$picture" -colorspace Gray) ;;
    rgba*) type=6 source=("$picture") ;;
    rgb*) type=2 source=("$picture") ;;
  esac
  # Alpha from the green channel.
  if [ $type = 4 ] || [ $type = 6 ]; then
    source=("$picture" \( +clone -channel G -separate +channel \) -alpha off -compose CopyOpacity -composite
            "${source[@]:1}")
  fi
  im=(convert "${source[@]}" -strip -depth "$depth" -define png:color-type=$type -define png:bit-depth="$depth")
  "${im[@]}" -quality 95 "$work/$layout.png"
  "${im[@]}" -quality 95 -interlace PNG "$work/$layout-interlaced.png"
  "$build/fuzz/png_seed" each 0 < "$work/$layout.png" > "$work/$layout-each.png"
  "$build/fuzz/png_seed" keep 64 < "$work/$layout.png" > "$work/$layout-idats.png"
  for kind in each idats interlaced; do add "$work/$layout-$kind.png" "png-$layout-$kind.png"; done
done
