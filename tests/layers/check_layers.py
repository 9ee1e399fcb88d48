#!/usr/bin/env python3
"""Checks every source file's includes against the layer table (LAYERS.txt).

    check_layers.py <source folder>      checks the tree; exit 1 on a breach
    check_layers.py --self-test          tries the check on trees of its own

A quoted include names a header from the top of the source tree
("bdt/include/kxv/page_sink.h"); one without a folder is looked for beside the
file first. An angle include is third-party unless it belongs to the C++
or C standard library, POSIX, Linux or the compiler.
"""

import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# Headers of the C library, POSIX and Linux that count as the system's own;
# the C++ standard library's headers are those without a suffix.
SYSTEM_HEADERS = {
    "assert.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h",
    "limits.h", "locale.h", "math.h", "setjmp.h", "signal.h", "stdarg.h",
    "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "string.h", "time.h",
    "uchar.h", "wchar.h", "wctype.h", "stdbool.h", "stdalign.h",
    "aio.h", "dirent.h", "dlfcn.h", "elf.h", "fcntl.h", "fnmatch.h",
    "getopt.h", "glob.h", "grp.h", "iconv.h", "langinfo.h", "libgen.h",
    "link.h", "malloc.h", "netdb.h", "poll.h", "pthread.h", "pty.h",
    "pwd.h", "regex.h", "sched.h", "semaphore.h", "spawn.h", "strings.h",
    "syslog.h", "termios.h", "unistd.h", "utime.h", "wordexp.h", "execinfo.h",
    "cpuid.h",
}
SYSTEM_FOLDERS = ("sys/", "linux/", "arpa/", "netinet/", "net/", "bits/", "asm/")


def is_system_header(name):
    if "." not in name.rsplit("/", 1)[-1]:
        return True  # <vector>, <cstdio>
    if name in SYSTEM_HEADERS or name.startswith(SYSTEM_FOLDERS):
        return True
    return re.fullmatch(r"[a-z]*intrin\.h", name) is not None  # <emmintrin.h>


