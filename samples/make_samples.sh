#!/bin/bash
# Makes the sample images from the repository's own generator, the PNGs and
# the JPEG by ImageMagick (Debian's, installed with --no-install-recommends):
# a gradient, a photo-like picture, a 16-bit scan-like one, and a sprite
# whose alpha is a disc.
#   samples/make_samples.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"
"$build/gen_image" 192 128 > gradient.ppm
"$build/gen_image" 320 240 -pattern photo > photo.ppm.tmp
convert photo.ppm.tmp -strip photo.png
convert photo.ppm.tmp -strip -quality 90 photo.jpg
rm photo.ppm.tmp
"$build/gen_image" 256 64 -pattern photo -maxval 65535 > scan16.ppm
"$build/gen_image" 96 72 -pattern photo > sprite.ppm.tmp
convert sprite.ppm.tmp -alpha set -channel A -fx "hypot(i-w/2,j-h/2)<h/2.3 ? 1 : 0" +channel \
  -strip sprite.png
rm sprite.ppm.tmp
