#!/usr/bin/python3
"""What python3-xlrd reads in workbooks: cells (type and value), merged areas and defined names, as JSON.

Usage: xlrd_view.py [--details] file.xls [...]; prints one JSON list, an entry per file ({"error": ...} when xlrd
fails). --details adds to each sheet its blank cells with their number formats ("blanks": [row, col, format]) and
its hyperlinks ("links": [first row, last row, first col, last col, url]) and the rows of its page breaks
("breaks").
"""
import json
import sys

import xlrd


def view(path, details):
    book = xlrd.open_workbook(path, formatting_info=True, logfile=sys.stderr)
    sheets = []
    for sheet in book.sheets():
        cells = []
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    cells.append([r, c, cell.ctype, cell.value])
        entry = {"name": sheet.name, "cells": cells, "merged": sorted(map(list, sheet.merged_cells))}
        if details:
            entry["blanks"] = [[r, c, book.format_map[book.xf_list[sheet.cell_xf_index(r, c)].format_key].format_str]
                               for r in range(sheet.nrows) for c in range(sheet.ncols)
                               if sheet.cell_type(r, c) == xlrd.XL_CELL_BLANK]
            entry["links"] = [[h.frowx, h.lrowx, h.fcolx, h.lcolx, h.url_or_path] for h in sheet.hyperlink_list]
            entry["breaks"] = [b[0] for b in sheet.horizontal_page_breaks]
        sheets.append(entry)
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
    args = sys.argv[1:]
    details = "--details" in args
    for path in [a for a in args if a != "--details"]:
        try:
            out.append(view(path, details))
        except Exception as e:
            out.append({"error": "%s: %s" % (type(e).__name__, e)})
    json.dump(out, real)


if __name__ == "__main__":
    main()
