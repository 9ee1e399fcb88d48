#!/bin/bash
# The archive's figures, side by side in one run: index throughput on all
# cores, the index's size against the text's, a run again with nothing
# changed, and the time of a query for a word on one page, at p50 and p99
# over RUNS queries, with SQLite and (with --postgres) PostgreSQL, against
# 'kxview search' over the same files, whose hits must be the same.
#
#   archive_bench.sh KXVIEW [FILES [SIZE [RUNS]]] [--postgres [SHARDS]]
#
# FILES report files of about SIZE bytes (default 10000 of 200000: 2 GB)
# are written by make_reports.py into a temporary folder, removed at the
# end. With --postgres a server of the run's own is started as the tests
# start it (initdb as postgres, a private socket and port) and stopped,
# and SHARDS index runs (default 4) fill it at once.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
kxview="$1"
shift
postgres=0
shards=4
args=()
for a in "$@"; do
  if [[ "$a" == --postgres ]]; then
    postgres=1
  elif ((postgres)) && [[ "$a" =~ ^[0-9]+$ ]]; then
    shards="$a"
  else
    args+=("$a")
  fi
done
files="${args[0]:-10000}"
size="${args[1]:-200000}"
runs="${args[2]:-100}"

work="$(mktemp -d "${TMPDIR:-/tmp}/kxv-archive-bench-XXXXXX")"
chmod 755 "$work"
bindir="$(ls -d /usr/lib/postgresql/*/bin 2> /dev/null | sort -V | tail -n 1)"
started=0
stop() {
  ((started)) && runuser -u postgres -- "$bindir/pg_ctl" -D "$work/pg" -m immediate -w stop > /dev/null 2>&1
  rm -rf "$work"
}
trap stop EXIT
fail() { echo "archive bench: $*" >&2; exit 1; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

echo "writing $files files of about $size bytes..." >&2
read -r needle_file needle_page < <(python3 "$here/make_reports.py" "$work/in" "$files" "$size" zyxwvneedle) ||
  fail "the generator failed"
text_bytes=$(du -sb "$work/in" | cut -f1)
cores=$(nproc)

# Seconds of each of RUNS runs of a command, sorted; p50 and p99 of them.
percentiles() {
  local t
  : > "$work/times"
  for ((i = 0; i < runs; i++)); do
    t=$(now)
    "$@" > /dev/null
    since "$t" >> "$work/times"
    echo >> "$work/times"
  done
  sort -n "$work/times" | grep . | awk '{ v[NR] = $1 } END {
    p50 = v[int((NR + 1) * 0.50)]; i99 = int(NR * 0.99 + 0.999); if (i99 > NR) i99 = NR;
    printf "%.1f ms p50, %.1f ms p99", p50 * 1000, v[i99] * 1000 }'
}

# An index run into `db`: one process on all cores, or SHARDS processes
# that share the files (PostgreSQL takes several writers at once).
report_store() {
  local name="$1" db="$2" shards="${3:-1}" pids=()
  t=$(now)
  if ((shards == 1)); then
    "$kxview" index "$work/in" --db "$db" -q > "$work/index.out" || fail "$name: the index run failed"
  else
    local jobs=$(((cores + shards - 1) / shards))
    for ((i = 0; i < shards; i++)); do
      "$kxview" index "$work/in" --db "$db" -q --shard "$i/$shards" --jobs "$jobs" > "$work/index$i.out" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || fail "$name: a shard failed"; done
  fi
  seconds=$(since "$t")
  t=$(now)
  "$kxview" index "$work/in" --db "$db" -q > "$work/again.out" || fail "$name: the run again failed"
  again=$(since "$t")
  grep -q "^0 indexed" "$work/again.out" || fail "$name: the run again indexed files: $(cat "$work/again.out")"
  found="$("$kxview" search --db "$db" -q zyxwvneedle)"
  [[ "$found" == "$direct" ]] || fail "$name: the archive's hits '$found' differ from the files' '$direct'"
  printf '%-12s index %6.1f s  %6.1f MB/s  run again %.2f s  query %s\n' "$name" "$seconds" \
    "$(awk -v b="$text_bytes" -v s="$seconds" 'BEGIN { print b / s / 1e6 }')" "$again" \
    "$(percentiles "$kxview" search --db "$db" -q zyxwvneedle)"
}

echo "searching the files directly..." >&2
mapfile -t all < <(find "$work/in" -type f | sort)
t=$(now)
direct="$("$kxview" search -q --text zyxwvneedle "${all[@]}")"
direct_seconds=$(since "$t")
[[ "$direct" == "$needle_file:$needle_page:"* ]] || fail "the files' search found '$direct', not page $needle_page of $needle_file"

echo "files: $files, text: $(awk -v b="$text_bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }'), cores: $cores, $runs queries each"
printf '%-12s search over the files %.2f s (one run)\n' "files" "$direct_seconds"
report_store sqlite "$work/archive.db"
db_bytes=$(du -cb "$work"/archive.db* | tail -n 1 | cut -f1)
printf '%-12s size %.1f MB = %.2f of the text\n' sqlite "$(awk -v b="$db_bytes" 'BEGIN { print b / 1e6 }')" \
  "$(awk -v a="$db_bytes" -v b="$text_bytes" 'BEGIN { print a / b }')"

if ((postgres)); then
  mkdir -p "$work/pg" "$work/sock"
  chown postgres "$work/pg" "$work/sock"
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  runuser -u postgres -- "$bindir/initdb" -D "$work/pg" -U postgres --auth=trust -E UTF8 --locale=C \
    --no-sync > "$work/initdb.log" 2>&1 || fail "initdb failed: $(tail -n 5 "$work/initdb.log")"
  touch "$work/server.log"
  chown postgres "$work/server.log"
  runuser -u postgres -- "$bindir/pg_ctl" -D "$work/pg" -l "$work/server.log" -w -t 60 \
    -o "-k $work/sock -p $port -c listen_addresses=127.0.0.1" start > /dev/null 2>&1 ||
    fail "the server did not start: $(tail -n 20 "$work/server.log")"
  started=1
  psql -X -q -h "$work/sock" -p "$port" -U postgres -d postgres -c "CREATE DATABASE kxv" || fail "no database"
  psql -X -q -h "$work/sock" -p "$port" -U postgres -d kxv -c "CREATE EXTENSION pg_trgm" || fail "no pg_trgm"
  report_store "pg $shards shards" "postgresql://postgres@127.0.0.1:$port/kxv" "$shards"
  pg_bytes=$(psql -X -A -t -h "$work/sock" -p "$port" -U postgres -d kxv -c "SELECT pg_database_size('kxv')")
  printf '%-12s size %.1f MB = %.2f of the text\n' postgresql "$(awk -v b="$pg_bytes" 'BEGIN { print b / 1e6 }')" \
    "$(awk -v a="$pg_bytes" -v b="$text_bytes" 'BEGIN { print a / b }')"
fi