class Table:
    """The rules of LAYERS.txt: folder -> (allowed folders, third-party ok)."""

    def __init__(self, text, path="LAYERS.txt"):
        self.rules = {}
        self.pending = set()
        for number, line in enumerate(text.splitlines(), 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            where = f"{path}:{number}"
            if words[0] == "pending":
                if len(words) != 3:
                    raise ValueError(f"{where}: want 'pending <file> <header>'")
                self.pending.add((words[1], words[2]))
                continue
            if len(words) < 2 or words[-1] not in ("yes", "no"):
                raise ValueError(f"{where}: want '<folder> <folders...> yes|no'")
            folder = words[0]
            allowed = words[1:-1]
            for name in [folder] + [a for a in allowed if a != "*"]:
                if not name.endswith("/"):
                    raise ValueError(f"{where}: folder '{name}' must end in '/'")
            if folder in self.rules:
                raise ValueError(f"{where}: second rule for {folder}")
            self.rules[folder] = (allowed, words[-1] == "yes")

    def rule_of(self, path):
        """The folder whose rule holds for path, or None."""
        best = None
        for folder in self.rules:
            if path.startswith(folder) and (best is None or len(folder) > len(best)):
                best = folder
        return best

    def may_include(self, folder, header):
        allowed, _ = self.rules[folder]
        if header.startswith(folder) or "*" in allowed:
            return True
        return any(header.startswith(a) for a in allowed)


def source_files(root):
    """Every source file below root, as a path from root; build trees skipped."""
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(top, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(top, name), root).replace(os.sep, "/")


def project_header(root, path, kind, name):
    """The included header as a path from root, or None for an outside one."""
    if kind == '"' and "/" not in name:
        beside = os.path.join(os.path.dirname(path), name).replace(os.sep, "/")
        if os.path.exists(os.path.join(root, beside)):
            return beside
    first = name.split("/", 1)[0]
    if "/" in name and os.path.isdir(os.path.join(root, first)):
        return name
    if kind == '"' and os.path.exists(os.path.join(root, name)):
        return name
    return None


def check(root):
    """The breaches of root's tree, one message each, in file order."""
    with open(os.path.join(root, "LAYERS.txt"), encoding="utf-8") as f:
        table = Table(f.read(), "LAYERS.txt")
    problems = []
    seen_pending = set()
    for path in source_files(root):
        folder = table.rule_of(path)
        if folder is None:
            problems.append(f"{path}: no rule in LAYERS.txt for its folder")
            continue
        _, third_party_ok = table.rules[folder]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            header = project_header(root, path, kind, name)
            where = f"{path}:{number}"
            if header is None:
                if kind == '"':
                    problems.append(f"{where}: \"{name}\" is no header of this tree")
                elif not third_party_ok and not is_system_header(name):
                    problems.append(f"{where}: third-party header <{name}> in {folder},"
                                    " which may include only the standard and system headers")
                continue
            if table.may_include(folder, header):
                continue
            if (path, header) in table.pending:
                seen_pending.add((path, header))
                continue
            problems.append(f"{where}: {folder} may not include {header}"
                            f" (LAYERS.txt: {folder} may include "
                            f"{' '.join(table.rules[folder][0]) or 'only itself'})")
    for path, header in sorted(table.pending - seen_pending):
        problems.append(f"LAYERS.txt: pending {path} {header} is gone (or allowed now);"
                        " take the line out")
    return problems


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the layers; see LAYERS.txt", file=sys.stderr)
        return 1
    print("layers: every include keeps to LAYERS.txt")
    return 0


# The self-test: a small tree that keeps the rules, then one breach at a
# time, each of which the check must report (and only that one).

FIXTURE_TABLE = """\
host/      host/                     no
filter/    host/ render/             no
render/    host/ filter/             no
bdt/       host/                     yes
viewer/    host/ bdt/include/ viewer/common/  yes
viewer/common/  host/ bdt/include/    yes
tests/     *                         yes
pending viewer/old.h filter/asc.h
"""

FIXTURE_FILES = {
    "host/api.h": "#include <cstdint>\n",
    "filter/asc.h": '#include "host/api.h"\n#include "render/draw.h"\n#include <emmintrin.h>\n',
    "render/draw.h": '#include "host/api.h"\n#include "filter/asc.h"\n#include <sys/types.h>\n',
    "render/draw.cpp": '#include "draw.h"\n#include <vector>\n',
    "bdt/cairo_page.cpp": '#include "host/api.h"\n#include <cairo.h>\n',
    "bdt/include/kxv/page.h": '#include "host/api.h"\n',
    "viewer/main.cpp": '#include "bdt/include/kxv/page.h"\n#include <CLI/CLI.hpp>\n',
    "viewer/common/text.h": '#include "bdt/include/kxv/page.h"\n',
    "viewer/old.h": '#include "filter/asc.h"\n',
    "tests/filter_test.cpp": '#include "filter/asc.h"\n#include <gtest/gtest.h>\n',
}

# name, file, text appended to it, what the one report must say
BREACHES = [
    ("filter reaches up into bdt", "filter/asc.h", '#include "bdt/cairo_page.cpp"\n',
     "filter/asc.h:4: filter/ may not include bdt/cairo_page.cpp"),
    ("host reaches into the filter", "host/api.h", '#include "filter/asc.h"\n',
     "host/api.h:2: host/ may not include filter/asc.h"),
    ("host side reaches into the filter", "viewer/main.cpp", '  #  include "render/draw.h"\n',
     "viewer/main.cpp:3: viewer/ may not include render/draw.h"),
    ("host side reaches a private header of bdt", "viewer/main.cpp",
     '#include "bdt/cairo_page.cpp"\n',
     "viewer/main.cpp:3: viewer/ may not include bdt/cairo_page.cpp"),
    ("lower folder of the host side reaches up", "viewer/common/text.h",
     '#include "viewer/main.cpp"\n',
     "viewer/common/text.h:2: viewer/common/ may not include viewer/main.cpp"),
    ("bdt reaches up into viewer", "bdt/cairo_page.cpp", '#include "viewer/old.h"\n',
     "bdt/cairo_page.cpp:3: bdt/ may not include viewer/old.h"),
    ("third-party header in the filter", "render/draw.cpp", "#include <unicode/ucnv.h>\n",
     "render/draw.cpp:3: third-party header <unicode/ucnv.h> in render/"),
    ("third-party header in host", "host/api.h", "#include <cairo.h>\n",
     "host/api.h:2: third-party header <cairo.h> in host/"),
    ("header that is not in the tree", "render/draw.cpp", '#include "nowhere.h"\n',
     'render/draw.cpp:3: "nowhere.h" is no header of this tree'),
    ("folder without a rule", "wser/lists.cpp", '#include "host/api.h"\n',
     "wser/lists.cpp: no rule in LAYERS.txt for its folder"),
]


def write_tree(root, files, table):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(root, "LAYERS.txt"), "w", encoding="utf-8") as f:
        f.write(table)


def self_test():
    failures = []

    def expect(name, files, table, wanted):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files, table)
            # A build tree inside the sources is not read.
            write_tree(os.path.join(root, "build"),
                       {"CMakeCache.txt": "", "gen/x.cpp": '#include "nowhere.h"\n'}, "")
            got = check(root)
        ok = (not got) if wanted is None else (len(got) == 1 and got[0].startswith(wanted))
        if not ok:
            failures.append(f"{name}: wanted {wanted or 'no report'}, got {got}")

    expect("tree that keeps the rules", FIXTURE_FILES, FIXTURE_TABLE, None)
    for name, path, extra, wanted in BREACHES:
        files = dict(FIXTURE_FILES)
        files[path] = files.get(path, "") + extra
        expect(name, files, FIXTURE_TABLE, wanted)
    # A pending breach that has been mended must leave the list.
    files = dict(FIXTURE_FILES)
    files["viewer/old.h"] = '#include "host/api.h"\n'
    expect("pending line left behind", files, FIXTURE_TABLE,
           "LAYERS.txt: pending viewer/old.h filter/asc.h is gone")
    # A table that does not parse is refused rather than read as no rules.
    try:
        Table("filter/ host/\n")
        failures.append("table without yes/no: accepted")
    except ValueError:
        pass

    for f in failures:
        print("FAIL", f)
    print(f"layer check self-test: {len(BREACHES) + 3 - len(failures)} cases passed,"
          f" {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
