#!/bin/bash
# One task of a job array: converts its share of a manifest with
# 'kxview batch --shard', and writes a report of its own. Once kxview has
# ended, and only then, the task writes its exit status beside the report
# (report-I.status), so that the merge can tell a task that ran to its end
# from one that was stopped or killed.
#
#   KXV_MANIFEST  the manifest (a path a line, or JSON lines)
#   KXV_OUTDIR    the folder the outputs go to, shared by every task
#   KXV_REPORTS   the folder of the tasks' reports (default: KXV_OUTDIR/reports)
#   KXVIEW        the program (default: kxview on the PATH)
# Further arguments go to kxview batch (--format, --code-page, ...).
#SBATCH --job-name=kxview-batch
#SBATCH --output=kxview-batch-%A_%a.log
set -euo pipefail
: "${KXV_MANIFEST:?give the manifest in KXV_MANIFEST}"
: "${KXV_OUTDIR:?give the output folder in KXV_OUTDIR}"
: "${SLURM_ARRAY_TASK_ID:?run this as a job array: sbatch --array=0-N ...}"
reports="${KXV_REPORTS:-$KXV_OUTDIR/reports}"
mkdir -p "$reports"
# Task ids count from the array's first index; the shards from 0.
first="${SLURM_ARRAY_TASK_MIN:-0}"
shard=$((SLURM_ARRAY_TASK_ID - first))
rm -f "$reports/report-$shard.status"
status=0
"${KXVIEW:-kxview}" batch "$KXV_MANIFEST" -o "$KXV_OUTDIR" --quiet \
  --shard "$shard/$SLURM_ARRAY_TASK_COUNT" \
  --report "$reports/report-$shard.jsonl" "$@" || status=$?
# Written whole, so that a status file is never half there.
echo "$status" > "$reports/report-$shard.status.part"
mv "$reports/report-$shard.status.part" "$reports/report-$shard.status"
exit "$status"
