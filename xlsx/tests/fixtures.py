"""Fixtures for the Open XML reader's tests, written and read back by python3-openpyxl.

make <kind> <out.xlsx>       writes a workbook ("mixed", "date1904", "wide"), or another format's package
                             ("ods", "xlsb": just enough for a reader to tell them)
weekly <out.xlsx> <json>     writes a weekly sales workbook: {"sheet", "headings", "rows", "name"}; a row
                             value "date:YYYY-MM-DD" is a date, null a blank
hostile <kind> <out.xlsx>    writes the "mixed" workbook with one part made hostile (see HOSTILE)
dump <in.xlsx>               prints what openpyxl reads (cached results, not formulas) as JSON
"""
import datetime
import json
import os
import struct
import sys
import zipfile

import openpyxl
import openpyxl.utils
from openpyxl.utils.datetime import to_excel, CALENDAR_MAC_1904, CALENDAR_WINDOWS_1900
from openpyxl.workbook.defined_name import DefinedName


def make_mixed(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sales"
    ws.append(["Name", "Week", "Hours", "Total", "Paid", "Note"])
    ws.append(["Ann", datetime.date(2006, 1, 2), 37.5, 1234.5, True, "first"])
    ws.append(["Bob", datetime.datetime(2006, 1, 9, 8, 30), 40, -2.25e-7, False, None])
    ws.append(["Zoë ünïcode", datetime.date(1900, 1, 1), 0, 1e300, True, "line\nbreak"])
    ws["G2"] = "=C2*2"            # openpyxl stores no cached result
    ws["H2"] = "#DIV/0!"          # openpyxl writes this as an error cell
    ws["B6"] = datetime.time(18, 45)
    ws["B6"].number_format = "hh:mm"
    ws["D7"] = 12.5
    ws["D7"].number_format = '"$"#,##0.00'
    ws["A9"] = "   spaced   "
    other = wb.create_sheet("Other sheet")
    other["C3"] = "lonely"
    other["IV2"] = 7
    hidden = wb.create_sheet("Hidden")
    hidden.sheet_state = "hidden"
    hidden["A1"] = 1
    wb.defined_names.append(DefinedName("Block", attr_text="Sales!$A$1:$F$4"))
    wb.defined_names.append(DefinedName("OtherArea", attr_text="'Other sheet'!$C$3"))
    wb.defined_names.append(DefinedName("Local", attr_text="Sales!$B$2:$B$3", localSheetId=0))
    wb.defined_names.append(DefinedName("Rate", attr_text="0.25"))
    wb.save(path)


def make_date1904(path):
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Mac"
    ws["A1"] = datetime.date(2006, 1, 2)
    ws["A2"] = datetime.datetime(1904, 1, 1, 12, 0)
    ws["B1"] = 5
    wb.save(path)


def make_wide(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws["A1"] = 1
    ws["IW2"] = 3.5
    ws.cell(row=3, column=16384, value="last column")
    ws.cell(row=70000, column=1, value=2)
    wb.save(path)


def rewrite(src, out, replace):
    """Copies the package `src` to `out` with the parts in `replace` (name -> bytes) changed."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            zout.writestr(item.filename, replace.get(item.filename, zin.read(item.filename)))


def understate_size(path, name, by):
    """Patches the declared inflated size of entry `name` (local header and directory) down by `by`."""
    data = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(path) as z:
        info = z.getinfo(name)
    real = info.file_size
    struct.pack_into("<I", data, info.header_offset + 22, real - by)
    pos = data.find(b"PK\x01\x02")
    while pos >= 0:
        name_len = struct.unpack_from("<H", data, pos + 28)[0]
        if bytes(data[pos + 46:pos + 46 + name_len]) == name.encode():
            struct.pack_into("<I", data, pos + 24, real - by)
        pos = data.find(b"PK\x01\x02", pos + 4)
    open(path, "wb").write(data)


SHEET = "xl/worksheets/sheet1.xml"
WORKBOOK = "xl/workbook.xml"
WORKBOOK_RELS = "xl/_rels/workbook.xml.rels"
LAUGHS = (b'<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">'
          + b"".join(b'<!ENTITY lol%d "%s">' % (i, (b"&lol%d;" % (i - 1) if i > 1 else b"&lol;") * 10)
                     for i in range(1, 10))
          + b"]>")


def hostile(kind, out):
    base = out + ".base.xlsx"
    make_mixed(base)
    with zipfile.ZipFile(base) as z:
        sheet = z.read(SHEET)
        workbook = z.read(WORKBOOK)
        rels = z.read(WORKBOOK_RELS)
    if kind == "bomb":
        # 64 MiB of spaces between two cells' rows: well-formed, inflating about a thousand times.
        padded = sheet.replace(b"<sheetData>", b"<sheetData>" + b" " * (64 << 20), 1)
        rewrite(base, out, {SHEET: padded})
    elif kind == "understated":
        rewrite(base, out, {})
        understate_size(out, SHEET, 100)
    elif kind == "entities":
        body = workbook.split(b"?>", 1)[-1] if workbook.startswith(b"<?xml") else workbook
        rewrite(base, out, {WORKBOOK: LAUGHS + body.replace(b'name="Block"', b'name="&lol9;"')})
    elif kind == "external-entity":
        doctype = b'<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY e SYSTEM "file:///etc/passwd">]>'
        rewrite(base, out, {SHEET: doctype + sheet.replace(b"<t>first</t>", b"<t>&e;</t>")})
    elif kind == "traversal":
        rewrite(base, out, {WORKBOOK_RELS: rels.replace(b'Target="/xl/worksheets/sheet1.xml"',
                                                        b'Target="../../../../../../etc/passwd"')
                                            .replace(b'Target="worksheets/sheet1.xml"',
                                                     b'Target="../../../../../../etc/passwd"')})
    elif kind == "truncated":
        data = open(base, "rb").read()
        open(out, "wb").write(data[: len(data) // 2])
    elif kind == "malformed":
        rewrite(base, out, {SHEET: sheet.replace(b"</sheetData>", b"</sheetDat>")})
    elif kind == "bad-string-index":
        rewrite(base, out, {SHEET: sheet.replace(b'<c r="C3" t="n"><v>40</v>', b'<c r="C3" t="s"><v>99</v>')})
    else:
        raise SystemExit("unknown hostile kind " + kind)
    os.remove(base)


def make_ods(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", "<office:document-content/>")


def make_xlsb(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>')
        z.writestr("xl/workbook.bin", b"\x83\x01\x00")


def make_weekly(path, spec):
    spec = json.loads(spec)
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = spec["sheet"]
    ws.append(spec["headings"])
    for row in spec["rows"]:
        values = []
        for v in row:
            if isinstance(v, str) and v.startswith("date:"):
                v = datetime.datetime.strptime(v[5:], "%Y-%m-%d")
            values.append(v)
        ws.append(values)
    if spec.get("name", True):
        last = openpyxl.utils.get_column_letter(len(spec["headings"]))
        ref = "'%s'!$A$1:$%s$%d" % (spec["sheet"].replace("'", "''"), last, len(spec["rows"]) + 1)
        wb.defined_names.append(DefinedName("Sales2006", attr_text=ref))
    wb.save(path)


def dump(path):
    wb = openpyxl.load_workbook(path, data_only=True)
    epoch = wb.epoch
    out = {"date1904": epoch == CALENDAR_MAC_1904, "sheets": []}
    for ws in wb.worksheets:
        cells = []
        for row in ws.iter_rows():
            for c in row:
                v = c.value
                if v is None:
                    continue
                if c.data_type == "b" or isinstance(v, bool):
                    cells.append([c.row - 1, c.column - 1, "b", bool(v)])
                elif c.data_type == "e":
                    cells.append([c.row - 1, c.column - 1, "e", str(v)])
                elif isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
                    cells.append([c.row - 1, c.column - 1, "d", to_excel(v, epoch)])
                elif isinstance(v, (int, float)):
                    cells.append([c.row - 1, c.column - 1, "n", float(v)])
                else:
                    cells.append([c.row - 1, c.column - 1, "s", str(v)])
        out["sheets"].append({"name": ws.title, "state": ws.sheet_state, "cells": cells})
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        {"mixed": make_mixed, "date1904": make_date1904, "wide": make_wide, "ods": make_ods,
         "xlsb": make_xlsb}[sys.argv[2]](sys.argv[3])
    elif sys.argv[1] == "weekly":
        make_weekly(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "hostile":
        hostile(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "dump":
        dump(sys.argv[2])
