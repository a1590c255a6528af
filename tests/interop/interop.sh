#!/bin/bash
# Interoperability with ImageMagick (Debian's, installed with
# --no-install-recommends):
#   tests/interop/interop.sh BUILD_DIRECTORY [PNG_BUILD_DIRECTORY]
# 1. every PNM variant it writes reads here to the pixels it reads itself;
# 2. it reads our outputs to the colours we meant;
# 3. a PNG pipeline through the filter works;
# 4. with a build that has PNG (the second directory), its PNGs of every
#    kind go through -png and it reads ours back to our colours, scaled;
# 5. with a build that has JPEG (either), its JPEGs of every kind decode to
#    the bytes it decodes them to itself;
# 6. its BMPs of every kind decode to the pixels it decodes them to, and
#    our -bmp outputs to our colours.
# 7. with a build that has TIFF (either), its TIFFs of every kind read to
#    its own pixels.
# 8. with a build that has WebP (either), so do its WebPs: lossy, lossless,
#    alpha, and an animation's first frame; and with one that reads HEIC,
#    its HEICs.
# Without ImageMagick it says so and ends with status 77, which ctest counts
# as skipped (ctest -L interop, with -DCUBEDITHER_INTEROP_TESTS=ON).
set -euo pipefail
convert=/usr/bin/convert
if [ ! -x $convert ]; then
  echo "skipped: no ImageMagick ($convert)"
  exit 77
fi
build=$(cd "$1" && pwd)
filter=$build/cubedither
check=$build/tests/interop_check
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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

