#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian machine it
# first installs what is missing.
#
# Three configurations: g++ with the tests and benchmarks; clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, whose build also holds
# the fuzz targets; clang with ThreadSanitizer, only the programs its tests
# need. Each suite of tests runs while the next configuration builds, as
# many of the tests wait on programs they start rather than use the cores.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
# The tests name fonts; stop at once, naming the package, if one is missing.
bash scripts/check_fonts.sh

JOBS="$(nproc)"
BUILD="${KXV_BUILD_DIR:-build}"
SAN_BUILD="${BUILD}-sanitize"
TSAN_BUILD="${BUILD}-tsan"
LOGS="$(mktemp -d)"
background=()
trap 'for p in "${background[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$LOGS"' EXIT
status=0

# Runs ctest in the background into its own log, to count the results at
# the end; wait_for prints the log and remembers a failing run.
start_ctest() {
  local name="$1"
  shift
  ctest "$@" >"$LOGS/$name.log" 2>&1 &
  background+=("$!")
  eval "pid_$name=$!"
}
wait_for() {
  local name="$1" pid
  eval "pid=\$pid_$name"
  if ! wait "$pid"; then status=1; fi
  cat "$LOGS/$name.log"
}

# The layout check reads every source file once; it runs beside the builds.
( bash scripts/check_format.sh >"$LOGS/format.out" 2>&1 ) &
pid_format=$!
background+=("$pid_format")

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKXV_WERROR=ON
cmake --build "$BUILD" -j "$JOBS"
start_ctest main --test-dir "$BUILD" --output-on-failure -j "$JOBS"

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# built with clang; no benchmarks there. The fuzz targets come from the
# same build.
cmake -S . -B "$SAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKXV_WERROR=ON -DKXV_SANITIZE=ON -DKXV_FUZZ=ON -DKXV_BENCH=OFF
# Builds beside a running suite yield to it: some tests wait a few seconds
# at most for a program they started, which a build at full speed on a
# machine of two cores can delay past that.
nice -n 10 cmake --build "$SAN_BUILD" -j "$JOBS"
wait_for main
# Leaks of the font libraries below the output are listed in lsan.supp;
# whole stacks at each allocation let those entries name their function.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
LSAN_OPTIONS="suppressions=$PWD/tests/robustness/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  start_ctest sanitize --test-dir "$SAN_BUILD" --output-on-failure -j "$JOBS"

# The tests that draw on several threads at once, under ThreadSanitizer
# (kxview serve draws on a pool of threads for many connections; its
# command-line tests stay out, as ThreadSanitizer holds back a signal to a
# thread blocked in accept, which the interrupt tests rely on).
# Races that it reports inside the uninstrumented libraries below the
# output are listed, each with its reason, in tsan.supp.
cmake -S . -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKXV_WERROR=ON -DKXV_TSAN=ON -DKXV_BENCH=OFF
nice -n 10 cmake --build "$TSAN_BUILD" -j "$JOBS" --target viewer_tests bdt_tests kxview kxvascii
wait_for sanitize
TSAN_OPTIONS="suppressions=$PWD/tests/viewer/tsan.supp report_signal_unsafe=0 halt_on_error=1" \
  start_ctest threads --test-dir "$TSAN_BUILD" --output-on-failure -j "$JOBS" \
  -R 'RenderJobs|RunOnThreads|OutputPdf[.]OutputsOnThreads|SessionWorker|DocumentTest|ConcatenateFiles|SplitPages|Serve(Api|Security|Cache|Threads|Stop|Attacks)'

# Each fuzz target for a minute over its seed corpus, beside the
# ThreadSanitizer run.
fuzz_failed=0
KXV_FUZZ_BUILD_DIR="$SAN_BUILD" bash scripts/fuzz.sh 60 || { fuzz_failed=1; status=1; }
wait_for threads

format_failed=0
wait "$pid_format" || { format_failed=1; status=1; }
cat "$LOGS/format.out"

# One closing line over the test runs, the fuzz targets and the layout check.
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
passed=$((passed + fuzz_targets - fuzz_targets * fuzz_failed + 1 - format_failed))
failed=$((failed + fuzz_targets * fuzz_failed + format_failed))
echo
echo "tests: $passed passed, $failed failed"
exit "$status"
