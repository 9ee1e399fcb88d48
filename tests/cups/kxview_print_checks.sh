# kxview print against the daemon of cups_filter_test.sh, which sources
# this with its helpers (fail, render, same_text) and CUPS_SERVER set.

# Runs kxview print with ARGS; answers the job's number once it ended,
# after checking that kxview said it as lp does.
print_job() {
  local said
  said="$(env HOME="$work/home" XDG_CONFIG_HOME="$work/none" KXV_SYSCONFDIR="$work/none" \
    "$kxview" print "$@" 2> "$work/print.err")" ||
    fail "kxview print $* failed: $(cat "$work/print.err")"
  [[ "$said" =~ ^request\ id\ is\ kxvraw-([0-9]+)\ \(([0-9]+)\ file\(s\)\)$ ]] ||
    fail "kxview print $* said '$said', not lp's 'request id is kxvraw-N (M file(s))'"
  local id="${BASH_REMATCH[1]}"
  local ended="\\[Job $id\\] Job (completed|stopped|aborted|canceled)"
  for _ in $(seq 600); do
    grep -Eq "$ended" "$work/log/error_log" && break
    sleep 0.05
  done
  grep -q "\[Job $id\] Job completed" "$work/log/error_log" || fail "print job $id did not complete"
  echo "$id ${BASH_REMATCH[2]}"
}

# The job's PDF as NAME.pdf: kxview sent PDF, which no filter of kxv's
# changed.
take_printed() {
  local id="$1" name="$2"
  grep -q "\[Job $id\] .*File of type application/pdf queued" "$work/log/error_log" ||
    fail "print job $id was not sent as PDF"
  grep -q "\[Job $id\] Started filter .*/kxvtopdf" "$work/log/error_log" &&
    fail "print job $id went through kxvtopdf again"
  [[ -s "$work/out/raw.pdf" ]] || fail "print job $id wrote no PDF"
  mv "$work/out/raw.pdf" "$work/$name.pdf"
}

mkdir -p "$work/home"

# On the queue named, and on the default destination.
read -r id files < <(print_job -d kxvraw "$samples/report.prn") || exit 1
((files == 1)) || fail "kxview print of one file said $files files"
take_printed "$id" print_named
same_text print_named kxview_report
read -r id files < <(print_job "$samples/report.prn") || exit 1
take_printed "$id" print_default
same_text print_default kxview_report

# Standard input, pages and copies.
read -r id files < <(print_job -d kxvraw --pages 2 -n 3 < "$samples/report.prn") || exit 1
take_printed "$id" print_pages
render "$samples/report.prn" kxview_page2 --pages 2
same_text print_pages kxview_page2
grep -q "\[Job $id\] argv\[4\]=\"3\"" "$work/log/error_log" || fail "print job $id lost its 3 copies"

# Several files: one job, a document each.
read -r id files < <(print_job -d kxvraw "$samples/report.prn" "$work/plain.txt") || exit 1
((files == 2)) || fail "kxview print of two files said $files files"
rm -f "$work/out/raw.pdf"

# A queue that is not there: no job, and a message that says so.
if env HOME="$work/home" "$kxview" print -d no-such-queue "$samples/report.prn" \
  > "$work/print.out" 2> "$work/print.err"; then
  fail "kxview print on a missing queue succeeded"
fi
grep -q "there is no printer or class 'no-such-queue'" "$work/print.err" ||
  fail "kxview print on a missing queue said: $(cat "$work/print.err")"
[[ -s "$work/print.out" ]] && fail "kxview print on a missing queue said a job id"
