#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-in, tests, tools, benchmarks) and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --no-tests=error --timeout 900
