#!/bin/bash
# The whole-run benchmark: our filter against ImageMagick's ordered dither
# and the I/O floor, timed interleaved (A B C A B C ...) on inputs made by
# the repository's own generator, after checking our output.
#
#   bench/run.sh [--install-imagemagick] [--rounds N] [--scale] [--png] [--startup] [--outputs]
#                [--threads REV] [--png-outputs REV] [--two-readings] [--batch]
#
# --scale pipes the generator's images of 1, 24, 100 and 1000 megapixels
# through our filter instead, and prints time and peak memory per size
# (the table of docs/growth.md).
#
# --png times a 24-megapixel PNG to PNG with -png (a dynamically linked
# build, which has PNG) against ImageMagick's conversions around the filter:
# convert in.png ppm:- | cubedither | convert - out.png.
#
# --startup times whole runs on a 1 x 1 and a 320 x 240 image, where start-up
# is most of the run, for the program linked three ways: wholly statically
# (without PNG and JPEG), dynamically with the C++ runtime linked in (the
# default), and wholly dynamically; ratios against the static program.
#
# --outputs times the 24-megapixel photo-like PPM to each kind of output, in
# turn with the cube's PPM: a palette's PPM, its packed indexes (-raw), a
# PBM and a PGM of -gray, and -fullscale; ratios against the cube's PPM.
#
# --threads REV times the 24-megapixel photo-like image as PNG to indexed
# PNG, JPEG to indexed PNG, PPM to a 16-colour palette's PPM, PPM to PPM,
# -gray 2, -gray 16, the 16-bit PPM and the 16-bit PPM with -linear, each in
# turn with the same build at -threads 1, with the program built the same
# way from git revision REV, and (PNG to PNG) with ImageMagick's ordered
# dither to an 8-bit PNG; ratios and peak memory. Every case runs on 2 and
# on 4 processors (taskset -c 0-1, 0-3), where the default thread count
# differs.
#
# --png-outputs REV times the generator's 24-megapixel photo and ramp as PPM
# (and the photo as PNG) to the cube's indexed PNG, a 16-colour palette's, a
# grey PNG (-gray 16) and an RGB PNG (40 levels a channel), at -threads 1 and
# at the default on 4 processors (taskset -c 0-3), each in turn with the
# program built the same way from git revision REV: ratios of time and of
# bytes, and whether the two PNGs hold the same pixels.
#
# --two-readings generates a 4-gigapixel PPM file (40000 x 100000, 12 GB,
# in the build folder) and dithers it to PPM, read twice (the default for a
# file whose output passes -hold) and held (-hold 100000): time, peak memory,
# and whether the outputs are the same.
#
# --batch times 2,000 JPEGs of 320 x 240 (ImageMagick's plasma fractal, 20
# seeds, 100 copies each) to epaper7's indexed PNG: one -batch process,
# xargs -P4 with one process an image, and four ImageMagick mogrify
# processes over quarters of the files (ordered dither o8x8 to PNG), on
# four processors (taskset -c 0-3) where there are four; images a second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=7
install=0
scale=0
png=0
startup=0
outputs=0
threads_rev=""
png_outputs_rev=""
two_readings=0
batch=0
while [ $# -gt 0 ]; do
  case "$1" in
    --install-imagemagick) install=1 ;;
    --rounds) rounds=$2; shift ;;
    --scale) scale=1 ;;
    --png) png=1 ;;
    --startup) startup=1 ;;
    --outputs) outputs=1 ;;
    --threads) threads_rev=$2; shift ;;
    --png-outputs) png_outputs_rev=$2; shift ;;
    --two-readings) two_readings=1 ;;
    --batch) batch=1 ;;
    *) echo "usage: bench/run.sh [--install-imagemagick] [--rounds N] [--scale] [--png] [--startup] [--outputs] [--threads REV] [--png-outputs REV] [--two-readings] [--batch]" >&2; exit 2 ;;
  esac
  shift
done

if [ $install = 1 ] && [ ! -x /usr/bin/convert ]; then
  # Its recommended packages must not come along.
  apt-get update && apt-get install -y --no-install-recommends imagemagick
fi
if [ ! -x /usr/bin/time ]; then
  apt-get update && apt-get install -y --no-install-recommends time
fi

