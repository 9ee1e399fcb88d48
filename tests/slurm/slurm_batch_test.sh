#!/bin/bash
# Runs contrib/slurm on a one-node Slurm of its own: munged on a private
# key and socket, slurmctld and slurmd with a generated slurm.conf, their
# own state and spool folders and ports, so that nothing of a Slurm the
# machine may run is touched. Submits the job array over a generated
# manifest, waits for the merge, checks every output and the merged
# report, and stops the daemons it started. Fails, saying why, when they
# cannot start.
#
#   slurm_batch_test.sh KXVIEW CONTRIB_DIR [FILES] [TASKS] [kxview batch options...]
set -uo pipefail
kxview="$1"
contrib="$2"
files="${3:-300}"
tasks="${4:-4}"
shift $(($# < 4 ? $# : 4))
batch_options=("$@")

fail() {
  echo "slurm test: $*" >&2
  for log in "$work"/*.log; do
    [[ -f "$log" ]] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

for tool in munged slurmctld slurmd sbatch squeue scontrol; do
  command -v "$tool" > /dev/null ||
    { echo "slurm test: $tool is missing; install slurm-wlm and munge (scripts/deps.sh)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kxv-slurm-XXXXXX")"
chmod 700 "$work"
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2> /dev/null
  done
  rm -rf "$work"
}
trap stop EXIT

# Two free ports, for slurmctld and slurmd.
read -r ctld_port slurmd_port < <(python3 - << 'PY'
import socket
ports = []
socks = []
for _ in range(2):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    ports.append(s.getsockname()[1])
    socks.append(s)
print(*ports)
PY
)

# munged with a key and a socket of its own.
mkdir -p "$work/munge"
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/key" bs=1024 count=1 status=none
chmod 400 "$work/munge/key"
munged --foreground --force --key-file="$work/munge/key" --socket="$work/munge/socket" \
  --pid-file="$work/munge/pid" --log-file="$work/munged.log" --seed-file="$work/munge/seed" \
  --num-threads=2 2>> "$work/munged.out.log" &
pids+=($!)
for _ in $(seq 50); do [[ -S "$work/munge/socket" ]] && break; sleep 0.1; done
[[ -S "$work/munge/socket" ]] || fail "munged did not start"

host="$(hostname -s)"
cpus="$(nproc)"
mkdir -p "$work/state" "$work/spool"
cat > "$work/slurm.conf" << CONF
ClusterName=kxvtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=kxv Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"

slurmctld -D -i -f "$SLURM_CONF" > "$work/slurmctld.out.log" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" > "$work/slurmd.out.log" 2>&1 &
pids+=($!)
ready=0
for _ in $(seq 100); do
  if scontrol show node "$host" 2> /dev/null | grep -Eq "State=(IDLE|MIXED|ALLOCATED)"; then
    ready=1
    break
  fi
  for pid in "${pids[@]}"; do kill -0 "$pid" 2> /dev/null || fail "a daemon ended at its start"; done
  sleep 0.2
done
((ready)) || fail "the node did not come up: $(scontrol show node "$host" 2>&1 | head -3)"

# A manifest of small files, each a page or two of its own.
mkdir -p "$work/in"
: > "$work/manifest.txt"
for ((i = 0; i < files; i++)); do
  { for ((l = 0; l <= i % 70; l++)); do echo "file $i line $l"; done; } > "$work/in/f$i.txt"
  echo "in/f$i.txt" >> "$work/manifest.txt"
done

start=$(date +%s.%N)
read -r array merge < <(KXVIEW="$kxview" bash "$contrib/submit.sh" "$work/manifest.txt" \
  "$work/out" "$tasks" --format txt "${batch_options[@]}") || fail "sbatch failed"
[[ -n "$merge" ]] || fail "the jobs were not submitted"
for _ in $(seq 600); do
  squeue -h -j "$array,$merge" 2> /dev/null | grep -q . || break
  sleep 0.2
done
squeue -h -j "$array,$merge" 2> /dev/null | grep -q . && fail "the jobs did not end in time"
seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')

report="$work/out/report.jsonl"
[[ -f "$report" ]] || fail "no merged report; merge log: $(cat "$work/out/merge.log" 2> /dev/null)"
lines=$(wc -l < "$report")
((lines == files)) || fail "the merged report has $lines lines, not $files"
ok=$(grep -c '"status":"ok"' "$report")
((ok == files)) || fail "$ok of $files files converted"
for ((i = 0; i < files; i++)); do
  grep -q "\"input\":\"in/f$i.txt\"" "$report" || fail "in/f$i.txt is not in the report"
  out="$work/out/in/f$i.txt"
  [[ -f "$out" ]] || fail "no output for in/f$i.txt"
  # The text output holds every line of its input.
  want=$((i % 70 + 1))
  got=$(grep -c "file $i line" "$out")
  ((got == want)) || fail "in/f$i.txt gave $got lines, not $want"
done
for ((t = 0; t < tasks; t++)); do
  [[ -s "$work/out/reports/report-$t.jsonl" ]] || fail "task $t wrote no report"
done
echo "slurm test: $files files on $tasks tasks in $seconds s, every output and the merged report as expected"
