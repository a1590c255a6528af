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
seed entries '\313\004\004\004' '#000=#111@7, #fff@2,#f80=#800 ,ff0000'
seed gimp-entries '\110\003\006\003' $'GIMP Palette\nName: codes\n  0   0   0\tblack\n255 255 255\t@1\n  0   0 255\t=0000ff@5 blue\n 33  69  40\t=00ff00@6\n'
seed hex-entries '\011\002\002\002' $'#020202=#000000@0\n; measured, written nominal\nb3b6ab=ffffff@1\n750a00=#ff0000@3\n'
