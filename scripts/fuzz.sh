#!/usr/bin/env bash
# Builds the model loader's libFuzzer targets with clang in build-fuzz/ and runs each for the
# given number of seconds (default 60), seeded from our own model files. Fails on any finding:
# a crash, a sanitizer report, a hang or an allocation past the memory limit. The input that
# caused it is kept in build-fuzz/fuzz-findings/<target>/.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSIVANE_WITH_JUCE=OFF -DTESSIVANE_FUZZ=ON -DTESSIVANE_BUILD_TESTS=OFF -DTESSIVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j3 --target model_loader_fuzz hostile_sizes_fuzz write_fuzz_seeds

# Seeds: a small model of every architecture and form, and the embedded models.
seeds="$build/fuzz-seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
"$build/tests/fuzz/write_fuzz_seeds" "$seeds"
cp "$root"/resources/models/*.nam "$seeds/"

export UBSAN_OPTIONS=print_stacktrace=1
failed=0
for target in model_loader_fuzz hostile_sizes_fuzz; do
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  log="$build/fuzz-$target.log"
  mkdir -p "$corpus" "$findings"
  # The hostile-size target decodes its bytes into edits of built-in templates: no text seeds.
  inputs=("$corpus")
  [ "$target" = model_loader_fuzz ] && inputs+=("$seeds")
  echo "fuzz: $target for ${seconds}s"
  if "$build/tests/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=30 \
    -artifact_prefix="$findings/" -print_final_stats=1 "${inputs[@]}" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$log" || true
  else
    echo "fuzz: $target found a fault; the end of its log ($log):"
    tail -n 60 "$log"
    failed=1
  fi
done
exit "$failed"
