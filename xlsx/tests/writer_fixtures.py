"""Workbooks for the Open XML writer's tests: written by python3-openpyxl, then given what openpyxl does not
write itself (shared strings, a calculation chain, shared and array formulas, a VBA project).

make <out.xlsx> [macros]     writes the "edit" workbook (see make_edit); with "macros", an .xlsm's VBA part
cells <in.xlsx>              prints, as JSON, every cell of every sheet openpyxl reads, formatted blanks
                             included: [row, col, kind, value, number format, formula or null]
"""
import datetime
import json
import os
import re
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import to_excel

from fixtures import rewrite

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
SHEET = "xl/worksheets/sheet1.xml"
VBA = bytes(range(256)) * 16  # stands in for a VBA project: only its bytes matter


def make_edit(path, macros):
    """Sheet "Sales": Name, Amount ("#,##0.00"), When ("yyyy-mm-dd"), Note, Twice (a shared formula over E2:E4),
    Array (an array formula over F2:F3), Plus (a formula alone in G2); a percent-formatted blank D6 and a
    row 8 after a gap. Sheet "Other": A1. Texts are shared strings; the calculation chain lists the formulas."""
    base = path + ".base.xlsx"
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sales"
    ws.append(["Name", "Amount", "When", "Note", "Twice", "Array", "Plus"])
    for r, (name, amount, when, note) in enumerate(
            [("Ann", 1234.5, datetime.date(2006, 1, 2), "first"), ("Bob", 40, datetime.date(2006, 1, 9), "x & <y>"),
             ("Cy", 7, datetime.date(2006, 1, 16), None)], start=2):
        ws.cell(r, 1, name)
        ws.cell(r, 2, amount).number_format = "#,##0.00"
        ws.cell(r, 3, when).number_format = "yyyy-mm-dd"
        ws.cell(r, 4, note)
        ws.cell(r, 5, "=B%d*2" % r)
    ws["F2"] = "=B2"
    ws["F3"] = 0
    ws["G2"] = "=B2+1"
    ws["D6"].number_format = "0.0%"
    ws["A8"] = "tail"
    wb.create_sheet("Other")["A1"] = "lonely"
    wb.save(base)

    with zipfile.ZipFile(base) as z:
        sheet = z.read(SHEET).decode()
        types = z.read("[Content_Types].xml").decode()
        rels = z.read("xl/_rels/workbook.xml.rels").decode()
        other = z.read("xl/worksheets/sheet2.xml").decode()

    def cell(ref, inner):
        nonlocal sheet
        sheet, n = re.subn(r'<c r="%s"([^>]*?)(/>|>.*?</c>)' % ref, lambda m: '<c r="%s"%s>%s</c>' % (
            ref, re.sub(r' t="\w+"', "", m.group(1)), inner), sheet, count=1)
        assert n == 1, ref

    cell("E2", '<f t="shared" ref="E2:E4" si="0">B2*2</f><v>2469</v>')
    cell("E3", '<f t="shared" si="0"/><v>80</v>')
    cell("E4", '<f t="shared" si="0"/><v>14</v>')
    cell("F2", '<f t="array" ref="F2:F3">B2:B3*2</f><v>2469</v>')
    cell("F3", '<v>80</v>')
    cell("G2", '<f>B2+1</f><v>1235.5</v>')

    strings = []

    def shared(m):
        text = m.group(3)
        if text not in strings:
            strings.append(text)
        return '<c r="%s"%s t="s"><v>%d</v></c>' % (m.group(1), m.group(2) or "", strings.index(text))

    inline = re.compile(r'<c r="(\w+)"( s="\d+")? t="inlineStr"><is><t[^>]*>(.*?)</t></is></c>')
    sheet = inline.sub(shared, sheet)
    other = inline.sub(shared, other)
    sst = '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (
        MAIN, len(strings) + 2, len(strings), "".join("<si><t>%s</t></si>" % s for s in strings))
    chain = '<calcChain xmlns="%s"><c r="E2" i="1"/><c r="E3"/><c r="E4"/><c r="F2" a="1"/><c r="G2"/></calcChain>' % MAIN
    overrides = ('<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-'
                 'officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/calcChain.xml" '
                 'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>')
    relations = ('<Relationship Type="%s/sharedStrings" Target="sharedStrings.xml" Id="rId90"/>'
                 '<Relationship Type="%s/calcChain" Target="calcChain.xml" Id="rId91"/>' % (RELS, RELS))
    if macros:
        overrides += '<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>'
        relations += ('<Relationship Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" '
                      'Target="vbaProject.bin" Id="rId92"/>')
    replace = {
        SHEET: sheet.encode(),
        "xl/worksheets/sheet2.xml": other.encode(),
        "[Content_Types].xml": types.replace("</Types>", overrides + "</Types>").encode(),
        "xl/_rels/workbook.xml.rels": rels.replace("</Relationships>", relations + "</Relationships>").encode(),
    }
    rewrite(base, path, replace)
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/sharedStrings.xml", sst)
        z.writestr("xl/calcChain.xml", chain)
        if macros:
            z.writestr("xl/vbaProject.bin", VBA)
    os.remove(base)


def cells(path):
    values = openpyxl.load_workbook(path, data_only=True)
    formulas = openpyxl.load_workbook(path)
    out = {}
    for ws in values.worksheets:
        listed = []
        for row in ws.iter_rows():
            for c in row:
                v = c.value
                f = formulas[ws.title][c.coordinate].value
                f = f if isinstance(f, str) and f.startswith("=") else None
                if v is None and not c.has_style:
                    continue
                if v is None:
                    kind, v = "blank", None
                elif c.data_type == "b" or isinstance(v, bool):
                    kind = "b"
                elif c.data_type == "e":
                    kind, v = "e", str(v)
                elif isinstance(v, (datetime.datetime, datetime.date)):
                    kind, v = "d", to_excel(v)
                elif isinstance(v, (int, float)):
                    kind, v = "n", float(v)
                else:
                    kind = "s"
                listed.append([c.row - 1, c.column - 1, kind, v, c.number_format, f])
        out[ws.title] = listed
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make_edit(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "macros")
    elif sys.argv[1] == "cells":
        cells(sys.argv[2])
