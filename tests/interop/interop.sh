#!/bin/bash
# Interoperability with ImageMagick (Debian's, installed with
# --no-install-recommends):
#   tests/interop/interop.sh BUILD_DIRECTORY
# 1. every PNM variant it writes reads here to the pixels it reads itself;
# 2. it reads our outputs to the colours we meant;
# 3. a PNG pipeline through the filter works.
set -euo pipefail
build=$(cd "$1" && pwd)
filter=$build/cubedither
check=$build/tests/interop_check
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert=/usr/bin/convert

"$build/gen_image" 37 23 -pattern photo -maxval 65535 > "$work/source.ppm"

# 1. The variants: PPM, PGM, PBM; raw and plain; 8, 16 and odd depths.
count=0
for format in ppm pgm pbm; do
  depths="8 16 1 2 5 10 12"
  [ $format = pbm ] && depths=1
  for depth in $depths; do
    for compress in raw plain; do
      file=$work/variant-$format-$depth-$compress.$format
      if [ $compress = plain ]; then
        $convert "$work/source.ppm" -depth "$depth" -compress none "$format:$file"
      else
        $convert "$work/source.ppm" -depth "$depth" "$format:$file"
      fi
      $convert "$file" -depth 16 -endian MSB "rgb:$work/theirs.rgb"
      "$check" read "$file" "$work/theirs.rgb"
      count=$((count + 1))
    done
  done
done
echo "read $count ImageMagick variants to its own pixels"

# 2. Our outputs, for the defaults and other cube sizes.
for settings in "" "-red 2 -green 2 -blue 2" "-red 4 -green 4 -blue 4" "-red 6 -green 7 -blue 3" \
                "-red 17 -green 2 -blue 2" "-dim 0 -red 256 -green 256 -blue 256"; do
  # shellcheck disable=SC2086
  "$filter" $settings "$work/source.ppm" > "$work/ours.ppm"
  $convert "$work/ours.ppm" -depth 8 "rgb:$work/theirs.rgb"
  "$check" meant "$work/ours.ppm" "$work/theirs.rgb"
done

# 3. Its PAM reads as its PPM does, and alpha is composited over white.
$convert "$work/source.ppm" pam:"$work/source.pam"
"$filter" "$work/source.pam" | cmp - <("$filter" "$work/source.ppm")
$convert "$work/source.ppm" -alpha set -channel A -evaluate set 0 +channel pam:"$work/clear.pam"
"$filter" -dim 0 "$work/clear.pam" | cmp - <("$filter" -dim 0 <($convert -size 37x23 xc:white -depth 16 ppm:-))
echo "its PAM reads as its PPM, and a clear PAM comes out white"

# 4. PNG in, PNG out.
$convert "$work/source.ppm" "$work/photo.png"
$convert "$work/photo.png" ppm:- | "$filter" | $convert - "$work/out.png"
$convert "$work/photo.png" ppm:- | "$filter" > "$work/direct.ppm"
$convert "$work/out.png" -depth 8 "rgb:$work/theirs.rgb"
"$check" meant "$work/direct.ppm" "$work/theirs.rgb"
echo "the PNG pipeline gives our colours"
echo "interoperability: all checks passed"
