#!/bin/bash
# The archive's figures, side by side in one run: index throughput on all
# cores, the index's size against the text's, a run again with nothing
# changed, and the time of a query for a word on one page, at p50 and p99
# over RUNS queries (several words in turn), with SQLite and (with
# --postgres) PostgreSQL, against 'kxview search' over the same files,
# whose hits must be the same. Each query's time is given twice: the
# command's, as a user waits for it (the program's start included), and
# the search's own inside one process (kxv_archive_query beside KXVIEW);
# the program's start alone ('kxview --version') stands beside them.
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
query="$(dirname "$kxview")/kxv_archive_query"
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
runs="${args[2]:-50}"
[[ -x "$query" ]] || { echo "archive bench: build kxv_archive_query beside $kxview" >&2; exit 1; }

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

# Words no report holds, each planted on one page of one file.
needles=(zyxwvneedle qjxkvplum wqzfjkiwi xzvqbmango jqwxzlemon)
echo "writing $files files of about $size bytes..." >&2
python3 "$here/make_reports.py" "$work/in" "$files" "$size" "$(IFS=,; echo "${needles[*]}")" > "$work/needles" ||
  fail "the generator failed"
text_bytes=$(du -sb "$work/in" | cut -f1)
cores=$(nproc)

# p50 and p99 of the seconds in the file $1, in milliseconds.
p50_p99() {
  sort -n "$1" | grep . | awk '{ v[NR] = $1 } END {
    i50 = int(NR * 0.50 + 0.999); i99 = int(NR * 0.99 + 0.999); if (i99 > NR) i99 = NR;
    printf "%.1f ms p50, %.1f ms p99", v[i50] * 1000, v[i99] * 1000 }'
}

# RUNS runs of a command, the needles in turn as its last argument.
command_times() {
  local t
  : > "$work/times"
  for ((i = 0; i < runs; i++)); do
    t=$(now)
    "$@" "${needles[i % ${#needles[@]}]}" > /dev/null
    since "$t" >> "$work/times"
    echo >> "$work/times"
  done
  p50_p99 "$work/times"
}

startup() {
  local t
  : > "$work/start"
  for ((i = 0; i < runs; i++)); do
    t=$(now)
    "$kxview" --version > /dev/null
    since "$t" >> "$work/start"
    echo >> "$work/start"
  done
  p50_p99 "$work/start"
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
  for n in "${needles[@]}"; do
    found="$("$kxview" search --db "$db" -q "$n")"
    [[ "$found" == "$(cat "$work/direct-$n")" ]] || fail "$name: the archive's hits of $n '$found' differ from the files'"
  done
  printf '%-12s index %6.1f s  %6.1f MB/s  run again %.2f s\n' "$name" "$seconds" \
    "$(awk -v b="$text_bytes" -v s="$seconds" 'BEGIN { print b / s / 1e6 }')" "$again"
  printf '%-12s query: command %s; in the process %s\n' "$name" \
    "$(command_times "$kxview" search --db "$db" -q)" \
    "$("$query" "$db" "$runs" "${needles[@]}" 2>&1 > /dev/null)"
}

size_line() {
  printf '%-12s size %.1f MB = %.2f of the text\n' "$1" "$(awk -v b="$2" 'BEGIN { print b / 1e6 }')" \
    "$(awk -v a="$2" -v b="$text_bytes" 'BEGIN { print a / b }')"
}

echo "searching the files directly..." >&2
mapfile -t all < <(find "$work/in" -type f | sort)
direct_seconds=""
k=0
while read -r needle_file needle_page; do
  n="${needles[k]}"
  t=$(now)
  "$kxview" search -q --text "$n" "${all[@]}" > "$work/direct-$n"
  direct_seconds+="$(since "$t") "
  [[ "$(cat "$work/direct-$n")" == "$needle_file:$needle_page:"* ]] ||
    fail "the files' search found '$(cat "$work/direct-$n")', not page $needle_page of $needle_file"
  k=$((k + 1))
done < "$work/needles"

echo "files: $files, text: $(awk -v b="$text_bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }'), cores: $cores, $runs queries each, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s search over the files, each word once: %s s\n' "files" "$direct_seconds"
printf '%-12s the program'"'"'s start alone: %s\n' "kxview" "$(startup)"
report_store sqlite "$work/archive.db"
size_line sqlite "$(du -cb "$work"/archive.db* | tail -n 1 | cut -f1)"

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
  size_line postgresql "$(psql -X -A -t -h "$work/sock" -p "$port" -U postgres -d kxv -c "SELECT pg_database_size('kxv')")"
fi
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
