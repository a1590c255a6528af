#!/bin/bash
# Makes the PNG seeds of the fuzz corpora with the project's own tools:
# gen_image's pictures written by the filter's -png in each layout it has.
#   fuzz/make_png_seeds.sh BUILD_DIRECTORY   (a build with PNG support)
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/gen_image" 13 7 -pattern photo > "$work/photo.ppm"
"$build/gen_image" 9 5 -maxval 65535 > "$work/deep.ppm"
# A PAM whose alpha is the green channel, for the layouts with alpha.
{
  printf 'P7\nWIDTH 13\nHEIGHT 7\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n'
  tail -c $((13 * 7 * 3)) "$work/photo.ppm" | od -An -v -tu1 -w3 |
    while read -r r g b; do printf "\\$(printf %o "$r")\\$(printf %o "$g")\\$(printf %o "$b")\\$(printf %o "$g")"; done
} > "$work/photo.pam"
seed() {
  local name=$1 input=$2
  shift 2
  "$build/cubedither" -png "$@" "$input" > "$work/$name.png"
  for corpus in read filter; do cp "$work/$name.png" "corpus/$corpus/own-$name.png"; done
}
seed indexed4 "$work/photo.ppm" -red 2 -green 2 -blue 2
seed indexed8 "$work/photo.ppm"
seed indexed8-clear "$work/photo.pam" -alpha
seed rgb8 "$work/photo.ppm" -red 17 -green 17 -blue 17
seed rgb16 "$work/deep.ppm" -red 257 -green 2 -blue 2 -maxval 65535
seed rgba8 "$work/photo.pam" -alpha -red 8 -green 8 -blue 4
seed rgba16 "$work/photo.pam" -alpha -red 300 -green 300 -blue 2 -maxval 65535