build=$root/build-bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCUBEDITHER_BENCH=ON -DCUBEDITHER_TESTS=OFF > /dev/null
cmake --build "$build" -j2 > /dev/null
filter=$build/cubedither
work=$build/work
mkdir -p "$work"

make_input() {  # name, generator arguments...
  local name=$1
  shift
  [ -s "$work/$name" ] || "$build/gen_image" "$@" > "$work/$name"
}

# Runs a command with /usr/bin/time; sets $wall (seconds) and $peak (KiB).
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/peak" "$@"
  local end=$EPOCHREALTIME
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  peak=$(tail -1 "$work/peak")
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }'; }

check() {  # input, then the settings: power red green blue
  "$filter" -dim "$2" -red "$3" -green "$4" -blue "$5" "$1" > "$work/check.ppm"
  "$build/bench/verify_output" "$1" "$work/check.ppm" "$2" "$3" "$4" "$5"
}

if [ $scale = 1 ]; then
  # The generator's cheap gradient, so that the pipe is fed faster than the
  # filter reads; the output goes to /dev/null, as 1000 megapixels make 3 GB.
  printf '| megapixels | size | wall s | s per megapixel | peak RSS MiB | bytes/pixel |\n|---|---|---|---|---|---|\n'
  for size in "1000 1000" "6000 4000" "12500 8000" "40000 25000"; do
    set -- $size
    gen_time=$( { /usr/bin/time -f %e "$build/gen_image" "$1" "$2" > /dev/null; } 2>&1 )
    start=$EPOCHREALTIME
    "$build/gen_image" "$1" "$2" | /usr/bin/time -f %M -o "$work/peak" "$filter" > /dev/null
    end=$EPOCHREALTIME
    pixels=$(($1 * $2))
    awk -v p=$pixels -v a="$start" -v b="$end" -v m="$(tail -1 "$work/peak")" -v s="$1 x $2" -v g="$gen_time" 'BEGIN {
      t = b - a
      printf "| %.0f | %s | %.2f (generator alone %.2f) | %.4f | %.0f | %.2f |\n", p / 1e6, s, t, g, t / (p / 1e6), m / 1024, m * 1024 / p }'
  done
  exit 0
fi

if [ $startup = 1 ]; then
  variants=(static default dynamic)
  declare -A flags=([static]="-DCUBEDITHER_STATIC=ON" [default]=""
                    [dynamic]="-DCUBEDITHER_STATIC_RUNTIME=OFF")
  for v in "${variants[@]}"; do
    # shellcheck disable=SC2086
    cmake -S "$root" -B "$root/build-bench-$v" -DCMAKE_BUILD_TYPE=Release -DCUBEDITHER_TESTS=OFF \
      ${flags[$v]} > /dev/null 2>&1
    cmake --build "$root/build-bench-$v" -j2 --target cubedither > /dev/null
  done
  make_input one.ppm 1 1
  make_input small.ppm 320 240 -pattern photo
  for input in one.ppm small.ppm; do
    : > "$work/rounds"
    # Many short runs: each round runs every variant 20 times in turn.
    for _ in $(seq "$rounds"); do
      line=""
      for v in "${variants[@]}"; do
        start=$EPOCHREALTIME
        for _ in $(seq 20); do "$root/build-bench-$v/cubedither" "$work/$input" > /dev/null; done
        end=$EPOCHREALTIME
        line="$line $(awk -v a="$start" -v b="$end" 'BEGIN { print (b - a) / 20 }')"
      done
      echo "$line" >> "$work/rounds"
    done
    for i in 1 2 3; do
      printf '%s, %s: %.2f ms a run' "$input" "${variants[$((i - 1))]}" \
        "$(awk -v i=$i '{ print $i * 1000 }' "$work/rounds" | median)"
      [ $i -gt 1 ] && printf ', %.3f [%s] of the static program' \
        "$(awk -v i=$i '{ print $i / $1 }' "$work/rounds" | median)" \
        "$(awk -v i=$i '{ print $i / $1 }' "$work/rounds" | spread)"
      printf '\n'
    done
  done
  exit 0
fi

