#!/bin/bash
# Makes the sample images from the repository's own generator, the PNG and
# JPEG by ImageMagick (Debian's, installed with --no-install-recommends):
#   samples/make_samples.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"
"$build/gen_image" 192 128 > gradient.ppm
"$build/gen_image" 320 240 -pattern photo > photo.ppm.tmp
convert photo.ppm.tmp -strip photo.png
convert photo.ppm.tmp -strip -quality 90 photo.jpg
rm photo.ppm.tmp
