#!/bin/bash
# Makes the seeds of the EXIF fuzz corpus: TIFF-structured blocks as a PNG
# eXIf chunk holds them, written byte by byte (no program writes them
# smaller): each byte order with the Orientation alone, the Orientation
# among other IFD0 entries with a next-directory link, a value out of
# range, and a directory cut short.
#   fuzz/make_exif_seeds.sh
set -euo pipefail
cd "$(dirname "$0")"
out=corpus/exif
mkdir -p "$out"
# Little-endian: header, IFD0 at 8 with one entry (0x0112 SHORT 1 value 6).
printf 'II*\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00' \
  > "$out/le-orientation-6"
# Big-endian, value 8.
printf 'MM\x00*\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x08\x00\x00\x00\x00\x00\x00' \
  > "$out/be-orientation-8"
# Three entries (Make as ASCII at offset 50, Orientation 3, XResolution
# as RATIONAL at offset 54), then a link to no second directory, then the
# data.
entries='\x0f\x01\x02\x00\x04\x00\x00\x00\x32\x00\x00\x00'
entries+='\x12\x01\x03\x00\x01\x00\x00\x00\x03\x00\x00\x00'
entries+='\x1a\x01\x05\x00\x01\x00\x00\x00\x36\x00\x00\x00'
printf "II*\x00\x08\x00\x00\x00\x03\x00${entries}\x00\x00\x00\x00cam\x00\x48\x00\x00\x00\x01\x00\x00\x00" \
  > "$out/le-three-entries"
# Orientation 9: out of range.
printf 'MM\x00*\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x09\x00\x00\x00\x00\x00\x00' \
  > "$out/be-orientation-9"
# A directory of two entries cut after the first.
printf 'II*\x00\x08\x00\x00\x00\x02\x00\x12\x01\x03\x00\x01\x00\x00\x00\x05\x00\x00\x00' > "$out/le-cut"
