#!/bin/bash
# Makes the HEIC seeds of the fuzz corpora and the HEIC fixtures of the
# tests: gen_image's picture written by ImageMagick (Debian's, installed
# with --no-install-recommends; it encodes HEVC through libheif) at two
# qualities, and ImageMagick's own decoding of each, which the filter's
# exact run (-dim 0, 256 shades a channel) must equal. The filter fuzzer's
# seeds start with its four bytes of settings.
#   fuzz/make_heic_seeds.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"
. ./seed_settings.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/gen_image" 13 7 -pattern photo > "$work/seed.ppm"
"$build/gen_image" 37 23 -pattern photo > "$work/photo.ppm"
for quality in 90 40; do
  convert "$work/seed.ppm" -quality $quality "$work/seed-$quality.heic"
  cp "$work/seed-$quality.heic" "corpus/read/heic-q$quality.heic"
  with_settings "$work/seed-$quality.heic" > "corpus/filter/heic-q$quality.heic"
  convert "$work/photo.ppm" -quality $quality "../tests/data/photo_heic_q$quality.heic"
  convert "../tests/data/photo_heic_q$quality.heic" ppm:- > "../tests/data/photo_heic_q$quality.im.ppm"
done
