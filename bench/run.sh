#!/bin/sh
# Builds the benchmark (Release, link-time optimisation) in build-bench, makes the corpus there and prints
# the side-by-side table: packed sizes against the classic greedy packer, packing speed, and decoding
# speed of our decoder against liblhasa's -lh1- decoder with the identical-output check.
#   bench/run.sh [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
  -DVLK2_BENCH=ON -DVLK2_TESTS=OFF >/dev/null
ninja -C "$build" -j2 bench_lzhuf
"$build/bin/bench_lzhuf" "$build/bench-corpus"
