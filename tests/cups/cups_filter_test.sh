#!/bin/bash
# Prints through a CUPS of its own: a private cupsd (its own ServerRoot,
# spool, cache, state and logs, a Listen on a free 127.0.0.1 port and on
# a socket of its own, FileDevice Yes, User lp) with one queue, a file:
# device behind a PPD that passes PDF through, and kxv's MIME type,
# conversions and filter. Checks that lp of a line-printer file, of plain
# text and of standard input gives the pages kxview render draws, that
# cpi and kxv's options reach the page, that the job's log names the
# filter, that a job the filter refuses fails with its message, and that
# cupsfilter alone (no daemon) converts with it. Stops the daemon it
# started, also on failure. Skips (status 77) where cupsd cannot run as
# it must: not as root, or no cupsd.
#
#   cups_filter_test.sh KXVIEW KXVTOPDF SAMPLES_DIR MIME_DIR [print]
#
# With "print" it also runs `kxview print` against the same daemon.
set -uo pipefail
kxview="$1"
kxvtopdf="$2"
samples="$3"
mime="$4"
also="${5:-}"
bin="$(dirname "$kxvtopdf")"

skip() {
  echo "cups test skipped: $*" >&2
  exit 77
}
((EUID == 0)) || skip "cupsd runs its filters as the user lp only when started as root"
for tool in cupsd lp lpstat cupsfilter pdftotext; do
  command -v "$tool" > /dev/null ||
    skip "$tool is missing; install cups, cups-client, cups-filters, poppler-utils (scripts/deps.sh)"
done
id lp > /dev/null 2>&1 || skip "there is no user lp to run the filters as"

