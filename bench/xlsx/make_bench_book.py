#!/usr/bin/python3
"""Writes the benchmark workbook with python3-openpyxl: sheets Sheet1..SheetN, each a header row F01..F20, then
65,535 rows of 15 number columns and 5 text columns (F16..F20).
Usage: make_bench_book.py OUT.xlsx [ROWS] [SHEETS]"""
import random
import sys

import openpyxl

rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65535
sheets = int(sys.argv[3]) if len(sys.argv) > 3 else 1
rng = random.Random(19)
words = ["north", "south", "east", "west", "central", "harbour", "market", "station", "bridge", "garden"]
wb = openpyxl.Workbook(write_only=True)
for s in range(sheets):
    ws = wb.create_sheet("Sheet%d" % (s + 1))
    ws.append(["F%02d" % i for i in range(1, 21)])
    for r in range(rows - 1):
        numbers = [round(rng.uniform(-1000, 100000), 2) for _ in range(15)]
        texts = ["%s %s %d" % (rng.choice(words), rng.choice(words), rng.randrange(1000)) for _ in range(5)]
        ws.append(numbers + texts)
wb.save(sys.argv[1])
