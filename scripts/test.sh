#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian machine it
# first installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

JOBS="$(nproc)"
BUILD="${KXV_BUILD_DIR:-build}"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKXV_WERROR=ON
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# built with clang; no benchmarks there.
SAN_BUILD="${BUILD}-sanitize"
cmake -S . -B "$SAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKXV_WERROR=ON -DKXV_SANITIZE=ON -DKXV_BENCH=OFF
cmake --build "$SAN_BUILD" -j "$JOBS"
# Leaks of the font libraries below the output are listed in lsan.supp;
# whole stacks at each allocation let those entries name their function.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
LSAN_OPTIONS="suppressions=$PWD/tests/robustness/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$SAN_BUILD" --output-on-failure -j "$JOBS"

# Each fuzz target for a minute over its seed corpus.
KXV_FUZZ_BUILD_DIR="${BUILD}-fuzz" bash scripts/fuzz.sh 60
