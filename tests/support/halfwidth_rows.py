#!/usr/bin/env python3
"""Writes COUNT rows of a customer list in half-width katakana, Shift_JIS with CR LF, as
older systems keep them: an ID, the family and given name, the town. The names and towns are
mecab-ipadic's readings (/usr/share/mecab/dic/ipadic/Noun.name.csv and Noun.place.csv), made
half-width by Python's NFKC tables; the same seed gives the same rows.

    tests/support/halfwidth_rows.py COUNT > rows.csv
"""
import random
import sys
import unicodedata

FOLDER = "/usr/share/mecab/dic/ipadic/"


def halfwidth_table():
    half = {}
    for code in range(0xFF61, 0xFFA0):
        half[unicodedata.normalize("NFKC", chr(code))] = chr(code)
    for code in range(0x30A0, 0x3100):
        d = unicodedata.normalize("NFD", chr(code))
        if len(d) == 2 and d[0] in half and d[1] in ("\u3099", "\u309a"):
            half[chr(code)] = half[d[0]] + ("\uff9e" if d[1] == "\u3099" else "\uff9f")
    return half


def main():
    count = int(sys.argv[1])
    half = halfwidth_table()
    kinds = {"姓": [], "名": [], "地域": []}
    for name in ("Noun.name.csv", "Noun.place.csv"):
        with open(FOLDER + name, encoding="euc_jp") as f:
            for line in f:
                fields = line.rstrip("\n").split(",")
                if len(fields) < 12 or not all(c in half for c in fields[11]):
                    continue
                kind = fields[6] if fields[6] == "地域" else fields[7]
                if kind in kinds:
                    kinds[kind].append("".join(half[c] for c in fields[11]))
    r = random.Random("csv")
    out = sys.stdout.buffer
    for k in range(count):
        row = "%d,%s %s,%s\r\n" % (k + 1, r.choice(kinds["姓"]), r.choice(kinds["名"]),
                                   r.choice(kinds["地域"]))
        out.write(row.encode("shift_jis"))


main()
