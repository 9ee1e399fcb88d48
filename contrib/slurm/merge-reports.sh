#!/bin/bash
# The last step: the tasks' reports made into one, and a summary. A task
# counts as complete when its report is there, ends with a whole line, and
# its status file says that kxview ran to its end (0, or 2 when a file
# failed); given the manifest, every file it lists must have a line, and
# those without one are named. Exits with 2 when a file failed, a task is
# incomplete or a file is missing, as kxview batch does.
#
#   merge-reports.sh REPORTS_FOLDER TASKS MERGED_REPORT [MANIFEST]
set -euo pipefail
reports="$1"
tasks="$2"
merged="$3"
manifest="${4:-}"
incomplete=0
: > "$merged.part"
for ((i = 0; i < tasks; i++)); do
  report="$reports/report-$i.jsonl"
  if [[ ! -f "$report" ]]; then
    echo "merge-reports: task $i left no report in $reports" >&2
    incomplete=1
    continue
  fi
  if [[ -s "$report" && -n "$(tail -c 1 "$report")" ]]; then
    # Whole lines only: the cut last line, which has no newline, is left out.
    echo "merge-reports: task $i's report ends in a cut line (a full disk?); the line is left out" >&2
    head -n -1 "$report" >> "$merged.part"
    incomplete=1
  else
    cat "$report" >> "$merged.part"
  fi
  status_file="$reports/report-$i.status"
  if [[ ! -f "$status_file" ]]; then
    echo "merge-reports: task $i did not run to its end (stopped or killed): no $status_file" >&2
    incomplete=1
  else
    status="$(cat "$status_file")"
    if [[ "$status" != 0 && "$status" != 2 ]]; then
      echo "merge-reports: task $i ended with status $status; see its log" >&2
      incomplete=1
    fi
  fi
done
mv "$merged.part" "$merged"
files=$(wc -l < "$merged")
failed=$(grep -c '"status":"failed"' "$merged" || true)
missing=0
if [[ -n "$manifest" ]]; then
  # The manifest's inputs as the report names them: the line, or a JSON
  # line's "input".
  expected="$(sed -e 's/\r$//' -e '/^[[:space:]]*$/d' -e '/^[[:space:]]*#/d' "$manifest" |
    sed -E 's/^[[:space:]]*\{.*"input"[[:space:]]*:[[:space:]]*"([^"]*)".*$/\1/' | sort -u)"
  reported="$(sed -E 's/^\{"input":"([^"]*)".*$/\1/' "$merged" | sort -u)"
  while IFS= read -r name; do
    [[ -z "$name" ]] && continue
    echo "merge-reports: no line for $name: its task did not convert it" >&2
    missing=$((missing + 1))
  done < <(comm -23 <(printf '%s\n' "$expected") <(printf '%s\n' "$reported"))
fi
echo "merge-reports: $files files, $failed failed, $missing missing, in $merged"
if ((failed > 0 || missing > 0 || incomplete)); then exit 2; fi
