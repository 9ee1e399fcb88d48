#!/bin/bash
# contrib/slurm/merge-reports.sh over the reports tasks leave behind: whole
# runs, a task that was killed, a report cut mid-line, a task that left
# nothing. Each case gives the exit status and what the merge must say.
#
#   merge_reports_test.sh CONTRIB_DIR
set -uo pipefail
merge="$1/merge-reports.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/kxv-merge-XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0

line() { printf '{"input":"%s","output":"o/%s.pdf","pages":1,"bytes":9,"seconds":0.1,"status":"%s","message":null}\n' "$1" "$1" "${2:-ok}"; }

# Three tasks over a manifest of nine files, f0 to f8; task t takes every
# third from the t-th. `write_task T STATUS [FILES]` writes task T's report
# of those files (all of its share by default) and its status file, unless
# STATUS is "none".
setup() {
  rm -rf "$work/r" && mkdir -p "$work/r"
  : > "$work/manifest.txt"
  for ((k = 0; k < 9; k++)); do echo "f$k" >> "$work/manifest.txt"; done
}
write_task() {
  local t="$1" status="$2" count="${3:-3}" n=0
  : > "$work/r/report-$t.jsonl"
  for ((k = t; k < 9 && n < count; k += 3, n++)); do line "f$k" >> "$work/r/report-$t.jsonl"; done
  [[ "$status" == none ]] || echo "$status" > "$work/r/report-$t.status"
}

check() {
  local name="$1" want_status="$2" want_text="$3"
  local out status
  out="$(bash "$merge" "$work/r" 3 "$work/merged.jsonl" "$work/manifest.txt" 2>&1)"
  status=$?
  if [[ "$status" != "$want_status" || "$out" != *"$want_text"* ]]; then
    echo "FAILED: $name: status $status (want $want_status), output:" >&2
    echo "$out" >&2
    echo "(wanted: $want_text)" >&2
    failures=$((failures + 1))
  fi
  # Every line of the merged report is whole.
  if [[ -s "$work/merged.jsonl" && -n "$(tail -c 1 "$work/merged.jsonl")" ]]; then
    echo "FAILED: $name: the merged report ends in a cut line" >&2
    failures=$((failures + 1))
  fi
}

setup; write_task 0 0; write_task 1 0; write_task 2 2
check "every task complete" 0 "9 files, 0 failed, 0 missing"

setup; write_task 0 0; write_task 1 none 1; write_task 2 0
check "a task killed after one file" 2 "task 1 did not run to its end"
check "a task killed after one file, its files named" 2 "no line for f4"

setup; write_task 0 0; write_task 1 0; write_task 2 0
printf '{"input":"f8","output":"o/f8.pd' >> "$work/r/report-2.jsonl"
check "a report cut mid-line" 2 "task 2's report ends in a cut line"

setup; write_task 0 0; write_task 2 0
check "a task that left nothing" 2 "task 1 left no report"
check "a task that left nothing, its files named" 2 "no line for f7"

setup; write_task 0 0; write_task 1 137; write_task 2 0
check "a task that ended badly" 2 "task 1 ended with status 137"

if ((failures > 0)); then exit 1; fi
echo "merge-reports test: every case as expected"