# 5. -png on its PNGs: 8- and 16-bit RGB, RGBA, grey and palette.
if [ $# -ge 2 ]; then
  png_build=$(cd "$2" && pwd)
  png_filter=$png_build/cubedither
  png_check=$png_build/tests/interop_check
  $convert "$work/source.ppm" -depth 8 "$work/in-rgb8.png"
  $convert "$work/source.ppm" -depth 16 "$work/in-rgb16.png"
  $convert "$work/source.ppm" -alpha set -channel A -fx "i/w" +channel -depth 8 "$work/in-rgba.png"
  $convert "$work/source.ppm" -colorspace gray -depth 8 "$work/in-grey.png"
  $convert "$work/source.ppm" -colors 200 -depth 8 "PNG8:$work/in-palette.png"
  for input in rgb8 rgb16 rgba grey palette; do
    for settings in "" "-red 2 -green 2 -blue 2" "-red 17 -green 17 -blue 17" \
                    "-red 300 -green 300 -blue 2 -maxval 65535"; do
      # shellcheck disable=SC2086
      "$png_filter" $settings "$work/in-$input.png" > "$work/ours.ppm"
      # shellcheck disable=SC2086
      "$png_filter" -png $settings "$work/in-$input.png" > "$work/ours.png"
      depth=8
      [ "$(sed -n 3p "$work/ours.ppm")" -gt 255 ] && depth=16
      $convert "$work/ours.png" -depth $depth -endian MSB "rgb:$work/theirs.rgb"
      "$png_check" scaled "$work/ours.ppm" "$work/theirs.rgb" > /dev/null
    done
  done
  # The default cube is an indexed PNG.
  "$png_filter" -png "$work/in-rgb8.png" > "$work/ours.png"
  [ "$(head -c 26 "$work/ours.png" | tail -c 1 | od -An -tu1 | tr -d ' ')" = 3 ]  # colour type
  # Kept alpha reads as our PAM's does, for RGBA and for the indexed PNG's
  # clear entry. The mask does not depend on the cube; the PAM is read at
  # maxval 255, since this ImageMagick inverts the alpha of a PAM of maxval 8.
  "$png_filter" -alpha -red 16 -green 18 -blue 16 "$work/in-rgba.png" > "$work/ours.pam"
  for settings in "-red 16 -green 18 -blue 16" ""; do
    # shellcheck disable=SC2086
    "$png_filter" -png -alpha $settings "$work/in-rgba.png" > "$work/ours.png"
    cmp <($convert "$work/ours.pam" -alpha extract -depth 8 gray:-) \
        <($convert "$work/ours.png" -alpha extract -depth 8 gray:-)
  done
  echo "it reads our PNGs of its PNGs to our colours, and our alpha as our PAM's"
  # Its interlaced PNGs, at sizes that leave passes empty, read as the same
  # PNGs not interlaced.
  exact=(-alpha -dim 0 -red 256 -green 256 -blue 256 -maxval 65535)
  for size in 1x1 2x1 1x2 3x1 5x3 9x9; do
    "$build/gen_image" "${size%x*}" "${size#*x}" -pattern photo -maxval 65535 > "$work/small.ppm"
    for settings in "-depth 8" "-depth 16" "-colorspace gray -depth 4" "-colors 20" \
                    "-alpha set -channel A -fx i/w +channel -depth 16"; do
      # shellcheck disable=SC2086
      $convert "$work/small.ppm" $settings -interlace PNG "$work/interlaced.png"
      # shellcheck disable=SC2086
      $convert "$work/small.ppm" $settings -interlace none "$work/plain.png"
      "$png_filter" "${exact[@]}" "$work/interlaced.png" | cmp - <("$png_filter" "${exact[@]}" "$work/plain.png")
    done
  done
  echo "its interlaced PNGs read as the same PNGs not interlaced"
fi

# 6. JPEG: baseline, progressive, grey, 4:4:4, 4:2:2, CMYK, at a size that
#    is no multiple of the blocks, decode exactly as it decodes them.
for candidate in "$build" "${2:-}"; do
  [ -n "$candidate" ] || continue
  jpeg_filter=$(cd "$candidate" && pwd)/cubedither
  "$jpeg_filter" --version | grep -q '^reads:.* JPEG' || continue
  "$build/gen_image" 203 117 -pattern photo > "$work/photo.ppm"
  count=0
  for settings in "-quality 92" "-quality 40 -interlace JPEG" "-colorspace gray" \
                  "-colorspace gray -interlace JPEG" "-sampling-factor 1x1" "-sampling-factor 2x1" \
                  "-colorspace CMYK" "-quality 100 -interlace JPEG -sampling-factor 1x1"; do
    # shellcheck disable=SC2086
    $convert "$work/photo.ppm" $settings "$work/in.jpg"
    "$jpeg_filter" -dim 0 -red 256 -green 256 -blue 256 "$work/in.jpg" |
      cmp - <($convert "$work/in.jpg" ppm:-)
    count=$((count + 1))
  done
  echo "its $count kinds of JPEG decode to its own bytes"
  break
done
# 6. BMP, read by every build: indexes of 1, 4 and 8 bits, RLE8, a core
#    header, 24-bit, 16-bit masks, and with alpha (its colours, as kept by
#    -alpha) 16 and 32-bit masks, at sizes of every row padding. (Its
#    6.9.11 misreads its own RLE8 images 1 or 2 pixels wide and more than
#    one high, whose top rows we read as the source has them.)
exact=(-dim 0 -red 256 -green 256 -blue 256)
count=0
for size in 1x1 3x2 37x23 203x117; do
  "$build/gen_image" "${size%x*}" "${size#*x}" -pattern photo > "$work/photo.ppm"
  for settings in "BMP3: -colors 2 -type Palette" "BMP3: -colors 16 -type Palette -compress none" \
                  "BMP3: -colors 200 -type Palette -compress none" "BMP3: -colors 200 -type Palette -compress RLE" \
                  "BMP2: -colors 16" "BMP3:" "BMP:" "BMP: -define bmp:subtype=RGB565" \
                  "BMP: -define bmp:subtype=RGB555" "BMP: -alpha set -channel A -fx i/w +channel" \
                  "BMP: -alpha set -channel A -fx i/w +channel -define bmp:subtype=ARGB4444"; do
    prefix=${settings%% *}
    # shellcheck disable=SC2086
    $convert "$work/photo.ppm" ${settings#"$prefix"} "$prefix$work/in.bmp"
    "$filter" -alpha "${exact[@]}" "$work/in.bmp" > "$work/ours.pnm"
    cmp <($convert "$work/ours.pnm" -depth 8 rgb:-) <($convert "$work/in.bmp" -depth 8 rgb:-)
    case $settings in
      *alpha*) ;;
      *) "$filter" "${exact[@]}" "$work/in.bmp" | cmp - <("$filter" "${exact[@]}" <($convert "$work/in.bmp" -depth 8 ppm:-)) ;;
    esac
    count=$((count + 1))
  done
done
"$filter" -palette pico8 -bmp "$work/photo.ppm" > "$work/ours.bmp"
cmp <($convert "$work/ours.bmp" -depth 8 rgb:-) <("$filter" -palette pico8 "$work/photo.ppm" | $convert - -depth 8 rgb:-)
echo "its $count BMPs decode to its own pixels, and it reads our BMP to our colours"
# 7. TIFF: its TIFFs of every kind, from the generator's photo, read to its
#    own pixels: 8-bit kinds to the bytes of its PPM in the exact run, and
#    kinds of other depths and alpha as its PAM of them reads.
for candidate in "$build" "${2:-}"; do
  [ -n "$candidate" ] || continue
  tiff_filter=$(cd "$candidate" && pwd)/cubedither
  "$tiff_filter" --version | grep -q '^reads:.* TIFF' || continue
  exact=(-dim 0 -red 256 -green 256 -blue 256)
  "$build/gen_image" 203 117 -pattern photo > "$work/photo.ppm"
  "$build/gen_image" 203 117 -pattern photo -maxval 65535 > "$work/photo16.ppm"
  count=0
  while read -r source settings; do
    # shellcheck disable=SC2086
    $convert "$work/$source" $settings "$work/in.tif"
    "$tiff_filter" "${exact[@]}" "$work/in.tif" | cmp - <($convert "$work/in.tif" ppm:-)
    count=$((count + 1))
  done <<'KINDS'
