#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each over its seed corpus.
#
#   scripts/fuzz.sh [seconds per target] [workers per target] [target...]
#
# Defaults: 60 seconds, 1 worker, every target, one after the other. The
# seeds in fuzz/corpus/<target> are only read (output_fuzzer reads the
# filter's, whose layout it shares); inputs the fuzzer finds go
# to <build>/corpus/<target>, and an input that fails is saved in
# <build>/artifacts/ with the log in <build>/logs/. The build folder is
# $KXV_FUZZ_BUILD_DIR, else build-fuzz. Exits non-zero when a target finds
# a failing input.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET="${1:-60}"
WORKERS="${2:-1}"
shift $(( $# > 2 ? 2 : $# ))
TARGETS=("$@")
if ((${#TARGETS[@]} == 0)); then TARGETS=(filter_fuzzer translate_fuzzer output_fuzzer); fi
BUILD="${KXV_FUZZ_BUILD_DIR:-build-fuzz}"

# A build folder already configured with the fuzz targets (the test
# command's sanitizer build, which holds the tests as well) is used as it
# is; any other is configured for the targets alone.
if ! grep -qs '^KXV_FUZZ:BOOL=ON$' "$BUILD/CMakeCache.txt"; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DKXV_WERROR=ON -DKXV_SANITIZE=ON -DKXV_FUZZ=ON \
    -DKXV_TESTS=OFF -DKXV_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD" --target "${TARGETS[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
# The font libraries below the output keep blocks that look lost
# (lsan.supp says which); its entries need whole stacks at each allocation.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/robustness/lsan.supp:print_suppressions=0}"

asan_options_of() {
  case "$1" in
    output_fuzzer) echo "$ASAN_OPTIONS:fast_unwind_on_malloc=0" ;;
    *) echo "$ASAN_OPTIONS" ;;
  esac
}

seeds_of() {
  case "$1" in
    output_fuzzer) echo fuzz/corpus/filter_fuzzer ;;
    *) echo "fuzz/corpus/$1" ;;
  esac
}

max_len_of() {
  case "$1" in
    filter_fuzzer|output_fuzzer) echo 65600 ;;   # settings header, search text, 64 KB document
    translate_fuzzer) echo 4200 ;;
    *) echo 4096 ;;
  esac
}

status=0
for target in "${TARGETS[@]}"; do
  corpus="$BUILD/corpus/$target"
  mkdir -p "$corpus" "$BUILD/artifacts" "$BUILD/logs"
  log="$BUILD/logs/$target.log"
  args=(-max_total_time="$SECONDS_PER_TARGET" -max_len="$(max_len_of "$target")"
        -timeout=60 -rss_limit_mb=4096 -print_final_stats=1
        -artifact_prefix="$BUILD/artifacts/$target-")
  if ((WORKERS > 1)); then args+=(-fork="$WORKERS"); fi
  echo "== $target: ${SECONDS_PER_TARGET}s, $WORKERS worker(s), log $log"
  if ! ASAN_OPTIONS="$(asan_options_of "$target")" "$BUILD/bin/$target" "${args[@]}" "$corpus" "$(seeds_of "$target")" >"$log" 2>&1; then
    echo "!! $target found a failing input; the end of its log:" >&2
    tail -n 60 "$log" >&2
    status=1
    continue
  fi
  grep -E '^#[0-9]+ *(DONE|INITED)|stat::number_of_executed_units|cov:' "$log" | tail -n 3 || true
done
exit "$status"
