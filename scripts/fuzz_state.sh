#!/usr/bin/env bash
# Builds the state fuzzer with clang in build-fuzz-state/ and runs it for the given seconds
# (default 60), seeded with saved state blocks. Fails on a finding; the input that caused it is
# left in build-fuzz-state/ as crash-*, leak-*, timeout-* or oom-*. With SANITIZE_JUCE=OFF only
# the JUCE modules that parse a state block are instrumented: a build a fraction of the size, as CI
# runs it; long runs by hand keep the default, everything instrumented.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
folder=build-fuzz-state
CC=clang-14 CXX=clang++-14 cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVANE_WERROR=ON \
  -DTESSIVANE_FUZZ_STATE=ON -DTESSIVANE_SANITIZE_JUCE="${SANITIZE_JUCE:-ON}" -DTESSIVANE_BUILD_TESTS=OFF \
  -DTESSIVANE_BUILD_BENCH=OFF
cmake --build "$folder" -j "${FUZZ_JOBS:-3}" --target state_fuzz state_fuzz_seeds

seeds="$folder/state-seeds"
corpus="$folder/state-corpus"
mkdir -p "$corpus"
"$folder/state_fuzz_seeds" "$seeds"

cd "$folder"
# The processor is built once per process, so inputs share it: a leak shows per input.
./state_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
  -dict=../tests/fuzz/state.dict -print_final_stats=1 state-corpus state-seeds
