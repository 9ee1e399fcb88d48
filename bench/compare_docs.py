#!/usr/bin/env python3
"""Writes the documents that bench/compare.sh measures on.

  report  80-column lines, a form feed after every 60 lines (a line-printer
          report: one page per form feed)
  utf8    UTF-8 text with a byte-order mark: Latin, Cyrillic and CJK lines
  rfc     text laid out as an RFC: short lines of prose, indented, blank
          lines between paragraphs, 56 lines and a "[Page N]" footer and a
          form feed per page
  cjk     UTF-8 text with a byte-order mark, Japanese and Chinese only:
          lines of 30 to 36 ideographs and kana (up to 72 cells)
  files   BYTES small reports of 2 to 20 KB, into the folder OUTPUT

Both are seeded, so a given size and seed always give the same bytes. Lines
come from a pool drawn once, so writing 200 MB takes a few seconds. No
generated text contains the capital letter Z, so a search for a word that
begins with it finds nothing.

Usage: compare_docs.py KIND BYTES SEED OUTPUT
Prints the number of pages written (form feeds + 1 for report and rfc,
lines / 60 rounded up for utf8 and cjk; for files, the number of files)
on standard output.
"""
import random
import sys

LINE_COLUMNS = 80
LINES_PER_PAGE = 60
POOL = 4096

LATIN = ("account balance invoice ledger total amount payment credit debit "
         "order customer branch region period opening closing transfer "
         "interest charge deposit withdrawal reference batch summary").split()
CYRILLIC = ("счёт баланс платёж кредит дебет заказ клиент филиал регион "
            "период остаток перевод процент сумма итого документ").split()
CJK = ("帳簿 残高 請求書 合計 金額 支払 顧客 支店 地域 期間 振替 利息 "
       "预算 报告 账户 余额 发票 总计 金额 付款 客户 分行 地区 期间 "
       "계좌 잔액 송장 합계 금액 지불 고객 지점").split()


def report_line(rng):
    words = " ".join(rng.choice(LATIN) for _ in range(4))
    line = "%08d %-34s %12.2f %12.2f %-4s" % (
        rng.randrange(10 ** 8), words[:34], rng.uniform(-1e6, 1e6),
        rng.uniform(0, 1e7), rng.choice(("DR", "CR", "ADJ", "REV")))
    return line[:LINE_COLUMNS].ljust(LINE_COLUMNS)


def utf8_line(rng):
    parts = []
    for _ in range(rng.randrange(6, 14)):
        pick = rng.random()
        if pick < 0.35:
            parts.append(rng.choice(LATIN))
        elif pick < 0.70:
            parts.append(rng.choice(CYRILLIC))
        else:
            parts.append(rng.choice(CJK))
    return " ".join(parts)


def write_report(out, size, rng):
    pool = [report_line(rng).encode("ascii") + b"\n" for _ in range(POOL)]
    page_bytes = LINES_PER_PAGE * (LINE_COLUMNS + 1) + 1
    pages = max(1, size // page_bytes)
    for number in range(1, pages + 1):
        header = ("PAGE %07d" % number).ljust(LINE_COLUMNS).encode() + b"\n"
        body = rng.choices(pool, k=LINES_PER_PAGE - 1)
        out.write(header + b"".join(body) + b"\f")
    # The last form feed ends nothing: the file has `pages` pages.
    return pages


def write_utf8(out, size, rng):
    pool = [utf8_line(rng).encode("utf-8") + b"\n" for _ in range(POOL)]
    out.write(b"\xef\xbb\xbf")
    written = 3
    lines = 0
    while written < size:
        chunk = b"".join(rng.choices(pool, k=LINES_PER_PAGE))
        out.write(chunk)
        written += len(chunk)
        lines += LINES_PER_PAGE
    # The 60th line feed of a page ends it, so the file ends with an empty
    # page after its last full one.
    return lines // LINES_PER_PAGE + 1


PROSE = ("the protocol defines a message format for the exchange of records "
         "between a client and a server over a reliable transport each "
         "message carries a header followed by zero or more sections whose "
         "length is given in octets implementations must accept any order of "
         "the optional fields and should ignore those they do not know").split()


def write_rfc(out, size, rng):
    lines_per_page = 56
    written = 0
    page = 0
    while written < size:
        page += 1
        lines = ["RFC 9999            A Protocol for Records             January 2027", ""]
        while len(lines) < lines_per_page - 2:
            indent = rng.choice(("   ", "   ", "   ", "      "))
            for _ in range(rng.randrange(2, 8)):
                words = []
                while len(" ".join(words)) < rng.randrange(40, 66):
                    words.append(rng.choice(PROSE))
                lines.append(indent + " ".join(words))
            lines.append("")
        lines = lines[:lines_per_page - 2]
        lines += ["", "Author                      Standards Track                [Page %d]" % page]
        chunk = ("\n".join(lines) + "\n\f\n").encode("ascii")
        out.write(chunk)
        written += len(chunk)
    # After the last form feed only a line feed: it makes no page.
    return page


def write_cjk(out, size, rng):
    words = [w for w in CJK if all(ord(c) < 0xAC00 for c in w)]
    pool = []
    for _ in range(POOL):
        line = ""
        target = rng.randrange(30, 37)
        while len(line) < target:
            line += rng.choice(words)
        pool.append(line[:target].encode("utf-8") + b"\n")
    out.write(b"\xef\xbb\xbf")
    written = 3
    lines = 0
    while written < size:
        chunk = b"".join(rng.choices(pool, k=LINES_PER_PAGE))
        out.write(chunk)
        written += len(chunk)
        lines += LINES_PER_PAGE
    return lines // LINES_PER_PAGE + 1


def write_files(folder, count, rng):
    import os
    os.makedirs(folder, exist_ok=True)
    pool = [report_line(rng).encode("ascii") + b"\n" for _ in range(POOL)]
    for n in range(count):
        lines = rng.randrange(2000, 20000) // (LINE_COLUMNS + 1) + 1
        with open(os.path.join(folder, "r%05d.txt" % n), "wb") as f:
            f.write(b"".join(rng.choices(pool, k=lines)))
    return count


def main(argv):
    kinds = {"report": write_report, "utf8": write_utf8, "rfc": write_rfc, "cjk": write_cjk}
    if len(argv) != 5 or (argv[1] not in kinds and argv[1] != "files"):
        sys.stderr.write(__doc__)
        return 2
    kind, size, seed, path = argv[1], int(argv[2]), int(argv[3]), argv[4]
    rng = random.Random(seed)
    if kind == "files":
        print(write_files(path, size, rng))
        return 0
    with open(path, "wb") as out:
        pages = kinds[kind](out, size, rng)
    print(pages)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
