#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian machine it
# first installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
# The tests name fonts; stop at once, naming the package, if one is missing.
bash scripts/check_fonts.sh

JOBS="$(nproc)"
BUILD="${KXV_BUILD_DIR:-build}"
LOGS="$(mktemp -d)"
trap 'rm -rf "$LOGS"' EXIT
status=0

# Runs ctest, keeping its output to count the results at the end; a
# failing run is remembered, and the remaining steps still run.
run_ctest() {
  local name="$1"
  shift
  if ! ctest "$@" 2>&1 | tee "$LOGS/$name.log"; then status=1; fi
}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKXV_WERROR=ON
cmake --build "$BUILD" -j "$JOBS"
run_ctest main --test-dir "$BUILD" --output-on-failure -j "$JOBS"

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
  run_ctest sanitize --test-dir "$SAN_BUILD" --output-on-failure -j "$JOBS"

# The tests that draw on several threads at once, under ThreadSanitizer
# (kxview serve draws on a pool of threads for many connections; its
# command-line tests stay out, as ThreadSanitizer holds back a signal to a
# thread blocked in accept, which the interrupt tests rely on).
# Races that it reports inside the uninstrumented libraries below the
# output are listed, each with its reason, in tsan.supp.
TSAN_BUILD="${BUILD}-tsan"
cmake -S . -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKXV_WERROR=ON -DKXV_TSAN=ON -DKXV_BENCH=OFF
cmake --build "$TSAN_BUILD" -j "$JOBS" --target viewer_tests bdt_tests kxview kxvascii
TSAN_OPTIONS="suppressions=$PWD/tests/viewer/tsan.supp report_signal_unsafe=0 halt_on_error=1" \
  run_ctest threads --test-dir "$TSAN_BUILD" --output-on-failure -j "$JOBS" \
  -R 'RenderJobs|RunOnThreads|OutputPdf[.]OutputsOnThreads|SessionWorker|DocumentTest|ConcatenateFiles|SplitPages|Serve(Api|Security|Cache|Threads)'

# Each fuzz target for a minute over its seed corpus.
fuzz_failed=0
KXV_FUZZ_BUILD_DIR="${BUILD}-fuzz" bash scripts/fuzz.sh 60 || { fuzz_failed=1; status=1; }

# One closing line over the test runs and the fuzz targets.
passed=0
failed=0
for log in "$LOGS"/*.log; do
  line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)"
  if [ -z "$line" ]; then failed=$((failed + 1)); continue; fi
  f="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
  t="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")"
  passed=$((passed + t - f))
  failed=$((failed + f))
done
fuzz_targets=3
passed=$((passed + fuzz_targets - fuzz_targets * fuzz_failed))
failed=$((failed + fuzz_targets * fuzz_failed))
echo
echo "tests: $passed passed, $failed failed"
exit "$status"
