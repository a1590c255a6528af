#!/bin/bash
# Makes the WebP seeds of the fuzz corpora and the WebP fixtures of the
# tests: gen_image's picture written by ImageMagick (Debian's, installed
# with --no-install-recommends) as lossy and lossless WebP, each with and
# without alpha, and as an animation of three frames (the picture, then it
# mirrored each way); and ImageMagick's own decoding of each (of the first
# frame of the animation; alpha composited over white), which the filter's
# exact run (-dim 0, 256 shades a channel) must equal. The filter fuzzer's
# seeds start with its four bytes of settings.
#   fuzz/make_webp_seeds.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"
. ./seed_settings.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/gen_image" 13 7 -pattern photo > "$work/seed.ppm"
"$build/gen_image" 37 23 -pattern photo > "$work/photo.ppm"
make() {  # name, source, kind
  local name=$1 source=$2 kind=$3
  local alpha=(-alpha set -channel A -fx "i/w" +channel)
  case $kind in
    lossy) convert "$source" -quality 80 "$work/$name.webp" ;;
    lossless) convert "$source" -define webp:lossless=true "$work/$name.webp" ;;
    alpha) convert "$source" "${alpha[@]}" -quality 80 "$work/$name.webp" ;;
    alpha-lossless) convert "$source" "${alpha[@]}" -define webp:lossless=true "$work/$name.webp" ;;
    animated)
      convert "$source" -flop "$work/flop.ppm"
      convert "$source" -flip "$work/flip.ppm"
      convert -delay 10 "$source" "$work/flop.ppm" "$work/flip.ppm" "$work/$name.webp"
      ;;
  esac
}
for kind in lossy lossless alpha alpha-lossless animated; do
  make "seed-$kind" "$work/seed.ppm" $kind
  cp "$work/seed-$kind.webp" "corpus/read/webp-$kind.webp"
  with_settings "$work/seed-$kind.webp" > "corpus/filter/webp-$kind.webp"
  make "photo-$kind" "$work/photo.ppm" $kind
  fixture=../tests/data/photo_webp_${kind//-/_}
  cp "$work/photo-$kind.webp" "$fixture.webp"
  convert "$work/photo-$kind.webp[0]" ppm:- > "$fixture.im.ppm"
done