work="$(mktemp -d "${TMPDIR:-/tmp}/kxv-cups-XXXXXX")"
chmod 755 "$work"
pid=""
fail() {
  echo "cups test: $*" >&2
  for log in "$work"/log/error_log "$work"/cupsd.out.log; do
    [[ -f "$log" ]] && { echo "--- $log (last lines)" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}
stop() {
  if [[ -n "$pid" ]]; then
    kill "$pid" 2> /dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2> /dev/null
  fi
  [[ -n "${KXV_KEEP_CUPS_TEST:-}" ]] || rm -rf "$work"
}
trap stop EXIT
# A timeout's TERM (and ^C) ends the script through the EXIT trap, so the
# daemon is stopped then too.
trap 'exit 1' TERM INT

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
etc="$work/etc"
mkdir -p "$etc/ppd" "$work/spool/tmp" "$work/cache" "$work/state" "$work/log" "$work/out" \
  "$work/serverbin/filter"
chown -R lp:lp "$work/spool" "$work/cache" "$work/state" "$work/log" "$work/out"
chmod 710 "$work/spool"
chmod 1770 "$work/spool/tmp"

# The programs CUPS runs: the system's, and kxvtopdf with the libraries
# it is built with, copied where the user lp can reach and CUPS accepts
# them (owned by root, written by nobody else).
for entry in /usr/lib/cups/*; do
  [[ "$(basename "$entry")" == filter ]] || ln -s "$entry" "$work/serverbin/"
done
for entry in /usr/lib/cups/filter/*; do ln -s "$entry" "$work/serverbin/filter/"; done
cp "$kxvtopdf" "$work/serverbin/filter/kxvtopdf"
cp "$bin"/libkxv*.so "$work/serverbin/filter/"
chmod 755 "$work/serverbin" "$work/serverbin/filter" "$work/serverbin/filter/kxvtopdf"
cp "$mime/kxv.types" "$mime/kxv.convs" "$etc/"

cat > "$etc/cups-files.conf" << CONF
ServerRoot $etc
ServerBin $work/serverbin
DataDir /usr/share/cups
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
User lp
Group lp
SystemGroup root
FileDevice Yes
CONF
cat > "$etc/cupsd.conf" << CONF
LogLevel debug
MaxLogSize 0
Listen 127.0.0.1:$port
Listen $work/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
MaxJobs 0
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat > "$etc/ppd/kxvq.ppd" << 'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KXVQ.PPD"
*Manufacturer: "kxv"
*Product: "(kxv test queue)"
*ModelName: "kxv test queue"
*ShortNickName: "kxv test queue"
*NickName: "kxv test queue"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/pdf 0 -"
PPD
# kxvq, with the PPD, takes what kxvtopdf makes. A job that is PDF
# already would pass through it, and through a raw queue, with no
# program to write it out (cupsd itself does not copy a job's one file to
# a file: device), so kxview print's PDF goes to kxvraw, the default
# destination, whose PPD hands it to a program that copies it out.
sed -e 's/^\*cupsFilter2: .*/*cupsFilter: "application\/pdf 0 kxvtestcopy"/' \
  -e 's/kxv test queue/kxv copying test queue/' "$etc/ppd/kxvq.ppd" > "$etc/ppd/kxvraw.ppd"
printf '#!/bin/sh\nexec cat ${6:+"$6"}\n' > "$work/serverbin/filter/kxvtestcopy"
chmod 755 "$work/serverbin/filter/kxvtestcopy"
cat > "$etc/printers.conf" << CONF
<Printer kxvq>
PrinterId 1
Info kxv test queue
DeviceURI file://$work/out/job.pdf
State Idle
StateTime $(date +%s)
Accepting Yes
Shared No
ErrorPolicy abort-job
</Printer>
<DefaultPrinter kxvraw>
PrinterId 2
Info kxv raw test queue
DeviceURI file://$work/out/raw.pdf
State Idle
StateTime $(date +%s)
Accepting Yes
Shared No
ErrorPolicy abort-job
</DefaultPrinter>
CONF
chmod 600 "$etc/printers.conf"

cupsd -f -c "$etc/cupsd.conf" -s "$etc/cups-files.conf" > "$work/cupsd.out.log" 2>&1 &
pid=$!
export CUPS_SERVER="$work/cups.sock"
ready=0
for _ in $(seq 100); do
  kill -0 "$pid" 2> /dev/null || fail "cupsd ended at its start"
  if [[ -S "$work/cups.sock" ]] && lpstat -p kxvq > /dev/null 2>&1; then
    ready=1
    break
  fi
  sleep 0.1
done
((ready)) || fail "cupsd did not answer on $work/cups.sock"

# Submits a job with lp (the file, or standard input with "-"); answers
# its number once it has ended: completed, or stopped by a filter's
# failure.
submit() {
  local file="$1"
  shift
  local said
  if [[ "$file" == - ]]; then
    said="$(lp -d kxvq "$@" 2>&1)" || fail "lp from standard input failed: $said"
  else
    said="$(lp -d kxvq "$@" "$file" 2>&1)" || fail "lp $* $file failed: $said"
  fi
  local id="${said#request id is kxvq-}"
  id="${id%% *}"
  [[ "$id" =~ ^[0-9]+$ ]] || fail "lp said no job id: $said"
  local ended="\[Job $id\] Job (completed|stopped|aborted|canceled)"
  for _ in $(seq 600); do
    grep -Eq "$ended" "$work/log/error_log" && break
    sleep 0.05
  done
  grep -Eq "$ended" "$work/log/error_log" || fail "job $id did not end in time"
  echo "$id"
}

# The job's PDF, kept under NAME.pdf; fails unless job ID ran kxvtopdf.
take() {
  local id="$1" name="$2"
  grep -q "\[Job $id\] Started filter .*/kxvtopdf" "$work/log/error_log" ||
    fail "job $id did not run kxvtopdf"
  grep -q "\[Job $id\] Job completed" "$work/log/error_log" || fail "job $id did not complete"
  [[ -s "$work/out/job.pdf" ]] || fail "job $id wrote no PDF"
  mv "$work/out/job.pdf" "$work/$name.pdf"
}

# What kxview render draws for FILE with OPTIONS, as NAME.pdf.
render() {
  local file="$1" name="$2"
  shift 2
  env XDG_CONFIG_HOME="$work/none" KXV_SYSCONFDIR="$work/none" \
    "$kxview" render "$file" -o "$work/$name.pdf" -q "$@" || fail "kxview render $file $* failed"
}

# The text of NAME.pdf; with -bbox, its pages and words with where they
# lie, without the title and dates.
text_of() {
  if [[ "${2:-}" == -bbox ]]; then
    pdftotext -bbox "$work/$1.pdf" - | grep -E "<(page|word) "
  else
    pdftotext "$work/$1.pdf" -
  fi
}

same_text() {
  local a="$1" b="$2" how="${3:-}"
  cmp -s <(text_of "$a" "$how") <(text_of "$b" "$how") ||
    fail "the text of $a differs from $b's: $(diff <(text_of "$a" "$how") \
      <(text_of "$b" "$how") | head -5)"
}

# A line-printer file (escape sequences, a DC2), found by its content.
id=$(submit "$samples/report.prn") || exit 1
take "$id" lp_report
grep -q "\[Job $id\] .*application/vnd.kxv-lineprinter" "$work/log/error_log" ||
  fail "job $id was not typed application/vnd.kxv-lineprinter"
render "$samples/report.prn" kxview_report
same_text lp_report kxview_report
pdftotext "$work/lp_report.pdf" - | grep -q "QUARTERLY INVENTORY REPORT" ||
  fail "the printed report lacks its title"

# The same from standard input.
id=$(submit - < "$samples/report.prn") || exit 1
take "$id" lp_stdin
same_text lp_stdin kxview_report

# Plain text goes to kxvtopdf too, not to texttopdf.
printf 'plain line one\nplain line two\n' > "$work/plain.txt"
chmod 644 "$work/plain.txt"
id=$(submit "$work/plain.txt") || exit 1
take "$id" lp_plain
render "$work/plain.txt" kxview_plain
same_text lp_plain kxview_plain

# cpi reaches the page: 12 selects the printer's 12-pitch font, as
# --point-size 0 does; 10 the point size that gives 10 characters an
# inch, whose words lie elsewhere than the default font's. (The report
# sets its own pitch; plain text keeps the one it is given.)
id=$(submit "$work/plain.txt" -o cpi=12) || exit 1
take "$id" lp_cpi12
render "$work/plain.txt" kxview_cpi12 --point-size 0
same_text lp_cpi12 kxview_cpi12 -bbox
id=$(submit "$work/plain.txt" -o cpi=10) || exit 1
take "$id" lp_cpi10
render "$work/plain.txt" kxview_cpi10 --point-size 12
same_text lp_cpi10 kxview_cpi10 -bbox
cmp -s <(text_of lp_cpi10 -bbox) <(text_of lp_plain -bbox) &&
  fail "cpi=10 did not change the page"

# kxv-code-page=437: the box-drawing bytes of code page 437.
printf '\xc9\xcd\xcd\xbb\r\n\xba\xb0\xb1\xba\r\n\xc8\xcd\xcd\xbc\r\n' > "$work/box.txt"
chmod 644 "$work/box.txt"
id=$(submit "$work/box.txt" -o kxv-code-page=437) || exit 1
take "$id" lp_437
render "$work/box.txt" kxview_437 --code-page 437
same_text lp_437 kxview_437
pdftotext "$work/lp_437.pdf" - | grep -q "╔══╗" || fail "code page 437 did not reach the page"

# A job the filter refuses fails, with the filter's message in its log.
id=$(submit "$samples/report.prn" -o kxv-code-page=12345) || exit 1
grep -q "\[Job $id\] .*kxvtopdf: code page 12345 is not offered" "$work/log/error_log" ||
  fail "job $id did not log the filter's message"
grep -q "\[Job $id\] Job stopped due to filter errors" "$work/log/error_log" ||
  fail "the refused job $id did not fail"
cancel "kxvq-$id" 2> /dev/null
rm -f "$work/out/job.pdf"

# The filter alone, reading standard input as a filter first in a chain
# does, and refusing a call that is not a filter's.
"$kxvtopdf" 1 user title 1 "" < "$samples/report.prn" > "$work/stdin_filter.pdf" \
  2> "$work/log/stdin_filter.log" || fail "kxvtopdf from standard input failed"
same_text stdin_filter kxview_report
grep -q "^INFO: kxvtopdf: 4 pages drawn$" "$work/log/stdin_filter.log" ||
  fail "kxvtopdf did not say the pages it drew: $(cat "$work/log/stdin_filter.log")"
"$kxvtopdf" 1 user title > /dev/null 2> "$work/log/usage.log" && fail "kxvtopdf ran with 3 arguments"
grep -q "^ERROR: kxvtopdf: usage: " "$work/log/usage.log" || fail "kxvtopdf said no usage"

# cupsfilter, without the daemon, through the same configuration.
cupsfilter -c "$etc/cups-files.conf" -m application/pdf "$samples/report.prn" \
  > "$work/cupsfilter.pdf" 2> "$work/log/cupsfilter.log" ||
  fail "cupsfilter failed: $(tail -n 5 "$work/log/cupsfilter.log")"
grep -q "kxvtopdf" "$work/log/cupsfilter.log" || fail "cupsfilter did not run kxvtopdf"
same_text cupsfilter kxview_report

if [[ "$also" == print ]]; then
  source "$(dirname "$0")/kxview_print_checks.sh"
fi

echo "cups test: lp, lp from standard input, plain text, cpi, kxv-code-page, a refused job,"  \
  "cupsfilter${also:+ and kxview print} all drew kxv's pages"
