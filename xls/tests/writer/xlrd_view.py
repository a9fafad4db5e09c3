#!/usr/bin/python3
"""What python3-xlrd reads in workbooks: cells (type and value), merged areas and defined names, as JSON.

Usage: xlrd_view.py file.xls [...]; prints one JSON list, an entry per file ({"error": ...} when xlrd fails).
"""
import json
import sys

import xlrd


def view(path):
    book = xlrd.open_workbook(path, formatting_info=True, logfile=sys.stderr)
    sheets = []
    for sheet in book.sheets():
        cells = []
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    cells.append([r, c, cell.ctype, cell.value])
        sheets.append({"name": sheet.name, "cells": cells, "merged": sorted(map(list, sheet.merged_cells))})
    names = []
    for n in book.name_obj_list:
        try:
            sheet, rlo, rhi, clo, chi = n.area2d(clipped=False)
            target = [sheet.number, rlo, rhi, clo, chi]
        except Exception:
            target = "#REF!" if n.result is not None and n.result.kind == xlrd.formula.oREF and not n.result.value \
                else "other"
        names.append([n.name, n.scope, target])
    return {"sheets": sheets, "names": names}


def main():
    real = sys.stdout
    sys.stdout = sys.stderr  # xlrd prints its diagnostics to stdout
    out = []
    for path in sys.argv[1:]:
        try:
            out.append(view(path))
        except Exception as e:
            out.append({"error": "%s: %s" % (type(e).__name__, e)})
    json.dump(out, real)


if __name__ == "__main__":
    main()
