#!/bin/bash
# The Windows build, run under wine64 against the native build: for every
# case the same bytes on standard output, the same text on standard error
# and the same status.
#   tests/windows/wine_e2e.sh NATIVE_BINARY WINDOWS_EXE
# Without wine64 it says so and ends with status 77, which ctest counts as
# skipped (ctest -L wine, with -DCUBEDITHER_WINDOWS_EXE=WINDOWS_EXE).
set -euo pipefail
wine=/usr/lib/wine/wine64
# Debian's wine64 keeps its server beside it, off the PATH.
wineserver=/usr/lib/wine/wineserver
if [ ! -x $wine ]; then
  echo "skipped: no wine64 ($wine)"
  exit 77
fi
if [ ! -f "$2" ]; then
  echo "no Windows build at $2 (build it with cmake/mingw-x86_64.cmake)"
  exit 1
fi
native=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
export WINEDEBUG=-all WINEPREFIX=$work/prefix
# Clean-up waits for the wine server to end before the prefix goes (it
# writes into the prefix as it stops), and never decides the status.
cleanup() {
  local status=$?
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true
  exit "$status"
}
trap cleanup EXIT
# The first run makes the prefix and says so; that is not the program's.
"$wine" "$exe" --version > /dev/null 2>&1

failures=0
# Runs both programs in $work/cases with the same arguments and input
# (a file, or "" for none) and compares all they give.
# With `glob` set, the native program gets the arguments as a shell expands
# them, as Windows programs expand them themselves.
glob=0
compare() {  # name, input file or "", arguments...
  local name=$1 input=$2
  shift 2
  local status_native=0 status_wine=0
  local expanded=("$@")
  if [ $glob = 1 ]; then
    mapfile -t expanded < <(cd "$work/cases" && for a in "$@"; do compgen -G "$a" || echo "$a"; done)
  fi
  (cd "$work/cases" && "$native" "${expanded[@]}" < "${input:-/dev/null}" > "$work/native.out" 2> "$work/native.err") || status_native=$?
  local attempt
  for attempt in 1 2; do
    status_wine=0
    (cd "$work/cases" && "$wine" "$exe" "$@" < "${input:-/dev/null}" > "$work/wine.out" 2> "$work/wine.err") || status_wine=$?
    if [ "$status_native" = "$status_wine" ] && cmp -s "$work/native.out" "$work/wine.out" &&
       cmp -s "$work/native.err" "$work/wine.err"; then
      break
    fi
    # Once in a few hundred runs wine itself ends a run with status 1 and
    # no word (seen once in CI, not again in some 270 runs here): a
    # second run tells that from a fault of the program, which repeats.
    [ $attempt = 1 ] && echo "note: $name differed under wine (status $status_wine); running it again"
  done
  if [ "$status_native" != "$status_wine" ] || ! cmp -s "$work/native.out" "$work/wine.out" ||
     ! cmp -s "$work/native.err" "$work/wine.err"; then
    echo "DIFFERS: $name (status $status_native against $status_wine)"
    diff <(cat "$work/native.err") <(cat "$work/wine.err") | head -5 || true
    failures=$((failures + 1))
  fi
}

