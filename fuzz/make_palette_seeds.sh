#!/bin/bash
# Makes the filter fuzzer's seeds of palettes given as text: a name, a
# colour list, a GIMP palette and a file of hex colours, each after four
# bytes of settings that ask for a palette (flag 8 of the first).
#   fuzz/make_palette_seeds.sh
set -euo pipefail
cd "$(dirname "$0")"
seed() {  # name, settings, text
  { printf "$2"; printf '%s' "$3"; } > "corpus/filter/palette-$1.txt"
}
seed name '\010\005\005\005' pico8
seed list '\313\004\004\004' '#000, #fff,#f80 ,ff0000'
seed gimp '\110\003\006\003' $'GIMP Palette\nName: four\nColumns: 4\n#\n  0   0   0\tblack\n255 255 255\twhite\n255 128   0\n 16  32  64 blue\n'
seed hex '\011\002\002\002' $'#102030\n; three colours\n\n/ and one short\nabc\nffeedd\n'
