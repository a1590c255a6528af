#!/bin/bash
# Coverage of the image readers by a fuzz target's corpus: the target's
# replayer, built with clang's source coverage in BUILD_DIRECTORY, replays
# each input of the corpus directories in a process of its own (an input
# that ends its process loses only its own counts), and llvm-cov reports
# regions, functions, lines and branches of the PNG and JPEG readers.
#   fuzz/coverage.sh BUILD_DIRECTORY TARGET CORPUS_DIRECTORY...
set -euo pipefail
build=$1 target=$2
shift 2
source=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$build/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCUBEDITHER_TESTS=ON \
    -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" > /dev/null
fi
# The sources the build was made from (another tree's, for a baseline).
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
cmake --build "$build" -j2 --target "${target}_fuzzer" > /dev/null
profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
for input in $(find "$@" -type f); do
  LLVM_PROFILE_FILE="$profiles/%4m.profraw" "$build/fuzz/${target}_fuzzer" "$input" > /dev/null 2>&1 || true
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
files=()
for file in read/png_image_data.cc read/png_inflate.cc read/png_unfilter.cc read/png_reader.cc read/png_direct_rows.cc read/png_libspng_rows.cc read/png_trailer_check.cc read/png_spng_context.cc read/jpeg_reader.cc write/sample_scale.cc; do
  files+=("$source/imagelib/$file")
done
llvm-cov report "$build/fuzz/${target}_fuzzer" -instr-profile="$profiles/merged.profdata" "${files[@]}"
