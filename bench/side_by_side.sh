#!/usr/bin/env bash
# Runs two builds of kxv_bench in turn, round after round, on the same
# machine in one run, and prints each benchmark's median real time in both
# and their ratio (second / first): how a change moves the speed of what
# both builds measure.
#
#   bash bench/side_by_side.sh FIRST_KXV_BENCH SECOND_KXV_BENCH [FILTER] [ROUNDS]
#
# FILTER is a --benchmark_filter regex (default: the scan and the
# drawing); ROUNDS (default 7) runs of each, alternating.
set -euo pipefail

FIRST="$1"
SECOND="$2"
FILTER="${3:-^BM_(ScnFile|RenderPdf|RenderText|CvtPage)}"
ROUNDS="${4:-7}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT

for ((r = 0; r < ROUNDS; ++r)); do
  for side in first second; do
    bin="$FIRST"
    [ "$side" = second ] && bin="$SECOND"
    "$bin" --benchmark_filter="$FILTER" --benchmark_format=json \
      --benchmark_min_time=0.2 >"$OUT/$side.$r.json" 2>/dev/null
  done
done

python3 - "$OUT" "$ROUNDS" <<'PY'
import json, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
times = {"first": {}, "second": {}}
for side in times:
    for r in range(rounds):
        with open(f"{out}/{side}.{r}.json") as f:
            for b in json.load(f)["benchmarks"]:
                times[side].setdefault(b["name"], []).append(b["real_time"])
print(f"{'benchmark':44} {'first':>10} {'second':>10} {'ratio':>7}")
for name in times["first"]:
    if name not in times["second"]:
        continue
    a = statistics.median(times["first"][name])
    b = statistics.median(times["second"][name])
    print(f"{name:44} {a:10.3f} {b:10.3f} {b / a:7.3f}")
PY
