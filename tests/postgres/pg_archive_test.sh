#!/bin/bash
# kxview index and search --db on a PostgreSQL server of the test's own:
# initdb into a temporary folder as the user postgres, pg_ctl on a private
# socket folder and 127.0.0.1 port, the pg_trgm extension made, the server
# stopped at the end. Four shards index into the one database at once;
# search --db on it must answer as on an SQLite archive of the same files
# and as search over the files; a file gone leaves it; a run killed in its
# middle leaves it answering and the next run completes it. Fails with the
# server's log when the server cannot start.
#
#   pg_archive_test.sh KXVIEW GENERATOR
set -uo pipefail
kxview="$1"
generator="$2"

bindir="$(ls -d /usr/lib/postgresql/*/bin 2> /dev/null | sort -V | tail -n 1)"
[[ -x "$bindir/initdb" && -x "$bindir/pg_ctl" ]] ||
  { echo "postgres test: initdb and pg_ctl are missing; install postgresql (scripts/deps.sh)" >&2; exit 1; }
id postgres > /dev/null 2>&1 ||
  { echo "postgres test: there is no user postgres; install postgresql (scripts/deps.sh)" >&2; exit 1; }
as_postgres() {
  if [[ "$(id -un)" == postgres ]]; then "$@"; else runuser -u postgres -- "$@"; fi
}

work="$(mktemp -d "${TMPDIR:-/tmp}/kxv-pg-XXXXXX")"
chmod 755 "$work"
mkdir -p "$work/data" "$work/sock"
chown postgres "$work/data" "$work/sock" 2> /dev/null
started=0
fail() {
  echo "postgres test: $*" >&2
  [[ -f "$work/server.log" ]] && { echo "--- server log" >&2; tail -n 30 "$work/server.log" >&2; }
  exit 1
}
stop() {
  ((started)) && as_postgres "$bindir/pg_ctl" -D "$work/data" -m immediate -w stop > /dev/null 2>&1
  rm -rf "$work"
}
trap stop EXIT

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
as_postgres "$bindir/initdb" -D "$work/data" -U postgres --auth=trust -E UTF8 --locale=C \
  --no-sync > "$work/initdb.log" 2>&1 || fail "initdb failed: $(tail -n 5 "$work/initdb.log")"
: > "$work/server.log"
chown postgres "$work/server.log"
as_postgres "$bindir/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 \
  -o "-k $work/sock -p $port -c listen_addresses=127.0.0.1 -c fsync=off" start > /dev/null 2>&1 ||
  fail "the server did not start"
started=1
psql_do() { psql -X -q -h "$work/sock" -p "$port" -U postgres -v ON_ERROR_STOP=1 "$@"; }
psql_do -d postgres -c "CREATE DATABASE kxv" || fail "could not make the database"
psql_do -d kxv -c "CREATE EXTENSION pg_trgm" || fail "pg_trgm is missing; install postgresql-contrib"
pg="postgresql://postgres@127.0.0.1:$port/kxv"

# Reports, and a file of overstrikes and accents.
mkdir -p "$work/in"
read -r needle_file needle_page < <(python3 "$generator" "$work/in" 40 60000 pgneedle) ||
  fail "the generator failed"
printf 'N\bNA\bAM\bME\bE: caf\xc3\xa9\n_\bt_\bo_\bt_\ba_\bl\nzax\b_b ab\bcd\n\fABC\rXYZ\n' > "$work/in/struck.txt"

pids=()
for i in 0 1 2 3; do
  "$kxview" index "$work/in" --db "$pg" --shard "$i/4" --jobs 2 -q > "$work/shard$i.out" 2>&1 &
  pids+=($!)
done
for i in 0 1 2 3; do
  wait "${pids[$i]}" || fail "shard $i failed: $(cat "$work/shard$i.out")"
done
"$kxview" index "$work/in" --db "$work/a.db" -q > /dev/null || fail "the SQLite index failed"

# search over the files, on PostgreSQL and on SQLite: the same lines and
# exit status, for every text in each of the forms given.
same_for() {
  local form="$1" files
  shift
  mapfile -t files < <(find "$work/in" -type f | sort)
  for text in "$@"; do
    # shellcheck disable=SC2086
    direct="$("$kxview" search -q $form --text "$text" "${files[@]}")"
    s1=$?
    # shellcheck disable=SC2086
    on_pg="$("$kxview" search -q --db "$pg" $form --text "$text")"
    s2=$?
    # shellcheck disable=SC2086
    on_sqlite="$("$kxview" search -q --db "$work/a.db" $form --text "$text")"
    s3=$?
    [[ $s1 == "$s2" && $s1 == "$s3" ]] || fail "'$text' $form: exit $s1 over the files, $s2 on PostgreSQL, $s3 on SQLite"
    [[ "$direct" == "$on_pg" ]] || fail "'$text' $form: PostgreSQL answers otherwise than the files"
    [[ "$direct" == "$on_sqlite" ]] || fail "'$text' $form: SQLite answers otherwise than the files"
  done
}
same_answers() {
  # Texts of one and two characters are searched for in every file.
  same_for "-c" e ab
  same_for "" pgneedle NAME total acd XYZ CXY za_b "ledger tot" absent
  same_for "-i --ignore-accents" "caf$(printf '\xc3\xa9')" pgneedle "ZA_B"
  same_for "--json" pgneedle NAME
}
same_answers
# Each file keeps the code page and form its run laid it out with: the
# accented file its UTF-8, the reports their code page and the printer's
# form.
kept="$(psql_do -d kxv -At -c "SELECT count(*) FROM kxv_files WHERE code_page IS NULL OR lines_per_page IS NULL")"
[[ "$kept" == 0 ]] || fail "$kept files were indexed without the code page and form they were read with"
struck_cp="$(psql_do -d kxv -At -c "SELECT code_page FROM kxv_files WHERE path LIKE '%/struck.txt'")"
[[ "$struck_cp" == 1208 ]] || fail "the accented file was read as code page '$struck_cp', not UTF-8 (1208)"
found="$("$kxview" search -q --db "$pg" pgneedle)"
[[ "$found" == "$needle_file:$needle_page:"* ]] || fail "the needle is at '$found', not on page $needle_page of $needle_file"

# A file gone leaves the archive in the run of the first shard.
rm "$work/in/struck.txt"
"$kxview" index "$work/in" --db "$pg" --shard 0/4 -q > "$work/again.out" 2>&1 || fail "the run again failed"
grep -q " 1 removed" "$work/again.out" || fail "the gone file was not removed: $(cat "$work/again.out")"
[[ -z "$("$kxview" search -q --db "$pg" NAME)" ]] || fail "the gone file is still found"

# Killed in the middle of a run, it still answers; the next run completes it.
python3 "$generator" "$work/in/more" 150 60000 pgmore > /dev/null
"$kxview" index "$work/in" --db "$pg" --jobs 2 -q > /dev/null 2>&1 &
run=$!
sleep 1
kill -9 "$run" 2> /dev/null
wait "$run" 2> /dev/null
[[ "$("$kxview" search -q --db "$pg" pgneedle)" == "$found" ]] || fail "after the kill, the needle is not where it was"
"$kxview" index "$work/in" --db "$pg" -q > /dev/null || fail "the run after the kill failed"
"$kxview" index "$work/in" --db "$work/a.db" -q > /dev/null || fail "the SQLite run again failed"
same_answers
echo "postgres test: 4 shards at once, $(find "$work/in" -type f | wc -l) files, answers as over the files"
