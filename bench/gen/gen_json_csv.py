#!/usr/bin/python3
"""Writes a JSON file and a CSV file of about the same rows for the reading
benchmark (bench/versus/json_csv_compare.sh).

    gen_json_csv.py DIR [MEGABYTES]     (default 100)

DIR/daten.json is an array of objects, DIR/daten.csv the same rows with ";"
between the fields, a header line, CR LF line ends, quoted fields holding
separators and doubled quotes, and empty cells in the integer column. Both
files grow until they reach the given size; the rows are drawn by a
generator seeded with 42, so every run writes the same files.

Two more CSV files of 1,000,000 rows each measure the memory of reading:
DIR/zwei.csv of two integer columns (every value a different number) and
DIR/drei.csv of rows like "12;abc;1,5" (a small integer, a word of a few
kinds, a decimal with a comma).
"""
import json
import os
import random
import sys

WORDS = ["alpha", "beta", "gamma", "delta", "Zeile", "Wert", "Gr\u00f6\u00dfe", "M\u00fcller", "x", "y"]


def rows(rng):
    i = 0
    while True:
        i += 1
        text = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
        yield {
            "id": i,
            "name": rng.choice(WORDS) + str(i % 1000),
            "text": text,
            "amount": rng.randint(-100000, 100000) if rng.random() > 0.05 else None,
            "price": round(rng.uniform(-1000, 1000), 2),
            "flag": rng.random() < 0.5,
        }


def csv_field(v):
    s = "" if v is None else ("1" if v is True else "0" if v is False else str(v))
    if ";" in s or '"' in s:
        return '"' + s.replace('"', '""') + '"'
    return s


def main():
    out = sys.argv[1]
    limit = int(sys.argv[2] if len(sys.argv) > 2 else 100) * 1000 * 1000
    os.makedirs(out, exist_ok=True)
    rng = random.Random(42)
    with open(os.path.join(out, "daten.json"), "w", encoding="utf-8") as j:
        j.write("[\n")
        size = 2
        first = True
        for r in rows(rng):
            line = ("" if first else ",\n") + json.dumps(r, ensure_ascii=False)
            j.write(line)
            size += len(line.encode("utf-8"))
            first = False
            if size >= limit:
                break
        j.write("\n]\n")
    rng = random.Random(42)
    with open(os.path.join(out, "daten.csv"), "w", encoding="utf-8", newline="") as c:
        header = "id;name;text;amount;price;flag\r\n"
        c.write(header)
        size = len(header)
        for r in rows(rng):
            if r["id"] % 100 == 0:
                r["text"] += '; "quoted"'
            line = ";".join(csv_field(v) for v in r.values()) + "\r\n"
            c.write(line)
            size += len(line.encode("utf-8"))
            if size >= limit:
                break
    rng = random.Random(42)
    with open(os.path.join(out, "zwei.csv"), "w", encoding="utf-8") as c:
        c.write("a;b\n")
        for i in range(1000000):
            c.write("%d;%d\n" % (i, rng.randint(0, 10 ** 6)))
    with open(os.path.join(out, "drei.csv"), "w", encoding="utf-8") as c:
        c.write("a;b;c\n")
        for i in range(1000000):
            c.write("%d;abc%d;%d,5\n" % (rng.randint(0, 100), rng.randint(0, 9), rng.randint(0, 1000)))


if __name__ == "__main__":
    main()
