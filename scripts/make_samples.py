#!/usr/bin/env python3
"""Writes the sample documents in samples/ and, beside them in
samples/expected/, the text that `kxview render --format txt` gives for
each: every line followed by a newline, every page followed by a form feed.

Each document is built from its pages and lines, and the printer controls
are put in between, so that the expected text comes from the content and
not from the printer bytes.

Run from anywhere: python3 scripts/make_samples.py
"""
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLES = ROOT / "samples"
EXPECTED = SAMPLES / "expected"

ESC = "\x1b"
FF = "\x0c"
SI = "\x0f"    # condensed: 17 characters per inch
DC2 = "\x12"   # back to 10 characters per inch
BOLD_ON = ESC + "E"
BOLD_OFF = ESC + "F"
ELITE = ESC + ":"  # 12 characters per inch


def expected_text(pages):
    """Every page's lines, each ended by a newline, and a form feed after
    every page."""
    return "".join("".join(line + "\n" for line in page) + FF for page in pages)


def write(name, data, pages):
    (SAMPLES / name).write_bytes(data)
    (EXPECTED / (name + ".txt")).write_text(expected_text(pages), encoding="utf-8",
                                            newline="")


def report():
    """A three-section line-printer report: pitch and emphasis changes, line
    spacing commands and a form length command, pages ended by form feeds
    and, on the last section, by the form length."""
    page1 = [
        "QUARTERLY INVENTORY REPORT",
        "",
        "Warehouse: North   Period: Q3",
        "",
        "Item      Description              Qty    Value",
        "-------   ----------------------   ----   ---------",
        "A-1001    Steel brackets, 40 mm     1200    3,480.00",
        "A-1002    Steel brackets, 60 mm      860    2,924.00",
        "B-2040    Hinges, brass             3100    7,750.00",
        "C-0007    Gaskets, rubber           9400      940.00",
        "",
        "Total value                                 15,094.00",
    ]
    data = DC2
    for i, line in enumerate(page1):
        if i == 0:
            data += BOLD_ON + line + BOLD_OFF + "\n"
        elif line.startswith("Total"):
            data += BOLD_ON + line + BOLD_OFF + "\n"
        else:
            data += line + "\n"
    data += FF

    # Condensed detail lines at 1/8 inch spacing, then 12 cpi notes at a
    # quarter inch (18/72) spacing.
    page2_detail = [
        "DETAIL (condensed, 8 lines per inch)",
        "A-1001  lot 17  received 2024-07-02  bin N-04  1200 pcs  inspected ok",
        "A-1002  lot 18  received 2024-07-09  bin N-05   860 pcs  inspected ok",
        "B-2040  lot 03  received 2024-08-14  bin N-11  3100 pcs  2 cartons damaged",
        "C-0007  lot 51  received 2024-09-01  bin N-20  9400 pcs  inspected ok",
    ]
    page2_notes = [
        "Notes (12 characters per inch, quarter-inch spacing)",
        "Damaged cartons were returned to the supplier.",
        "Next count: first Monday of the quarter.",
    ]
    data += SI + ESC + "0"
    data += "".join(line + "\n" for line in page2_detail)
    data += ELITE + ESC + "A" + chr(18) + ESC + "2"
    data += "".join(line + "\n" for line in page2_notes[:-1])
    # The last note is emphasised, and the emphasis holds across the form
    # feed until the next page turns it off.
    data += BOLD_ON + page2_notes[-1] + "\n"
    data += FF

    # Back to 10 cpi and 1/6 inch; a form of 20 lines, so that the section
    # of 26 lines continues on a fourth page without a form feed.
    data += BOLD_OFF + DC2 + ESC + "A" + chr(12) + ESC + "2" + ESC + "C" + chr(20)
    section = ["SIGN-OFF LOG"] + [
        f"{n:2d}. checked by ____________   date ________" for n in range(1, 26)]
    data += "".join(line + "\n" for line in section)
    pages = [page1, page2_detail + page2_notes, section[:20], section[20:]]
    write("report.prn", data.encode("ascii"), pages)


def listing437():
    """A program listing in code page 437 with box drawing and CRLF line
    ends, long enough to fill one page of 60 lines and go on to a second."""
    box = [
        "\u2554" + "\u2550" * 46 + "\u2557",
        "\u2551  PAYROLL.BAS     listing        page layout  \u2551",
        "\u255f" + "\u2500" * 46 + "\u2562",
        "\u2551  \u25a0 routines:  \u2502 INIT \u2502 CALC \u2502 PRINT \u2502        \u2551",
        "\u255a" + "\u2550" * 46 + "\u255d",
    ]
    code = [f"{10 * n:5d} REM step {n:2d}: total = total + rate({n}) * hours({n})"
            for n in range(1, 71)]
    lines = box + code
    data = "".join(line + "\r\n" for line in lines).encode("cp437")
    write("listing437.txt", data, [lines[:60], lines[60:]])


def cjk_utf8():
    """UTF-8 with a byte-order mark: Japanese, Korean and Chinese, two pages."""
    page1 = [
        "日本語: 吾輩は猫である。名前はまだ無い。",
        "한국어: 다람쥐 헌 쳇바퀴에 타고파.",
        "中文: 我能吞下玻璃而不伤身体。",
    ]
    page2 = [
        "繁體中文: 我能吞下玻璃而不傷身體。",
        "Mixed: ＡＢＣ ｱｲｳ 가나다 汉字 kanji",
    ]
    text = "".join(l + "\n" for l in page1) + FF + "".join(l + "\n" for l in page2)
    write("cjk-utf8.txt", b"\xef\xbb\xbf" + text.encode("utf-8"), [page1, page2])


def utf16():
    """UTF-16, little-endian, with a byte-order mark: Latin, Greek and
    Cyrillic text and a character outside the basic plane, two pages."""
    page1 = [
        "UTF-16 sample",
        "Français: déjà vu, naïve, garçon",
        "Ελληνικά: καλημέρα κόσμε",
        "Русский: съешь же ещё этих мягких булок",
    ]
    page2 = [
        "Second page after a form feed.",
        "Outside the basic plane: \U0001D11E (G clef)",
    ]
    text = "".join(l + "\n" for l in page1) + FF + "".join(l + "\n" for l in page2)
    write("utf16le.txt", b"\xff\xfe" + text.encode("utf-16-le"), [page1, page2])


def main():
    SAMPLES.mkdir(exist_ok=True)
    EXPECTED.mkdir(exist_ok=True)
    report()
    listing437()
    cjk_utf8()
    utf16()


if __name__ == "__main__":
    main()
