#!/usr/bin/env bash
# Two builds of kxview serve measured one after the other in one run, with
# and without slow clients, so that their figures compare:
#
#   bench/serve_compare.sh BUILD_DIR OTHER_KXVIEW FILE [SECONDS] [CLIENTS] [SLOW]
#
# BUILD_DIR holds this tree's kxv_serve_load and kxview; OTHER_KXVIEW is
# the program to compare it with (an older build), or several of them
# parted by ':', measured in that order before this tree's. ROUNDS=N
# (default 1) goes through them all N times, one build after the other
# each round, so that a machine whose load changes meanwhile weighs on
# each of them alike.
set -euo pipefail
build=$1 other=$2 file=$3 seconds=${4:-10} clients=${5:-50} slow=${6:-64}
load=$build/bin/kxv_serve_load
IFS=: read -r -a others <<< "$other"
for ((round = 1; round <= ${ROUNDS:-1}; round++)); do
  for n in 0 "$slow"; do
    for kxview in "${others[@]}" "$build/bin/kxview"; do
      echo "== round $round: $kxview, $n slow clients"
      KXV_SERVE_LOAD_KXVIEW=$kxview "$load" "$file" "$seconds" "$clients" "" 96 "$n" || true
    done
  done
done
