#!/bin/bash
# Makes the arithmetic-coded JPEG fixtures of the tests: the generator's
# 64 x 48 picture coded by libjpeg's encoder (cjpeg, from Debian's
# libjpeg-turbo-progs; ImageMagick writes no arithmetic coding), sequential
# and progressive, and ImageMagick's own decoding of each, which the
# filter's exact run must equal.
#   tests/make_arithmetic_jpegs.sh
set -euo pipefail
cd "$(dirname "$0")/data"
for kind in arithmetic arithmetic_progressive; do
  case $kind in
    arithmetic) settings=(-arithmetic) ;;
    arithmetic_progressive) settings=(-arithmetic -progressive) ;;
  esac
  cjpeg "${settings[@]}" photo_64x48.ppm > "photo_$kind.jpg"
  convert "photo_$kind.jpg" ppm:- > "photo_$kind.im.ppm"
done
