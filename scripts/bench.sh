#!/usr/bin/env bash
# Builds the benchmarks and runs them pinned to one core (default 2; pass another as the first
# argument). Each prints ratios measured in the same run; the README's table comes from these.
set -euo pipefail
cd "$(dirname "$0")/.."

core=${1:-2}
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_WERROR=ON
cmake --build build -j 3 --target construction_bench a2_fast_bench resampling_bench process_block_bench wavenet_bench
for bench in construction_bench a2_fast_bench resampling_bench process_block_bench wavenet_bench; do
  taskset -c "$core" "build/bench/$bench" 2>/dev/null
done
