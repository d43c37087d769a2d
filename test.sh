#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every test; then, unless
# arguments chose tests, builds the fuzz targets with clang and runs each a few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
build="$root/build-asan"
# Line tables are all the sanitizers' reports need; full debug information would triple the size
# of the two build folders on disk.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DWARNINGS_AS_ERRORS=ON "${lines_only[@]}"
cmake --build "$build"
cd "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --output-on-failure -j "$(nproc)" "$@"

# The fuzz targets as libFuzzer programs (clang, sanitizers on): each runs over its corpus and then
# on mutated inputs for a few seconds (label fuzz-smoke; see cmake/SuiteFuzzing.cmake).
if [[ $# -eq 0 ]]; then
    fuzz="$root/build-fuzz"
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZING=ON "${lines_only[@]}"
    cmake --build "$fuzz" --target fuzzers
    cd "$fuzz"
    ctest --output-on-failure -j "$(nproc)" -L fuzz-smoke
fi
