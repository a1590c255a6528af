#!/bin/bash
# Makes the JPEG seeds of the fuzz corpora and the JPEG fixtures of the
# tests: gen_image's picture written by ImageMagick (Debian's, installed
# with --no-install-recommends) as baseline, progressive, grey, 4:4:4 and
# CMYK JPEGs, and ImageMagick's own decoding of each, which the filter's
# exact run (-dim 0, 256 shades a channel) must equal.
#   fuzz/make_jpeg_seeds.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/gen_image" 13 7 -pattern photo > "$work/seed.ppm"
"$build/gen_image" 37 23 -pattern photo > "$work/photo.ppm"
make() {  # name, source, ImageMagick settings...
  local name=$1 source=$2
  shift 2
  convert "$source" "$@" "$work/$name.jpg"
}
for kind in baseline progressive gray 444 cmyk; do
  case $kind in
    baseline) settings=(-quality 85) ;;
    progressive) settings=(-quality 85 -interlace JPEG) ;;
    gray) settings=(-colorspace gray) ;;
    444) settings=(-sampling-factor 1x1) ;;
    cmyk) settings=(-colorspace CMYK) ;;
  esac
  make "seed-$kind" "$work/seed.ppm" "${settings[@]}"
  for corpus in read filter; do cp "$work/seed-$kind.jpg" "corpus/$corpus/jpeg-$kind.jpg"; done
  make "photo-$kind" "$work/photo.ppm" "${settings[@]}"
  cp "$work/photo-$kind.jpg" "../tests/data/photo_$kind.jpg"
  convert "$work/photo-$kind.jpg" ppm:- > "../tests/data/photo_$kind.im.ppm"
done
