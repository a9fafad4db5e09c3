#!/usr/bin/python3
"""Writes a large benchmark workbook fast: the shape of make_bench_book.py (one sheet "Sheet1", a header row
F01..F20, then rows of 15 number columns and 5 text columns F16..F20, as openpyxl writes them: numbers as
t="n", texts inline), but the sheet part streamed into the package with zipfile instead of built by openpyxl,
which takes many minutes for a million rows. Rows are made on every processor, in blocks with seeds of their
own, so the file is the same on every run and every machine.
Usage: make_large_book.py OUT.xlsx [ROWS]     (default 1,000,000 rows, header included)"""
import multiprocessing
import os
import random
import sys
import zipfile

WORDS = ["north", "south", "east", "west", "central", "harbour", "market", "station", "bridge", "garden"]
BLOCK = 20000  # data rows a worker makes at once
COLUMNS = [chr(ord("A") + i) for i in range(20)]
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

PARTS = {
    "[Content_Types].xml":
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/styles.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>',
    "_rels/.rels":
        '<Relationships xmlns="%s"><Relationship Type="%s/officeDocument" Target="xl/workbook.xml" Id="rId1"/>'
        '</Relationships>' % (RELS, DOC_RELS),
    "xl/workbook.xml":
        '<workbook xmlns="%s"><workbookPr/><bookViews><workbookView activeTab="0"/></bookViews><sheets>'
        '<sheet xmlns:r="%s" name="Sheet1" sheetId="1" state="visible" r:id="rId1"/></sheets>'
        '<calcPr calcId="124519" fullCalcOnLoad="1"/></workbook>' % (MAIN, DOC_RELS),
    "xl/_rels/workbook.xml.rels":
        '<Relationships xmlns="%s"><Relationship Type="%s/worksheet" Target="/xl/worksheets/sheet1.xml" Id="rId1"/>'
        '<Relationship Type="%s/styles" Target="styles.xml" Id="rId2"/></Relationships>' % (RELS, DOC_RELS, DOC_RELS),
    "xl/styles.xml":
        '<styleSheet xmlns="%s"><fonts count="1"><font><name val="Calibri"/><sz val="11"/></font></fonts>'
        '<fills count="2"><fill><patternFill/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
        '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
        '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
        '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
        '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>' % MAIN,
}


def block(args):
    """The XML of data rows first..first+count-1 (1-based sheet rows), from a seed of the block's own."""
    first, count = args
    rng = random.Random(first)
    uniform, choice, randrange = rng.uniform, rng.choice, rng.randrange
    out = []
    for r in range(first, first + count):
        cells = ['<row r="%d">' % r]
        for c in COLUMNS[:15]:
            cells.append('<c r="%s%d" t="n"><v>%r</v></c>' % (c, r, round(uniform(-1000, 100000), 2)))
        for c in COLUMNS[15:]:
            cells.append('<c r="%s%d" t="inlineStr"><is><t>%s %s %d</t></is></c>'
                         % (c, r, choice(WORDS), choice(WORDS), randrange(1000)))
        cells.append("</row>")
        out.append("".join(cells))
    return "".join(out).encode()


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    header = '<row r="1">%s</row>' % "".join(
        '<c r="%s1" t="inlineStr"><is><t>F%02d</t></is></c>' % (c, i + 1) for i, c in enumerate(COLUMNS))
    blocks = [(first, min(BLOCK, rows + 1 - first)) for first in range(2, rows + 1, BLOCK)]
    partial = out + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in PARTS.items():
            z.writestr(name, text)
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet, \
                multiprocessing.Pool(max(1, (os.cpu_count() or 2) - 1)) as pool:
            sheet.write(('<worksheet xmlns="%s"><sheetData>' % MAIN).encode() + header.encode())
            for xml in pool.imap(block, blocks):
                sheet.write(xml)
            sheet.write(b"</sheetData></worksheet>")
    os.replace(partial, out)


if __name__ == "__main__":
    main()
