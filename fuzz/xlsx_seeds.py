#!/usr/bin/python3
"""Writes seed packages for the Open XML fuzz targets into the folder given: the test fixtures written by
python3-openpyxl (the hostile packages among them) and a workbook of formulas (across sheets, shared, in names, conditional formats and
validations), merged areas and shared strings, each also with its parts stored uncompressed so that mutations
reach the XML."""
import os
import re
import sys
import zipfile

import openpyxl
from openpyxl.formatting.rule import CellIsRule
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xlsx", "tests"))
import fixtures  # noqa: E402


def make_formulas(path, span=True):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["Name", "Qty", "Price", "Total"])
    for i, (name, qty, price) in enumerate([("Ann", 3, 2.5), ("Bob", 1, 10), ("Cy", 4, 0.25),
                                           ("Di", 2, 7), ("Ed", 5, 1)], start=2):
        ws.append([name, qty, price, "=B%d*C%d" % (i, i)])
    ws["E2"] = "=SUM(D2:D6)*TAX_RATE"
    ws["E3"] = "=SUM($D$2:$D$6,D2 D3:D4)"
    ws["A8"] = "merged"
    ws.merge_cells("A8:B9")
    ws.conditional_formatting.add("D2:D6", CellIsRule(operator="greaterThan", formula=["$E$2"]))
    valid = DataValidation(type="whole", operator="between", formula1="0", formula2="$B$6")
    valid.add("B2:B6")
    ws.add_data_validation(valid)
    other = wb.create_sheet("Bob's summary")
    other.append(["Item", "Value"])
    other.append(["first total", "=Data!D2"])
    other.append(["all totals", "=SUM(Data!D:D)+SUM(Data!2:3)"])
    other.append(["name", '=Data!A3&" said ""hi"""'])
    other.append(["guarded", "=IFERROR(Data!B7/0,#N/A)+LOG10(Data!B2)+1E+5"])
    if span:  # refuses every row deletion from Data
        other.append(["span", "=SUM('Data:Bob''s summary'!B2)"])
    wb.defined_names.append(DefinedName("Totals", attr_text="Data!$D$2:$D$6"))
    wb.defined_names.append(DefinedName("TAX_RATE", attr_text="0.2"))
    wb.defined_names.append(DefinedName("Summary", attr_text="'Bob''s summary'!$A$1:$B$6"))
    wb.save(path)


SHARED_STRINGS = "xl/sharedStrings.xml"
INLINE = re.compile(r'<c r="([A-Z]+[0-9]+)"( s="[0-9]+")? t="inlineStr"><is><t>([^<]*)</t></is></c>')


def make_shared(path):
    """The formulas workbook as spreadsheets write it: the totals of Data one shared formula, the texts in a
    shared strings part (openpyxl writes them inline)."""
    base = path + ".base.xlsx"
    make_formulas(base, span=False)
    replace = {}
    strings = []

    def shared(match):
        if match.group(3) not in strings:
            strings.append(match.group(3))
        return '<c r="%s"%s t="s"><v>%d</v></c>' % (match.group(1), match.group(2) or "",
                                                   strings.index(match.group(3)))

    with zipfile.ZipFile(base) as z:
        for name in z.namelist():
            if name.startswith("xl/worksheets/sheet"):
                replace[name] = INLINE.sub(shared, z.read(name).decode())
        types = z.read("[Content_Types].xml").decode()
        rels = z.read(fixtures.WORKBOOK_RELS).decode()
    sheet = replace[fixtures.SHEET].replace("<f>B2*C2</f>", '<f t="shared" ref="D2:D6" si="0">B2*C2</f>')
    replace[fixtures.SHEET] = re.sub(r"<f>B[3-6]\*C[3-6]</f>", '<f t="shared" si="0"/>', sheet)
    replace = {name: text.encode() for name, text in replace.items()}
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    replace[SHARED_STRINGS] = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="%s" '
                               'count="%d" uniqueCount="%d">%s</sst>'
                               % (main, len(strings), len(strings),
                                  "".join("<si><t>%s</t></si>" % t for t in strings))).encode()
    replace["[Content_Types].xml"] = types.replace(
        "</Types>", '<Override PartName="/%s" ContentType="application/vnd.openxmlformats-officedocument.'
        'spreadsheetml.sharedStrings+xml"/></Types>' % SHARED_STRINGS).encode()
    replace[fixtures.WORKBOOK_RELS] = rels.replace(
        "</Relationships>", '<Relationship Id="rIdStrings" Type="http://schemas.openxmlformats.org/'
        'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>').encode()
    fixtures.rewrite(base, path, replace)
    with zipfile.ZipFile(path, "a") as z:
        z.writestr(SHARED_STRINGS, replace[SHARED_STRINGS])
    os.remove(base)


out = sys.argv[1]
# The hostile packages of the reader's tests, each a small file: directory records sharing their data (in a
# plain and a ZIP64 directory) or a name, parts inflating far beyond the file, a 5 MiB attribute, cells of
# another namespace, the strict vocabulary, long names, a missing part, bad indexes.
for kind in ("overlapping", "zip64", "zip64-overlapping", "duplicate-part", "many-padded",
             "long-attribute", "foreign-cells", "strict", "long-sheet-name", "long-defined-name",
             "missing-sheet-part", "bad-string-index", "bad-style-index"):
    fixtures.hostile(kind, os.path.join(out, "hostile-" + kind + ".xlsx"))
for kind, make in (("mixed", fixtures.make_mixed), ("date1904", fixtures.make_date1904),
                   ("formulas", make_formulas), ("shared", make_shared)):
    deflated = os.path.join(out, kind + ".xlsx")
    make(deflated)
    with zipfile.ZipFile(deflated) as zin, \
            zipfile.ZipFile(os.path.join(out, kind + "-stored.xlsx"), "w", zipfile.ZIP_STORED) as zout:
        for item in zin.infolist():
            zout.writestr(item.filename, zin.read(item.filename))
