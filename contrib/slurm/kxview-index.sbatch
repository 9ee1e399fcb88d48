#!/bin/bash
# One task of a job array that indexes folders into one PostgreSQL
# archive: 'kxview index --shard' over the same paths on every task, each
# its share of the files, all writing into the one database at once.
#
#   KXV_ARCHIVE   the archive, postgresql://... (an SQLite file takes one
#                 writer at a time: use it with a single task)
#   KXVIEW        the program (default: kxview on the PATH)
# The arguments are the files and folders, then any kxview index options
# (--include, --exclude, --jobs, the layout settings).
#SBATCH --job-name=kxview-index
#SBATCH --output=kxview-index-%A_%a.log
set -euo pipefail
: "${KXV_ARCHIVE:?give the archive in KXV_ARCHIVE, postgresql://...}"
: "${SLURM_ARRAY_TASK_ID:?run this as a job array: sbatch --array=0-N ...}"
(($# > 0)) || { echo "kxview-index: give the files and folders to index" >&2; exit 2; }
# Task ids count from the array's first index; the shards from 0.
first="${SLURM_ARRAY_TASK_MIN:-0}"
shard=$((SLURM_ARRAY_TASK_ID - first))
exec "${KXVIEW:-kxview}" index "$@" --db "$KXV_ARCHIVE" --quiet \
  --shard "$shard/$SLURM_ARRAY_TASK_COUNT"
