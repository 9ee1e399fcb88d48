#!/bin/bash
# Submits the conversion of a manifest as a job array of TASKS tasks and
# the merge of their reports as a job that runs once all of them ended.
# Prints the two job ids.
#
#   submit.sh MANIFEST OUTDIR TASKS [kxview batch options...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
manifest="$(realpath "$1")"
outdir="$(realpath -m "$2")"
tasks="$3"
shift 3
mkdir -p "$outdir/reports"
array=$(KXV_MANIFEST="$manifest" KXV_OUTDIR="$outdir" \
  sbatch --parsable --array="0-$((tasks - 1))" --chdir="$outdir" --export=ALL \
  "$here/kxview-batch.sbatch" "$@")
merge=$(sbatch --parsable --dependency="afterany:$array" --chdir="$outdir" \
  --job-name=kxview-merge --output="$outdir/merge.log" \
  --wrap="bash '$here/merge-reports.sh' '$outdir/reports' $tasks '$outdir/report.jsonl' '$manifest'")
echo "$array $merge"
