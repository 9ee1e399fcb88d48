#!/usr/bin/env python3
"""Measures kxview against the reference tools and prints one table.

Called by bench/compare.sh, which installs the tools, builds kxview and
writes the documents first. Every command runs once to warm the page cache
and the program's own files, then REPS times, taking turns with the
commands it is compared with so that all see the same load of the machine.
The table gives the median wall time, the rate derived from it, the
median processor time (user + system, which shows what the threads of a
parallel render add up to), the largest peak resident set seen (GNU time's %M, of the largest process of a
pipeline) and the rate relative to the row's reference (above 1 is faster
than the reference).

Usage: compare_run.py KXVIEW DATA_DIR REPS SLOW_REPS
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

ABSENT = "Zanzibar"
TEXTTOPDF = "/usr/lib/cups/filter/texttopdf"


class Row:
    def __init__(self, name, timing, rate, unit, ref=None, work=None):
        self.name, self.rate, self.unit = name, rate, unit
        self.seconds, self.cpu_s, self.rss_mb = timing
        self.ref, self.work = ref, work


def run_timed(cmd, ok_codes, mem_file):
    wrapped = ["/usr/bin/time", "-f", "%M %U %S", "-o", mem_file, "sh", "-c",
               cmd]
    start = time.perf_counter()
    done = subprocess.run(wrapped, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode not in ok_codes:
        sys.stderr.write("command failed (%d): %s\n%s\n" % (
            done.returncode, cmd, done.stderr.decode(errors="replace")[-2000:]))
        raise SystemExit(1)
    with open(mem_file) as f:
        kb, user, system = f.read().split()[-3:]
    return seconds, float(user) + float(system), int(kb) / 1024.0


def measure_group(cmds, reps, data_dir):
    """Runs each (command, ok_codes) once to warm up, then all of them in
    turn, `reps` rounds, so that each sees the same load of the machine.
    Answers (median seconds, median processor seconds, largest peak MB) for
    each, in order."""
    mem_file = os.path.join(data_dir, "peak.txt")
    for cmd, ok in cmds:
        run_timed(cmd, ok, mem_file)
    times = [[] for _ in cmds]
    cpus = [[] for _ in cmds]
    peaks = [[] for _ in cmds]
    for _ in range(reps):
        for k, (cmd, ok) in enumerate(cmds):
            seconds, cpu, rss = run_timed(cmd, ok, mem_file)
            times[k].append(seconds)
            cpus[k].append(cpu)
            peaks[k].append(rss)
    return [(statistics.median(t), statistics.median(c), max(m))
            for t, c, m in zip(times, cpus, peaks)]


def measure(cmd, reps, data_dir, ok_codes=(0,)):
    return measure_group([(cmd, ok_codes)], reps, data_dir)[0]


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
    for line in out.stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    raise SystemExit("pdfinfo could not read %s: %s" % (path, out.stderr))


def ps_pages(path):
    count = 0
    with open(path, "rb") as f:
        for line in f:
            if line.startswith(b"%%Page:"):
                count += 1
    return count


def kxview_pages(kxview, path):
    out = subprocess.run([kxview, "info", path, "--json"],
                         capture_output=True, text=True, check=True)
    return int(json.loads(out.stdout)["pages"])


def mb(path):
    return os.path.getsize(path) / 1e6


def scan_rows(kx, d, reps, name, path):
    size = mb(path)
    wc, kxs = measure_group(
        [("wc -l < '%s'" % path, (0,)),
         ("'%s' info '%s' --json > /dev/null" % (kx, path), (0,))], reps, d)
    ref = "wc-l %s" % name
    return [Row(ref, wc, size / wc[0], "MB/s"),
            Row("kxview-scan %s" % name, kxs, size / kxs[0], "MB/s", ref)]


def direct_group(cmds, reps, data_dir):
    """Like measure_group, for runs of a few milliseconds, where starting
    time and a shell would be most of what is measured: each command (an
    argument list, output discarded) is run directly by hyperfine, when it
    is installed, which warms up and takes the median; the peak memory
    comes from one run under time."""
    if shutil.which("hyperfine") is None:
        return measure_group([(" ".join("'%s'" % a for a in c) + " > /dev/null", (0,))
                              for c in cmds], reps, data_dir)
    out = os.path.join(data_dir, "hyperfine.json")
    subprocess.run(["hyperfine", "-N", "-w", "10", "-r", str(reps), "--export-json", out] +
                   [" ".join(c) for c in cmds],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(out) as f:
        results = json.load(f)["results"]
    mem_file = os.path.join(data_dir, "peak.txt")
    return [(r["median"], r["user"] + r["system"],
             run_timed(" ".join("'%s'" % a for a in c) + " > /dev/null", (0,), mem_file)[2])
            for r, c in zip(results, cmds)]


def startup_rows(kx, d, reps, path):
    # A small file: what kxview costs before any page, against the start of
    # a program that does almost nothing with it.
    # --version shows the versions of the drawing libraries, which it loads.
    wc, info, version = direct_group(
        [["wc", "-l", path], [kx, "info", path], [kx, "--version"]], reps, d)
    ref = "wc-l 2KB"
    return [Row(ref, wc, 1.0 / wc[0], "run/s"),
            Row("kxview-info 2KB", info, 1.0 / info[0], "run/s", ref),
            Row("kxview-version", version, 1.0 / version[0], "run/s", ref)]


def last_page_search_rows(kx, d, reps, name, path, text):
    size = mb(path)
    gr, kxs = measure_group(
        [("grep -F -c '%s' '%s'" % (text, path), (0,)),
         ("'%s' search '%s' '%s' --json" % (kx, path, text), (0,))], reps, d)
    ref = "grep-F-c-last %s" % name
    return [Row(ref, gr, size / gr[0], "MB/s"),
            Row("kxview-search-last %s" % name, kxs, size / kxs[0], "MB/s", ref)]


def batch_rows(kx, d, reps, folder):
    # Many small files: texttopdf once per file in a shell loop on one
    # processor, against one kxview batch on one thread and on all.
    files = sorted(os.listdir(folder))
    count = len(files)
    out_tt = os.path.join(d, "batch-texttopdf")
    out_j1 = os.path.join(d, "batch-j1")
    out_all = os.path.join(d, "batch-all")
    for o in (out_tt, out_j1, out_all):
        os.makedirs(o, exist_ok=True)
    loop = ("for f in '%s'/*.txt; do '%s' 1 user title 1 'lpi=7' \"$f\" > "
            "'%s'/\"$(basename \"$f\" .txt)\".pdf; done" % (folder, TEXTTOPDF, out_tt))
    tt, j1, al = measure_group(
        [(loop, (0,)),
         ("'%s' batch '%s' -o '%s' --force --jobs 1 --report /dev/null" % (kx, folder, out_j1),
          (0,)),
         ("'%s' batch '%s' -o '%s' --force --report /dev/null" % (kx, folder, out_all), (0,))],
        reps, d)
    ref = "texttopdf-loop %dfiles" % count
    return [Row(ref, tt, count / tt[0], "file/s"),
            Row("kxview-batch-j1 %dfiles" % count, j1, count / j1[0], "file/s", ref),
            Row("kxview-batch %dfiles" % count, al, count / al[0], "file/s", ref)]


def search_rows(kx, d, reps, name, path):
    # kxview search first proves from the bytes that the text cannot occur;
    # the walk row turns that off and times the filter's own search.
    size = mb(path)
    gr, kxs, walk = measure_group(
        [("grep -F -c '%s' '%s'" % (ABSENT, path), (1,)),
         ("'%s' search '%s' '%s' --json" % (kx, path, ABSENT), (1,)),
         ("KXV_SEARCH_PRECHECK=0 '%s' search '%s' '%s' --json"
          % (kx, path, ABSENT), (1,))], reps, d)
    ref = "grep-F-c %s" % name
    return [Row(ref, gr, size / gr[0], "MB/s"),
            Row("kxview-search %s" % name, kxs, size / kxs[0], "MB/s", ref),
            Row("kxview-search-walk %s" % name, walk, size / walk[0], "MB/s",
                ref)]


def page_rows(kx, d, reps, path, pages):
    # Each run scans the whole file, then draws one page from its record:
    # the times differ only by what drawing that page costs.
    chosen = (("first", 1), ("middle", (pages + 1) // 2), ("last", pages))
    cmds = [("'%s' render '%s' --pages %d -o '%s' --quiet"
             % (kx, path, page, os.path.join(d, "page-%s.pdf" % label)), (0,))
            for label, page in chosen]
    rows = []
    first = None
    for (label, page), timing in zip(chosen, measure_group(cmds, reps, d)):
        name = "kxview-page-%s(%d) report200" % (label, page)
        rows.append(Row(name, timing, 1.0 / timing[0], "page/s", first))
        if first is None:
            first = name
    return rows


def render_rows(kx, d, reps, slow_reps, path, small_path):
    # kxview draws on every processor by default; the -j1 row is one thread.
    size = mb(path)
    rows = []
    tt_pdf = os.path.join(d, "texttopdf.pdf")
    kx_pdf = os.path.join(d, "kxview.pdf")
    j1_pdf = os.path.join(d, "kxview-j1.pdf")
    small_pdf = os.path.join(d, "kxview-small.pdf")
    tt, kxr, j1, sm = measure_group(
        [("'%s' 1 user title 1 'lpi=7' '%s' > '%s'" % (TEXTTOPDF, path, tt_pdf),
          (0,)),
         ("'%s' render '%s' -o '%s' --quiet" % (kx, path, kx_pdf), (0,)),
         ("'%s' render '%s' --jobs 1 -o '%s' --quiet" % (kx, path, j1_pdf),
          (0,)),
         ("'%s' render '%s' --jobs 1 -o '%s' --quiet"
          % (kx, small_path, small_pdf), (0,))], reps, d)
    ref = "texttopdf report20"
    rows.append(Row(ref, tt, pdf_pages(tt_pdf) / tt[0], "page/s", work=size))
    rows.append(Row("kxview-pdf report20", kxr, pdf_pages(kx_pdf) / kxr[0],
                    "page/s", ref, size))
    rows.append(Row("kxview-pdf-j1 report20", j1, pdf_pages(j1_pdf) / j1[0],
                    "page/s", ref, size))
    rows.append(Row("kxview-pdf-j1 report2", sm, pdf_pages(small_pdf) / sm[0],
                    "page/s", ref, mb(small_path)))

    if slow_reps == 0:
        return rows
    paps_help = subprocess.run(["paps", "--help"], capture_output=True,
                               text=True).stdout
    if "--format" in paps_help:
        paps_out = os.path.join(d, "paps.pdf")
        timing = measure("paps --format=pdf '%s' > '%s'" % (path, paps_out),
                         slow_reps, d)
        rows.append(Row("paps-pdf report20", timing,
                        pdf_pages(paps_out) / timing[0], "page/s", ref, size))
    else:
        paps_out = os.path.join(d, "paps.ps")
        timing = measure("paps '%s' > '%s'" % (path, paps_out), slow_reps, d)
        rows.append(Row("paps-ps report20", timing,
                        ps_pages(paps_out) / timing[0], "page/s", ref, size))

    en_pdf = os.path.join(d, "enscript.pdf")
    timing = measure("enscript -q -p - '%s' | ps2pdf - '%s'" % (path, en_pdf),
                     slow_reps, d)
    rows.append(Row("enscript+ps2pdf report20", timing,
                    pdf_pages(en_pdf) / timing[0], "page/s", ref, size))
    return rows


def text_rows(kx, d, reps, name, path):
    # One thread of kxview against texttopdf on another kind of text.
    tt_pdf = os.path.join(d, "texttopdf-%s.pdf" % name)
    kx_pdf = os.path.join(d, "kxview-j1-%s.pdf" % name)
    tt, j1 = measure_group(
        [("'%s' 1 user title 1 'lpi=7' '%s' > '%s'" % (TEXTTOPDF, path, tt_pdf), (0,)),
         ("'%s' render '%s' --jobs 1 -o '%s' --quiet" % (kx, path, kx_pdf), (0,))], reps, d)
    ref = "texttopdf %s" % name
    return [Row(ref, tt, pdf_pages(tt_pdf) / tt[0], "page/s", work=mb(path)),
            Row("kxview-pdf-j1 %s" % name, j1, pdf_pages(kx_pdf) / j1[0], "page/s", ref,
                mb(path))]


def print_table(rows):
    by_name = {r.name: r for r in rows}
    header = ("name", "median_s", "cpu_s", "rate", "unit", "peak_rss_mb",
              "x_ref", "reference")
    lines = [header]
    for r in rows:
        x_ref = "-"
        if r.ref is not None:
            x_ref = "%.3f" % (r.rate / by_name[r.ref].rate)
        lines.append((r.name, "%.4f" % r.seconds, "%.3f" % r.cpu_s,
                      "%.1f" % r.rate, r.unit,
                      "%.1f" % r.rss_mb, x_ref, r.ref or "-"))
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    for line in lines:
        print("  ".join(cell.ljust(w) for cell, w in zip(line, widths)).rstrip())


def print_checks(rows, pages200, pages20):
    by = {r.name: r for r in rows}

    def x(name):
        r = by[name]
        return r.rate / by[r.ref].rate

    def against(name):
        ratio = x(name)
        return ("%.2fx slower" % (1 / ratio) if ratio < 1
                else "%.2fx faster" % ratio)

    checks = [
        ("scan report200 >= 1000 MB/s", by["kxview-scan report200"].rate >= 1000,
         "%.0f MB/s" % by["kxview-scan report200"].rate),
        ("scan report200 within 4x of wc -l", x("kxview-scan report200") >= 0.25,
         against("kxview-scan report200")),
        ("scan utf8200 within 6x of wc -l", x("kxview-scan utf8200") >= 1 / 6,
         against("kxview-scan utf8200")),
        ("last page within 2x of first, scan included",
         x("kxview-page-last(%d) report200" % pages200) >= 0.5,
         "%.2fx" % (1 / x("kxview-page-last(%d) report200" % pages200))),
        ("pdf >= 2x texttopdf pages/s", x("kxview-pdf report20") >= 2,
         "%.2fx" % x("kxview-pdf report20")),
        ("search within 4x of grep -F -c", x("kxview-search report200") >= 0.25,
         against("kxview-search report200")),
        ("search utf8 within 4x of grep -F -c",
         x("kxview-search utf8200") >= 0.25,
         against("kxview-search utf8200")),
    ]
    # The goals of the speed work, each against its reference of this run.
    goals = [
        ("pdf one thread >= 4x texttopdf (dense 80 columns)", "kxview-pdf-j1 report20", 4),
        ("pdf one thread >= 6x texttopdf (RFC text)", "kxview-pdf-j1 rfc20", 6),
        ("pdf all threads >= 25x texttopdf", "kxview-pdf report20", 25),
        ("pdf one thread >= 1x texttopdf (CJK)", "kxview-pdf-j1 cjk20", 1),
        ("batch one thread >= 3x a texttopdf loop", None, 3),
        ("batch all threads >= 20x a texttopdf loop", None, 20),
        ("scan within 2x of wc -l", "kxview-scan report200", 0.5),
        ("search, hit on the last page, within 1.5x of grep -F -c",
         "kxview-search-last report200", 1 / 1.5),
        ("search, absent text, faster than grep -F -c", "kxview-search report200", 1),
    ]
    for name, row, target in goals:
        if row is None:
            row = next((r.name for r in rows
                        if r.name.startswith("kxview-batch-j1" if "one" in name
                                             else "kxview-batch ")), None)
        if row is None or row not in by:
            continue
        checks.append(("goal: " + name, x(row) >= target, "%.2fx" % x(row)))
    for row, goal in (("kxview-info 2KB", "kxview info of a 2 KB file"),
                      ("kxview-version", "kxview --version")):
        start = by.get(row)
        if start is not None:
            checks.append(("goal: %s <= 3 ms" % goal, start.seconds <= 0.003,
                           "%.1f ms (wc -l %.1f ms)" % (start.seconds * 1000,
                                                       by[start.ref].seconds * 1000)))
    cjk, latin = by.get("kxview-pdf-j1 cjk20"), by.get("kxview-pdf-j1 report20")
    if cjk is not None and latin is not None:
        ratio = latin.rate / cjk.rate
        checks.append(("goal: a CJK page <= 3x a Latin page", ratio <= 3, "%.2fx" % ratio))
    scan20 = by.get("kxview-scan report20")
    scan200 = by["kxview-scan report200"]
    if scan20 is not None and pages200 > pages20:
        per_page = (scan200.rss_mb - scan20.rss_mb) * 1024 * 1024 / (
            pages200 - pages20)
        checks.append(("scan memory grows about one record per page",
                       per_page < 256, "%.0f bytes/page" % per_page))
    # One thread's memory, so that the count of threads does not enter.
    r20, r2 = by["kxview-pdf-j1 report20"], by["kxview-pdf-j1 report2"]
    checks.append(("pdf peak memory flat in document size (2 MB vs 20 MB, "
                   "one thread)",
                   r20.rss_mb <= r2.rss_mb * 1.25 + 4,
                   "%.1f MB vs %.1f MB" % (r2.rss_mb, r20.rss_mb)))
    print()
    print("check  result  measured  target")
    for name, ok, value in checks:
        print("check  %s  %s  %s" % ("PASS" if ok else "FAIL", value, name))


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    kx, d = argv[1], argv[2]
    reps, slow_reps = int(argv[3]), int(argv[4])
    report200 = os.path.join(d, "report200.txt")
    report20 = os.path.join(d, "report20.txt")
    report2 = os.path.join(d, "report2.txt")
    utf8200 = os.path.join(d, "utf8200.txt")
    rfc20 = os.path.join(d, "rfc20.txt")
    cjk20 = os.path.join(d, "cjk20.txt")
    small = os.path.join(d, "small2k.txt")
    files = os.path.join(d, "files")
    pages200 = kxview_pages(kx, report200)
    pages20 = kxview_pages(kx, report20)

    rows = []
    rows += scan_rows(kx, d, reps, "report200", report200)
    rows += scan_rows(kx, d, reps, "utf8200", utf8200)
    scan20 = scan_rows(kx, d, reps, "report20", report20)
    rows += scan20
    rows += page_rows(kx, d, reps, report200, pages200)
    rows += search_rows(kx, d, reps, "report200", report200)
    rows += search_rows(kx, d, reps, "utf8200", utf8200)
    rows += render_rows(kx, d, reps, slow_reps, report20, report2)
    rows += text_rows(kx, d, reps, "rfc20", rfc20)
    rows += text_rows(kx, d, reps, "cjk20", cjk20)
    rows += startup_rows(kx, d, max(reps, 100), small)
    rows += last_page_search_rows(kx, d, reps, "report200", report200,
                                  "PAGE %07d" % pages200)
    rows += batch_rows(kx, d, reps, files)

    print("# kxview against reference tools: %d runs each (%d for paps and "
          "enscript), in turns with their references, median wall time after "
          "one warm-up run; %d processors" % (reps, slow_reps,
                                               os.cpu_count() or 1))
    print("# x_ref: rate / reference's rate (above 1 is faster); MB = 1e6 "
          "bytes; report200 has %d pages, report20 %d" % (pages200, pages20))
    print_table(rows)
    print_checks(rows, pages200, pages20)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