mkdir -p "$work/cases/several" "$work/cases/one"
cp "$root"/tests/data/*.p?m "$work/cases/"
cp "$root"/tests/data/*.ppm "$work/cases/several/"
cp "$root"/tests/data/gray.pgm "$work/cases/one/"
cp "$root"/tests/data/defaults_3x2.ppm "$work/cases/with spaces.ppm"
# An image whose output outgrows any pipe buffer.
{ printf 'P5\n2000 2000\n255\n'; head -c 4000000 /dev/zero; } > "$work/cases/big.pgm"
# A raster full of the bytes that text mode would change (0x0A, 0x0D, 0x1A)
# in, and, with 256 shades and no dither, out.
printf 'P6\n4 2\n255\n\n\r\032\r\n\032\n\n\n\r\r\032\032\r\n\r\n\032\r\n\n\032\032' > "$work/cases/text-bytes.ppm"

for fixture in two_shades_power1.ppm defaults_3x2.ppm quantise16.ppm bitmap.pbm gray.pgm; do
  compare "$fixture through standard input" "$work/cases/$fixture"
  compare "$fixture named" "" "$fixture"
  compare "$fixture as -" "$work/cases/$fixture" -
done
compare "text-mode bytes, in and out" "$work/cases/text-bytes.ppm" -dim 0 -red 256 -green 256 -blue 256
compare "a file name with spaces" "" "with spaces.ppm"
glob=1
compare "a wildcard matching several files" "" "several/*.ppm"
compare "a wildcard matching one file" "" "one/*.pgm"
glob=0
compare "-debug" "" -dim 2 -debug defaults_3x2.ppm
compare "help" "" --help
compare "usage error" "" -x defaults_3x2.ppm
compare "surplus argument" "" defaults_3x2.ppm gray.pgm
compare "missing file" "" nonexistent.ppm
compare "empty input" "" -
compare "a bad power after a whole image from standard input" "$root/samples/gradient.ppm" -dim 16 -
printf 'P9 1 1 255\n\1\2\3' > "$work/cases/bad-magic.ppm"
compare "bad magic number" "" bad-magic.ppm
printf 'P6 1 1 255' > "$work/cases/short-header.ppm"
compare "short header" "" short-header.ppm
printf 'P6 4 4 255\n\1\2\3' > "$work/cases/truncated.ppm"
compare "truncated raster" "" -red 1 truncated.ppm
printf 'P5 2 1 100\n\1\145' > "$work/cases/above.pgm"
compare "sample above maxval" "" above.pgm
compare "bad shade count" "" -green 1 defaults_3x2.ppm
compare "bad power" "" -dim 16 defaults_3x2.ppm
compare "cube that cannot be had" "" -red 65536 -green 65536 -blue 65536 defaults_3x2.ppm
compare "bad output maxval" "" -maxval 0 defaults_3x2.ppm
compare "bad blue-noise power" "" -bluenoise -dim 9 defaults_3x2.ppm
compare "a palette image" "$root/samples/gradient.ppm" -palette gray.pgm -linear -
compare "a colour palette's mixing lists" "$root/samples/gradient.ppm" -palette pico8 -
compare "a missing palette" "" -palette nonexistent.pgm defaults_3x2.ppm
compare "PNG output, which neither build has" "" -png defaults_3x2.ppm
compare "a file read twice" "" -hold 0 big.pgm
compare "standard input read twice" "$work/cases/big.pgm" -hold 0

# A full device on the way out.
status_wine=0
"$wine" "$exe" "$work/cases/defaults_3x2.ppm" > /dev/full 2> "$work/wine.err" || status_wine=$?
if [ "$status_wine" != 1 ] ||
   [ "$(cat "$work/wine.err")" != "cubedither: error writing the output: No space left on device" ]; then
  echo "DIFFERS: a full device (status $status_wine: $(cat "$work/wine.err"))"
  failures=$((failures + 1))
fi

# A pipe whose reader has gone: Windows has no SIGPIPE, so the write fails
# and is reported (the reason is the C library's: "Invalid argument").
"$root/tests/windows/closed_pipe.sh" "$wine" "$exe" "$work/cases/big.pgm" > "$work/pipe.result" 2>&1 ||
  true
case "$(cat "$work/pipe.result")" in
  "status 1: cubedither: error writing the output: "*) ;;
  *) echo "DIFFERS: a closed pipe ($(cat "$work/pipe.result"))"
     failures=$((failures + 1)) ;;
esac

if [ $failures -gt 0 ]; then
  echo "$failures cases differ between the Windows and the native build"
  exit 1
fi
echo "the Windows build under wine gives the native build's bytes, reports and status"