if [ $batch = 1 ]; then
  [ -x /usr/bin/convert ] || { echo "--batch needs ImageMagick (--install-imagemagick)" >&2; exit 1; }
  jpegs=$work/batch-jpegs
  if [ ! -s "$jpegs/img20-100.jpg" ]; then
    rm -rf "$jpegs"
    mkdir -p "$jpegs"
    for s in $(seq 20); do
      /usr/bin/convert -seed "$s" -size 320x240 plasma: -quality 90 "$work/seed.jpg"
      for k in $(seq 100); do cp "$work/seed.jpg" "$jpegs/img$s-$k.jpg"; done
    done
  fi
  (cd "$jpegs" && ls) > "$work/batch-list"
  rm -f "$work"/batch-quarter.*
  split -n l/4 "$work/batch-list" "$work/batch-quarter."
  pin=()
  if command -v taskset > /dev/null && [ "$(nproc)" -ge 4 ]; then pin=(taskset -c 0-3); fi
  timed() {  # sets $took: the seconds of the command
    local start=$EPOCHREALTIME
    "$@"
    took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }')
  }
  one_batch() { cd "$jpegs" && "${pin[@]}" "$filter" -palette epaper7 -png -batch "$work/out-batch" ./*.jpg; }
  one_each() {
    cd "$jpegs" && "${pin[@]}" xargs -P4 -I{} sh -c "\"$filter\" -palette epaper7 -png {} > \"$work/out-each/{}\"" \
      < "$work/batch-list"
  }
  four_mogrify() {
    cd "$jpegs"
    for q in "$work"/batch-quarter.*; do
      "${pin[@]}" xargs /usr/bin/mogrify -path "$work/out-magick" -format png -ordered-dither o8x8 < "$q" &
    done
    wait
  }
  : > "$work/rounds"
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out-batch" "$work/out-each" "$work/out-magick"
    mkdir "$work/out-batch" "$work/out-each" "$work/out-magick"
    timed one_batch
    line=$took
    timed one_each
    line="$line $took"
    timed four_mogrify
    echo "$line $took" >> "$work/rounds"
  done
  # The batch's outputs are the single runs' bytes.
  while read -r name; do
    cmp -s "$work/out-batch/${name%.jpg}.png" "$work/out-each/$name" || { echo "$name: -batch differs" >&2; exit 1; }
  done < "$work/batch-list"
  images=$(wc -l < "$work/batch-list")
  echo "medians of $rounds interleaved rounds; [min-max] of the per-round ratios; ${pin[*]:-all processors}"
  printf '%s JPEGs of 320x240 to indexed PNG: -batch %.0f images/s, xargs -P4 %.0f, four mogrify %.0f\n' \
    "$images" "$(awk -v n="$images" '{ print n / $1 }' "$work/rounds" | median)" \
    "$(awk -v n="$images" '{ print n / $2 }' "$work/rounds" | median)" \
    "$(awk -v n="$images" '{ print n / $3 }' "$work/rounds" | median)"
  printf '  -batch against xargs -P4 %.2f times [%s] the images a second, against four mogrify %.2f [%s]\n' \
    "$(awk '{ print $2 / $1 }' "$work/rounds" | median)" "$(awk '{ print $2 / $1 }' "$work/rounds" | spread)" \
    "$(awk '{ print $3 / $1 }' "$work/rounds" | median)" "$(awk '{ print $3 / $1 }' "$work/rounds" | spread)"
  exit 0
fi

make_input photo-24mp.ppm 6000 4000 -pattern photo

if [ $two_readings = 1 ]; then
  make_input giga.ppm 40000 100000
  measure "$filter" "$work/giga.ppm" > >(md5sum > "$work/twice.md5")
  twice=$wall twice_peak=$peak
  measure "$filter" -hold 100000 "$work/giga.ppm" > >(md5sum > "$work/held.md5")
  sleep 1  # the checksums finish
  printf '4 gigapixels, PPM to PPM: read twice %.1f s, peak %.1f MiB; held %.1f s, peak %.1f MiB; outputs %s\n' \
    "$twice" "$(awk -v m="$twice_peak" 'BEGIN { print m / 1024 }')" "$wall" \
    "$(awk -v m="$peak" 'BEGIN { print m / 1024 }')" \
    "$(cmp -s "$work/twice.md5" "$work/held.md5" && echo "the same" || echo DIFFER)"
  exit 0
fi

# Both programs built the same way, the default build, with PNG and JPEG:
# sets $new, and $base from git revision $1.
build_pair() {
  new_build=$root/build-bench-png
  cmake -S "$root" -B "$new_build" -DCMAKE_BUILD_TYPE=Release -DCUBEDITHER_TESTS=OFF > /dev/null
  cmake --build "$new_build" -j2 --target cubedither > /dev/null
  base_src=$build/baseline-src
  rm -rf "$base_src"
  mkdir -p "$base_src"
  git -C "$root" archive "$1" | tar -x -C "$base_src"
  cmake -S "$base_src" -B "$build/baseline" -DCMAKE_BUILD_TYPE=Release -DCUBEDITHER_TESTS=OFF > /dev/null
  cmake --build "$build/baseline" -j2 --target cubedither > /dev/null
  new=$new_build/cubedither base=$build/baseline/cubedither
}

if [ -n "$png_outputs_rev" ]; then
  build_pair "$png_outputs_rev"
  make_input ramp-24mp.ppm 6000 4000 -pattern gradient
  [ -s "$work/photo-24mp.png" ] || /usr/bin/convert "$work/photo-24mp.ppm" "$work/photo-24mp.png"
  printf 'P3 4 4 255\n0 0 0 255 255 255 255 0 0 0 255 0 0 0 255 255 255 0 0 255 255 255 0 255\n128 128 128 64 64 64 192 192 192 128 0 0 0 128 0 0 0 128 128 128 0 255 128 0\n' > "$work/palette16.ppm"
  png_case() {  # label, settings and input (one string)
    local label=$1 args=$2
    for threads in 1 0; do
      : > "$work/rounds"
      for _ in $(seq "$rounds"); do
        # shellcheck disable=SC2086
        measure taskset -c 0-3 "$new" -threads $threads $args > "$work/new.png"
        local line=$wall
        # shellcheck disable=SC2086
        measure taskset -c 0-3 "$base" -threads $threads $args > "$work/base.png"
        echo "$line $wall" >> "$work/rounds"
      done
      local pixels=DIFFER
      /usr/bin/convert "$work/new.png" rgba:"$work/new.rgba"
      /usr/bin/convert "$work/base.png" rgba:"$work/base.rgba"
      cmp -s "$work/new.rgba" "$work/base.rgba" && pixels="the same"
      printf '%-32s %-9s %.3f s  /%s %.3f [%s]  bytes %d, %.4f of its; pixels %s\n' "$label" \
        "$([ $threads = 1 ] && echo "1 thread" || echo default)" "$(cut -d' ' -f1 "$work/rounds" | median)" \
        "$png_outputs_rev" "$(awk '{ print $1 / $2 }' "$work/rounds" | median)" \
        "$(awk '{ print $1 / $2 }' "$work/rounds" | spread)" "$(stat -c %s "$work/new.png")" \
        "$(awk -v a="$(stat -c %s "$work/new.png")" -v b="$(stat -c %s "$work/base.png")" 'BEGIN { print a / b }')" \
        "$pixels"
    done
  }
  echo "on 4 processors (taskset -c 0-3), load $(cut -d' ' -f1-3 /proc/loadavg)"
  png_case "PNG to the cube's indexed PNG" "-png $work/photo-24mp.png"
  for image in photo ramp; do
    png_case "$image: the cube's indexed PNG" "-png $work/$image-24mp.ppm"
    png_case "$image: 16-colour palette's PNG" "-png -palette $work/palette16.ppm $work/$image-24mp.ppm"
    png_case "$image: grey PNG (-gray 16)" "-png -gray 16 $work/$image-24mp.ppm"
    png_case "$image: RGB PNG (40 levels)" "-png -red 40 -green 40 -blue 40 $work/$image-24mp.ppm"
  done
  echo "load afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

if [ -n "$threads_rev" ]; then
  build_pair "$threads_rev"
  [ -s "$work/photo-24mp.png" ] || /usr/bin/convert "$work/photo-24mp.ppm" "$work/photo-24mp.png"
  [ -s "$work/photo-24mp.jpg" ] || /usr/bin/convert "$work/photo-24mp.ppm" -quality 90 "$work/photo-24mp.jpg"
  printf 'P3 4 4 255\n0 0 0 255 255 255 255 0 0 0 255 0 0 0 255 255 255 0 0 255 255 255 0 255\n128 128 128 64 64 64 192 192 192 128 0 0 0 128 0 0 0 128 128 128 0 255 128 0\n' > "$work/palette16.ppm"
  # One case: the new program, at -threads 1, the baseline, [ImageMagick], in turn.
  threads_case() {  # label, settings and input (one string), ImageMagick's command or ""
    local label=$1 args=$2 magick=$3
    : > "$work/rounds"
    for _ in $(seq "$rounds"); do
      # shellcheck disable=SC2086
      measure $pin "$new" $args > "$work/new.out"
      local line="$wall $peak"
      # shellcheck disable=SC2086
      measure $pin "$new" -threads 1 $args > "$work/one.out"
      line="$line $wall $peak"
      # shellcheck disable=SC2086
      measure $pin "$base" $args > "$work/base.out"
      line="$line $wall $peak"
      if [ -n "$magick" ]; then
        # shellcheck disable=SC2086
        measure $pin $magick
        line="$line $wall"
      else
        line="$line 0"
      fi
      echo "$line" >> "$work/rounds"
    done
    cmp -s "$work/new.out" "$work/one.out" || { echo "$label: -threads 1 wrote other bytes"; exit 1; }
    printf '%-28s %.3f s (peak %.1f MiB)  /threads 1 %.3f [%s]  /%s %.3f [%s] (peak %.1f MiB)' "$label" \
      "$(cut -d' ' -f1 "$work/rounds" | median)" "$(cut -d' ' -f2 "$work/rounds" | median | awk '{ print $1 / 1024 }')" \
      "$(awk '{ print $1 / $3 }' "$work/rounds" | median)" "$(awk '{ print $1 / $3 }' "$work/rounds" | spread)" \
      "$threads_rev" "$(awk '{ print $1 / $5 }' "$work/rounds" | median)" \
      "$(awk '{ print $1 / $5 }' "$work/rounds" | spread)" "$(cut -d' ' -f6 "$work/rounds" | median | awk '{ print $1 / 1024 }')"
    [ -n "$magick" ] && printf '  /ImageMagick %.3f [%s]' "$(awk '{ print $1 / $7 }' "$work/rounds" | median)" \
      "$(awk '{ print $1 / $7 }' "$work/rounds" | spread)"
    printf '\n'
  }
  make_input photo-24mp-16.ppm 6000 4000 -pattern photo -maxval 65535
  for cores in 2 4; do
    pin="taskset -c 0-$((cores - 1))"
    echo "on $cores processors ($pin)"
    threads_case "PNG to indexed PNG" "-png $work/photo-24mp.png" \
      "/usr/bin/convert $work/photo-24mp.png -ordered-dither o8x8,5,9,5 PNG8:$work/magick.png"
    threads_case "JPEG to indexed PNG" "-png $work/photo-24mp.jpg" ""
    threads_case "16-colour palette, PPM" "-palette $work/palette16.ppm $work/photo-24mp.ppm" ""
    threads_case "PPM to PPM" "$work/photo-24mp.ppm" ""
    threads_case "-gray 2 (PBM)" "-gray 2 $work/photo-24mp.ppm" ""
    threads_case "-gray 16 (PGM)" "-gray 16 $work/photo-24mp.ppm" ""
    threads_case "16-bit PPM" "$work/photo-24mp-16.ppm" ""
    threads_case "16-bit PPM, -linear" "-linear $work/photo-24mp-16.ppm" ""
  done
  exit 0
fi

if [ $outputs = 1 ]; then
  kinds=("" "-palette epaper7" "-palette epaper7 -raw" "-gray 2" "-gray 16" "-fullscale")
  : > "$work/rounds"
  for _ in $(seq "$rounds"); do
    line=""
    for kind in "${kinds[@]}"; do
      # shellcheck disable=SC2086
      measure "$filter" $kind "$work/photo-24mp.ppm" > "$work/out"
      line="$line $wall"
    done
    echo "$line" >> "$work/rounds"
  done
  for i in $(seq ${#kinds[@]}); do
    printf '24 MP to %-24s %.3f s' "${kinds[$((i - 1))]:-the cube, PPM}" \
      "$(awk -v i=$i '{ print $i }' "$work/rounds" | median)"
    [ "$i" -gt 1 ] && printf ', %.3f [%s] of the cube PPM' \
      "$(awk -v i=$i '{ print $i / $1 }' "$work/rounds" | median)" \
      "$(awk -v i=$i '{ print $i / $1 }' "$work/rounds" | spread)"
    printf '\n'
  done
  exit 0
fi

if [ $png = 1 ]; then
  png_build=$root/build-bench-png
  cmake -S "$root" -B "$png_build" -DCMAKE_BUILD_TYPE=Release -DCUBEDITHER_TESTS=OFF > /dev/null
  cmake --build "$png_build" -j2 > /dev/null
  [ -s "$work/photo-24mp.png" ] || /usr/bin/convert "$work/photo-24mp.ppm" "$work/photo-24mp.png"
  : > "$work/rounds"
  for _ in $(seq "$rounds"); do
    measure "$png_build/cubedither" -png "$work/photo-24mp.png" > "$work/ours.png"
    ours=$wall ours_peak=$peak
    start=$EPOCHREALTIME
    /usr/bin/convert "$work/photo-24mp.png" ppm:- | "$png_build/cubedither" |
      /usr/bin/convert - "$work/theirs.png"
    end=$EPOCHREALTIME
    echo "$ours $(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $ours_peak" >> "$work/rounds"
  done
  printf '24 MP PNG to PNG: -png %.3f s (peak %.1f MiB, %s bytes)  convert|cubedither|convert %.3f s  ratio %.3f [%s]\n' \
    "$(cut -d' ' -f1 "$work/rounds" | median)" "$(cut -d' ' -f3 "$work/rounds" | median | awk '{ print $1 / 1024 }')" \
    "$(stat -c %s "$work/ours.png")" "$(cut -d' ' -f2 "$work/rounds" | median)" \
    "$(awk '{ print $1 / $2 }' "$work/rounds" | median)" "$(awk '{ print $1 / $2 }' "$work/rounds" | spread)"
  exit 0
fi
make_input photo-24mp-16.ppm 6000 4000 -pattern photo -maxval 65535
make_input photo-1mp.ppm 1000 1000 -pattern photo
make_input small-plain.ppm 320 240 -pattern photo -plain
for input in photo-24mp.ppm photo-24mp-16.ppm photo-1mp.ppm small-plain.ppm; do
  check "$work/$input" 4 5 9 5
done

have_magick=0
[ -x /usr/bin/convert ] && have_magick=1
[ $have_magick = 1 ] || echo "ImageMagick is not installed (--install-imagemagick): its column is left out"

# One case: ours, ImageMagick and the floor in turn, $rounds times.
run_case() {  # label, input, floor command (io_floor or cat)
  local label=$1 input=$work/$2 floor=$3
  : > "$work/rounds"
  for _ in $(seq "$rounds"); do
    measure "$filter" "$input" > "$work/ours.ppm"
    local ours=$wall ours_peak=$peak magick=0
    if [ $have_magick = 1 ]; then
      measure /usr/bin/convert -limit thread 1 "$input" -ordered-dither o8x8,5,9,5 "$work/magick.ppm"
      magick=$wall
    fi
    if [ "$floor" = cat ]; then
      measure cat "$input" > "$work/floor.ppm"
    else
      measure "$build/bench/io_floor" "$input" "$work/floor.ppm"
    fi
    echo "$ours $magick $wall $ours_peak" >> "$work/rounds"
  done
  local pixels
  pixels=$(head -c 64 "$input" | tr -s ' \n' '  ' | awk '{ print $2 * $3 }')
  local ours magick floor_t peak to_magick to_floor
  ours=$(cut -d' ' -f1 "$work/rounds" | median)
  magick=$(cut -d' ' -f2 "$work/rounds" | median)
  floor_t=$(cut -d' ' -f3 "$work/rounds" | median)
  peak=$(cut -d' ' -f4 "$work/rounds" | median)
  to_floor=$(awk '{ print $1 / $3 }' "$work/rounds")
  printf '%-22s ours %7.3f s  %7.1f MP/s  peak %6.1f MiB (%4.1f B/px)' "$label" "$ours" \
    "$(awk -v p="$pixels" -v t="$ours" 'BEGIN { print p / t / 1e6 }')" \
    "$(awk -v m="$peak" 'BEGIN { print m / 1024 }')" "$(awk -v m="$peak" -v p="$pixels" 'BEGIN { print m * 1024 / p }')"
  if [ $have_magick = 1 ]; then
    to_magick=$(awk '{ print $1 / $2 }' "$work/rounds")
    printf '  magick %7.3f s  ours/magick %.3f [%s]' "$magick" \
      "$(echo "$to_magick" | median)" "$(echo "$to_magick" | spread)"
  fi
  printf '  %s %7.3f s  ours/%s %.3f [%s]\n' "$floor" "$floor_t" "$floor" \
    "$(echo "$to_floor" | median)" "$(echo "$to_floor" | spread)"
}

# Through pipes: `cat in | cubedither | cat > out` against `cat in | cat > out`.
pipe_case() {  # label, input
  local label=$1 input=$work/$2
  : > "$work/rounds"
  for _ in $(seq "$rounds"); do
    local start=$EPOCHREALTIME
    cat "$input" | /usr/bin/time -f %M -o "$work/peak" "$filter" | cat > "$work/ours.ppm"
    local mid=$EPOCHREALTIME
    cat "$input" | cat | cat > "$work/floor.ppm"
    local end=$EPOCHREALTIME
    echo "$start $mid $end $(tail -1 "$work/peak")" >> "$work/rounds"
  done
  awk '{ ours = $2 - $1; floor = $3 - $2; print ours, floor, ours / floor, $4 }' "$work/rounds" > "$work/pipe"
  printf '%-22s ours %7.3f s  peak %6.1f MiB  cat|cat %7.3f s  ours/cat %.3f [%s]\n' "$label" \
    "$(cut -d' ' -f1 "$work/pipe" | median)" "$(cut -d' ' -f4 "$work/pipe" | median | awk '{ print $1 / 1024 }')" \
    "$(cut -d' ' -f2 "$work/pipe" | median)" "$(cut -d' ' -f3 "$work/pipe" | median)" \
    "$(cut -d' ' -f3 "$work/pipe" | spread)"
}

# Peak memory of one run with the given settings (MiB and bytes a pixel).
memory_case() {  # label, input, settings...
  local label=$1 input=$work/$2
  shift 2
  measure "$filter" "$@" "$input" > /dev/null
  local pixels
  pixels=$(head -c 64 "$input" | tr -s ' \n' '  ' | awk '{ print $2 * $3 }')
  printf '%-40s peak %6.1f MiB  %.2f B/px\n' "$label" "$(awk -v m="$peak" 'BEGIN { print m / 1024 }')" \
    "$(awk -v m="$peak" -v p="$pixels" 'BEGIN { print m * 1024 / p }')"
}

# To a 16-colour palette: ours against ImageMagick's Floyd-Steinberg remap.
palette_case() {  # label, input
  local label=$1 input=$work/$2
  [ $have_magick = 1 ] || return 0
  "$build/gen_image" 4 4 -pattern photo > "$work/palette16.ppm"
  : > "$work/rounds"
  for _ in $(seq "$rounds"); do
    measure "$filter" -palette "$work/palette16.ppm" "$input" > "$work/ours.ppm"
    local ours=$wall ours_peak=$peak
    measure /usr/bin/convert -limit thread 1 "$input" -dither FloydSteinberg \
      -remap "$work/palette16.ppm" "$work/magick.ppm"
    echo "$ours $wall $ours_peak" >> "$work/rounds"
  done
  printf '%-22s ours %7.3f s  peak %6.1f MiB  magick FS remap %7.3f s  ours/magick %.3f [%s]\n' \
    "$label" "$(cut -d' ' -f1 "$work/rounds" | median)" \
    "$(cut -d' ' -f3 "$work/rounds" | median | awk '{ print $1 / 1024 }')" \
    "$(cut -d' ' -f2 "$work/rounds" | median)" "$(awk '{ print $1 / $2 }' "$work/rounds" | median)" \
    "$(awk '{ print $1 / $2 }' "$work/rounds" | spread)"
}

echo "medians of $rounds interleaved rounds; [min-max] of the per-round ratios"
run_case "24 MP 8-bit" photo-24mp.ppm io_floor
run_case "24 MP 16-bit" photo-24mp-16.ppm io_floor
run_case "1 MP 8-bit" photo-1mp.ppm io_floor
run_case "320x240 plain" small-plain.ppm cat
pipe_case "24 MP 8-bit, pipes" photo-24mp.ppm
palette_case "24 MP 8-bit, palette" photo-24mp.ppm
memory_case "24 MP 8-bit, 225 colours" photo-24mp.ppm
memory_case "24 MP 16-bit, 225 colours" photo-24mp-16.ppm
memory_case "24 MP 8-bit, 4913 colours" photo-24mp.ppm -red 17 -green 17 -blue 17
