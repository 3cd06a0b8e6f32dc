#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-in, tests, tools, benchmarks) and runs the tests;
# then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the tests where
# threads meet under ThreadSanitizer, and each fuzz target (model loader and state) for a minute.
# Each stage prints when it starts.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
jobs=$(nproc)
stage() { echo "=== $1 ($(date -u +%H:%M:%S), ${SECONDS} s so far)"; }

stage "release build and the whole suite"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --no-tests=error --timeout 900

stage "address and undefined-behaviour sanitizers: building the whole suite"
# Our code instrumented, JUCE's modules plain, all at -O1: a fraction of a fully instrumented build.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
  -DTESSIVANE_WERROR=ON -DTESSIVANE_BUILD_BENCH=OFF -DTESSIVANE_SANITIZE=address,undefined -DTESSIVANE_SANITIZE_JUCE=OFF
cmake --build build-asan -j "$jobs" --target nam_tests dsp_tests tools_tests juce_tests thread_tests

stage "address and undefined-behaviour sanitizers: the whole suite"
# The release stage ran the generator's byte-for-byte run, the four long numeric sweeps over every
# model and setting and the crossfade's click search: a minute or more each under the sanitizers,
# through paths other tests here cover.
long_runs="GeneratorReproducesTheCommittedFilesByteForByte|EveryFileFitsTheChainOnPhrasesSinesAndSweeps"
long_runs+="|NoDcAndNoSubsonicPulses|ModelsFollowTheReferenceChainAtEverySetting"
long_runs+="|NoSettingIsQuieterThanBypassAndEverySlotIsLouder"
long_runs+="|CrossfadeBetweenModelsDoesNotClick"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --no-tests=error --timeout 1800 -E "$long_runs"

stage "thread sanitizer: the tests where threads meet"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_WERROR=ON -DTESSIVANE_BUILD_BENCH=OFF \
  -DTESSIVANE_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target nam_tests dsp_tests thread_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/nam_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/dsp_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/juce/thread_tests

stage "model loader fuzz targets, a minute each"
./scripts/fuzz.sh 60

stage "state fuzz target, a minute"
SANITIZE_JUCE=OFF FUZZ_JOBS="$jobs" ./scripts/fuzz_state.sh 60

stage "done"