photo.ppm -compress none
photo.ppm -compress lzw
photo.ppm -compress zip -define tiff:tile-geometry=64x64
photo.ppm -compress rle -interlace plane
photo.ppm -compress jpeg
photo.ppm -colorspace gray
photo.ppm -type Palette
photo.ppm -endian MSB -compress lzw
KINDS
  while read -r source settings; do
    # shellcheck disable=SC2086
    $convert "$work/$source" $settings "$work/in.tif"
    "$tiff_filter" "${exact[@]}" "$work/in.tif" | cmp - <("$tiff_filter" "${exact[@]}" <($convert "$work/in.tif" pam:-))
    count=$((count + 1))
  done <<'KINDS'
photo.ppm -colorspace gray -depth 4 -compress lzw
photo.ppm -type Bilevel -depth 1 -compress group4
photo16.ppm -depth 16
photo16.ppm -depth 16 -interlace plane -define tiff:tile-geometry=32x32 -compress zip
photo16.ppm -colorspace gray -depth 16 -endian MSB
photo.ppm -alpha set -channel A -fx i/w +channel
photo16.ppm -alpha set -channel A -fx j/h +channel -depth 16 -define tiff:alpha=associated -interlace plane
KINDS
  echo "its $count kinds of TIFF read to its own pixels"
  break
done
# 8. WebP: lossy and lossless, with alpha (composited over white by both:
#    its PPM of an image with alpha keeps the colours as they are),
#    an animation, at a size that is no multiple of the blocks.
for candidate in "$build" "${2:-}"; do
  [ -n "$candidate" ] || continue
  webp_filter=$(cd "$candidate" && pwd)/cubedither
  "$webp_filter" --version | grep -q '^reads:.* WebP' || continue
  "$build/gen_image" 203 117 -pattern photo > "$work/photo.ppm"
  $convert "$work/photo.ppm" -flop "$work/flop.ppm"
  alpha=(-alpha set -channel A -fx "i/w" +channel)
  count=0
  for kind in lossy-92 lossy-40 lossless alpha alpha-lossless animated; do
    case $kind in
      lossy-92) $convert "$work/photo.ppm" -quality 92 "$work/in.webp" ;;
      lossy-40) $convert "$work/photo.ppm" -quality 40 "$work/in.webp" ;;
      lossless) $convert "$work/photo.ppm" -define webp:lossless=true "$work/in.webp" ;;
      alpha) $convert "$work/photo.ppm" "${alpha[@]}" "$work/in.webp" ;;
      alpha-lossless) $convert "$work/photo.ppm" "${alpha[@]}" -define webp:lossless=true "$work/in.webp" ;;
      animated) $convert -delay 10 "$work/photo.ppm" "$work/flop.ppm" "$work/in.webp" ;;
    esac
    "$webp_filter" -dim 0 -red 256 -green 256 -blue 256 "$work/in.webp" |
      cmp - <($convert "$work/in.webp[0]" -background white -alpha remove ppm:-)
    count=$((count + 1))
  done
  echo "its $count kinds of WebP decode to its own bytes"
  break
done
# 9. HEIC, at sizes that are no multiple of the chroma blocks.
for candidate in "$build" "${2:-}"; do
  [ -n "$candidate" ] || continue
  heic_filter=$(cd "$candidate" && pwd)/cubedither
  "$heic_filter" --version | grep -q '^reads:.* HEIC' || continue
  count=0
  for size in 203x117 1x1 2x3 65x1; do
    "$build/gen_image" "${size%x*}" "${size#*x}" -pattern photo > "$work/photo.ppm"
    for quality in 90 30; do
      $convert "$work/photo.ppm" -quality $quality "$work/in.heic"
      "$heic_filter" -dim 0 -red 256 -green 256 -blue 256 "$work/in.heic" | cmp - <($convert "$work/in.heic" ppm:-)
      count=$((count + 1))
    done
  done
  echo "its $count HEICs decode to its own bytes"
  break
done
echo "interoperability: all checks passed"
