#!/bin/bash
# Makes the JPEG seeds of the fuzz corpora and the JPEG fixtures of the
# tests: gen_image's picture written by ImageMagick (Debian's, installed
# with --no-install-recommends) as baseline, progressive, grey, 4:4:4 and
# CMYK JPEGs, and ImageMagick's own decoding of each, which the filter's
# exact run (-dim 0, 256 shades a channel) must equal; and seeds alone of
# 4:2:2 sampling, the standard Huffman tables, a progressive grey,
# quality 100 and a comment marker. The filter fuzzer's seeds start with its four bytes of
# settings.
#   fuzz/make_jpeg_seeds.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"
. ./seed_settings.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/gen_image" 13 7 -pattern photo > "$work/seed.ppm"
"$build/gen_image" 37 23 -pattern photo > "$work/photo.ppm"
make() {  # name, source, ImageMagick settings...
  local name=$1 source=$2
  shift 2
  convert "$source" "$@" "$work/$name.jpg"
}
for kind in baseline progressive gray 444 cmyk 422 standard-tables gray-progressive q100 comment; do
  case $kind in
    baseline) im=(-quality 85) ;;
    progressive) im=(-quality 85 -interlace JPEG) ;;
    gray) im=(-colorspace gray) ;;
    444) im=(-sampling-factor 1x1) ;;
    cmyk) im=(-colorspace CMYK) ;;
    422) im=(-sampling-factor 2x1) ;;
    standard-tables) im=(-define jpeg:optimize-coding=false) ;;
    gray-progressive) im=(-colorspace gray -interlace JPEG) ;;
    q100) im=(-quality 100) ;;
    comment) im=(-set comment 'made by gen_image') ;;
  esac
  make "seed-$kind" "$work/seed.ppm" "${im[@]}"
  cp "$work/seed-$kind.jpg" "corpus/read/jpeg-$kind.jpg"
  with_settings "$work/seed-$kind.jpg" > "corpus/filter/jpeg-$kind.jpg"
  case $kind in baseline | progressive | gray | 444 | cmyk) ;; *) continue ;; esac
  make "photo-$kind" "$work/photo.ppm" "${im[@]}"
  cp "$work/photo-$kind.jpg" "../tests/data/photo_$kind.jpg"
  convert "$work/photo-$kind.jpg" ppm:- > "../tests/data/photo_$kind.im.ppm"
done
