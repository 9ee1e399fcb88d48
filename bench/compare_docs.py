#!/usr/bin/env python3
"""Writes the documents that bench/compare.sh measures on.

  report  80-column lines, a form feed after every 60 lines (a line-printer
          report: one page per form feed)
  utf8    UTF-8 text with a byte-order mark: Latin, Cyrillic and CJK lines

Both are seeded, so a given size and seed always give the same bytes. Lines
come from a pool drawn once, so writing 200 MB takes a few seconds. No
generated text contains the capital letter Z, so a search for a word that
begins with it finds nothing.

Usage: compare_docs.py KIND BYTES SEED OUTPUT
Prints the number of pages written (form feeds + 1 for report, lines / 60
rounded up for utf8) on standard output.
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


def main(argv):
    if len(argv) != 5 or argv[1] not in ("report", "utf8"):
        sys.stderr.write(__doc__)
        return 2
    kind, size, seed, path = argv[1], int(argv[2]), int(argv[3]), argv[4]
    rng = random.Random(seed)
    with open(path, "wb") as out:
        if kind == "report":
            pages = write_report(out, size, rng)
        else:
            pages = write_utf8(out, size, rng)
    print(pages)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
