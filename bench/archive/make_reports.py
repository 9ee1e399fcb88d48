#!/usr/bin/env python3
"""Writes FILES report files of about SIZE bytes each into FOLDER, in
subfolders of 100: pages of 60 lines ended by form feeds, columns of
figures, headings struck over for bold, some underlined, a few lines in
Latin-1 accents. One page of one file holds the word NEEDLE, which no
other page holds; it is printed at the end, with its file and page. Of
several needles (separated by commas), each is on one page of a file of
its own, and each is printed on a line of its own, in the order given.

    make_reports.py FOLDER FILES SIZE [NEEDLE[,NEEDLE...]]

The same arguments always give the same files."""
import os
import random
import sys

WORDS = ("invoice account total balance payment order customer branch "
         "ledger credit debit amount period region product quantity "
         "report summary daily nightly batch status").split()


def bold(text):
    return "".join(c + "\b" + c for c in text)


def underline(text):
    return "".join("_\b" + c for c in text)


def page(rng, file_no, page_no):
    lines = [bold(f"NIGHTLY REPORT {file_no:05d}") + f"    page {page_no:4d}",
             underline("branch") + "  account      amount      balance"]
    for i in range(56):
        words = " ".join(rng.choice(WORDS) for _ in range(3))
        if i % 17 == 5:
            words = "caf\xe9 cr\xe8me r\xe9sum\xe9"
        lines.append(f"{rng.randint(1, 999):03d}  {rng.randint(10000, 99999)}  "
                     f"{rng.randint(0, 10**7) / 100:12.2f}  {words}")
    lines.append(f"total {rng.randint(0, 10**9) / 100:16.2f}")
    return "\r\n".join(lines) + "\r\n\f"


def main():
    folder, files, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    needles = (sys.argv[4] if len(sys.argv) > 4 else "zyxwvneedle").split(",")
    rng = random.Random(4711)
    targets = {}
    while len(targets) < min(len(needles), files):
        targets.setdefault(rng.randrange(files), needles[len(targets)])
    found = {}
    for n in range(files):
        sub = os.path.join(folder, f"{n // 100:03d}")
        os.makedirs(sub, exist_ok=True)
        pages = []
        length = 0
        while length < size:
            pages.append(page(rng, n, len(pages) + 1))
            length += len(pages[-1])
        if n in targets:
            p = rng.randrange(len(pages))
            pages[p] = pages[p].replace("total ", f"total {targets[n]} ", 1)
            found[targets[n]] = (n, p + 1)
        with open(os.path.join(sub, f"report{n:05d}.txt"), "wb") as f:
            f.write("".join(pages).encode("latin-1"))
    for needle in needles:
        if needle in found:
            n, p = found[needle]
            print(os.path.join(folder, f"{n // 100:03d}", f"report{n:05d}.txt"), p)


if __name__ == "__main__":
    main()
