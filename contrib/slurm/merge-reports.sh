#!/bin/bash
# The last step: the tasks' reports made into one, and a summary. Exits
# with 2 when a file failed or a task left no report, as kxview batch does.
#
#   merge-reports.sh REPORTS_FOLDER TASKS MERGED_REPORT
set -euo pipefail
reports="$1"
tasks="$2"
merged="$3"
missing=0
: > "$merged.part"
for ((i = 0; i < tasks; i++)); do
  if [[ -f "$reports/report-$i.jsonl" ]]; then
    cat "$reports/report-$i.jsonl" >> "$merged.part"
  else
    echo "merge-reports: task $i left no report in $reports" >&2
    missing=1
  fi
done
mv "$merged.part" "$merged"
files=$(wc -l < "$merged")
failed=$(grep -c '"status":"failed"' "$merged" || true)
echo "merge-reports: $files files, $failed failed, in $merged"
if ((failed > 0 || missing)); then exit 2; fi
