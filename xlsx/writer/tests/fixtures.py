"""Fixtures for the Open XML writer's row deletion tests, written by python3-openpyxl.

make <kind> <out.xlsx>   writes a workbook (see KINDS); some kinds patch openpyxl's parts afterwards with
                         what it does not write (shared, array and data-table formulas, pivot tables,
                         extension lists)
dump <in.xlsx>           prints what openpyxl reads back: formulas, merged areas, names, tables (JSON)
"""
import json
import re
import sys
import zipfile

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.formatting.rule import ColorScaleRule, FormulaRule
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.hyperlink import Hyperlink
from openpyxl.worksheet.pagebreak import Break
from openpyxl.worksheet.table import Table


def base():
    """Data: a key, an amount and a formula per row 2-10, totals below; Other and Tab refer to it."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["Key", "Amount", "Double"])
    for r in range(2, 11):
        ws.cell(r, 1, "k%d" % r)
        ws.cell(r, 2, r)
        ws.cell(r, 3, "=B%d*2" % r)
    ws["B12"] = "=SUM(B2:B10)"
    ws["B13"] = "=B5"
    ws.merge_cells("D2:E3")
    ws.merge_cells("D5:E5")
    ws.merge_cells("D9:E9")
    ws.conditional_formatting.add("B2:B10", FormulaRule(formula=["$B2>B$12/9"]))
    ws.conditional_formatting.add("A5:B5", FormulaRule(formula=["TRUE"]))
    ws.conditional_formatting.add("C2:C10", ColorScaleRule(start_type="num", start_value="$B$9", start_color="FF0000",
                                                           end_type="max", end_color="00FF00"))
    whole = DataValidation(type="list", formula1='"k1,k2"')
    whole.add("A2:A10")
    one = DataValidation(type="whole", formula1="0", formula2="B10")
    one.add("F5")
    ws.add_data_validation(whole)
    ws.add_data_validation(one)
    ws["A9"].hyperlink = "https://example.org/nine"
    ws["A10"].hyperlink = Hyperlink(ref="A10", location="Data!B8")
    ws.auto_filter.ref = "A1:C10"
    for row in (4, 5, 7):
        ws.row_breaks.append(Break(id=row))
    other = wb.create_sheet("Other")
    other["A1"] = "=Data!B7"
    other["A2"] = "=SUM(Data!B2:B10)"
    other["A3"] = "=Data!B5"
    other["A4"] = "=B1"
    tab = wb.create_sheet("Tab")
    tab.append(["Name", "Age"])
    for i, name in enumerate(["Ann", "Bob", "Cy", "Di", "Ed"]):
        tab.append([name, 30 + i])
    tab.append(["", "=SUM(People[Age])"])
    tab.add_table(Table(displayName="People", ref="A1:B6"))
    wb.defined_names.append(DefinedName("Amounts", attr_text="Data!$B$2:$B$10"))
    wb.defined_names.append(DefinedName("Total", attr_text="Data!$B$12"))
    wb.defined_names.append(DefinedName("Here", attr_text="Data!$A$9", localSheetId=0))
    return wb


def patch(path, part, change):
    """Rewrites one part of the package with change(text) -> text."""
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if info.filename == part:
                new = change(data.decode("utf-8"))
                assert new != data.decode("utf-8"), "patch of %s changed nothing" % part
                data = new.encode("utf-8")
            z.writestr(info, data)


def add_part(path, part, text, content_type=None):
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as z:
        z.writestr(part, text)
    if content_type:
        patch(path, "[Content_Types].xml", lambda types: types.replace(
            "</Types>", '<Override PartName="/%s" ContentType="%s"/></Types>' % (part, content_type)))


def move_part(path, old, new):
    """Renames part `old` to `new`, and every relationship and content type naming it."""
    old_folder, new_folder = old.rsplit("/", 1)[0], new.rsplit("/", 1)[0]
    relative_old = "../" + old.split("/", 1)[1] if old.startswith("xl/") else old
    relative_new = "../" + new.split("/", 1)[1] if new.startswith("xl/") else new
    with zipfile.ZipFile(path) as z:
        entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            if name.endswith(".rels") or name == "[Content_Types].xml":
                data = data.replace(("/" + old).encode(), ("/" + new).encode()).replace(
                    relative_old.encode(), relative_new.encode())
            if name == old:
                name = new
            elif name == old_folder + "/_rels/" + old.rsplit("/", 1)[1] + ".rels":
                name = new_folder + "/_rels/" + new.rsplit("/", 1)[1] + ".rels"
            z.writestr(name, data)


SHEET1 = "xl/worksheets/sheet1.xml"


def shared(text):
    """Column C as one shared formula over C2:C10, as a spreadsheet writes a filled-down formula."""
    text = text.replace("<f>B2*2</f>", '<f t="shared" ref="C2:C10" si="0">B2*2</f>')
    for r in range(3, 11):
        text = text.replace("<f>B%d*2</f>" % r, '<f t="shared" si="0"/>')
    return text


def shared_other(text):
    """Other!E1:E9 as one shared formula reading Data's amounts."""
    text = text.replace("<f>Data!B2*3</f>", '<f t="shared" ref="E1:E9" si="0">Data!B2*3</f>')
    for r in range(3, 11):
        text = text.replace("<f>Data!B%d*3</f>" % r, '<f t="shared" si="0"/>')
    return text


def array(text):
    return text.replace('<c r="C3"><f>B3*2</f>', '<c r="C3"><f t="array" ref="C3:C4">B3:B4*2</f>').replace(
        '<c r="C4"><f>B4*2</f>', '<c r="C4">')


def data_table(text):
    return text.replace('<c r="C7"><f>B7*2</f>', '<c r="C7"><f t="dataTable" ref="C7:C8" dt2D="0" dtr="0" r1="B2"/>')


EXT = ('<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" '
       'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">'
       '<x14:conditionalFormattings><x14:conditionalFormatting '
       'xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"><x14:cfRule type="dataBar" '
       'id="{00000000-0000-0000-0000-000000000001}"><x14:dataBar><x14:cfvo type="autoMin"/><x14:cfvo '
       'type="autoMax"/></x14:dataBar></x14:cfRule><xm:sqref>B2:B10</xm:sqref></x14:conditionalFormatting>'
       '</x14:conditionalFormattings></ext></extLst>')


def extension(text):
    return text.replace("</worksheet>", EXT + "</worksheet>")


CONTROL = ('<controls xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing">'
           '<control shapeId="1025" name="Button 1"><controlPr><anchor moveWithCells="1"><from><xdr:col>4</xdr:col>'
           '<xdr:colOff>0</xdr:colOff><xdr:row>8</xdr:row><xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>5</xdr:col>'
           '<xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></to></anchor></controlPr>'
           '</control></controls>')


def control(text):
    return text.replace("</worksheet>", CONTROL + "</worksheet>")


PIVOT_REL = ('<Relationship Id="rIdPivot" '
             'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable" '
             'Target="../pivotTables/pivotTable1.xml"/>')


def make(kind, path):
    wb = base()
    if kind == "comment":
        wb["Data"]["B8"].comment = Comment("checked", "Ann")
    elif kind == "chart-here" or kind == "chart-elsewhere" or kind == "chart-moved":
        chart = BarChart()
        chart.add_data(Reference(wb["Data"], min_col=2, min_row=2, max_row=10))
        (wb["Data"] if kind == "chart-here" else wb["Other"]).add_chart(chart, "H12")
    elif kind == "range":
        # Only A1:B6 of Range is a table; what lies around it decides whether deleting from it is safe.
        ws = wb.create_sheet("Range")
        ws.append(["Name", "Age"])
        for i, name in enumerate(["Ann", "Bob", "Cy", "Di", "Ed"]):
            ws.append([name, 30 + i])
        wb.defined_names.append(DefinedName("People2", attr_text="Range!$A$1:$B$6"))
    elif kind == "range-beside":
        ws = wb.create_sheet("Range")
        ws.append(["Name", "Age"])
        for i, name in enumerate(["Ann", "Bob", "Cy", "Di", "Ed"]):
            ws.append([name, 30 + i])
        ws["D3"] = "beside"
    elif kind == "range-height":
        ws = wb.create_sheet("Range")
        ws.append(["Name", "Age"])
        for i, name in enumerate(["Ann", "Bob", "Cy", "Di", "Ed"]):
            ws.append([name, 30 + i])
        ws.row_dimensions[8].height = 30
    elif kind == "range-below":
        ws = wb.create_sheet("Range")
        ws.append(["Name", "Age"])
        for i, name in enumerate(["Ann", "Bob", "Cy", "Di", "Ed"]):
            ws.append([name, 30 + i])
        ws.merge_cells("A9:B9")
    elif kind == "shared-other":
        for r in range(1, 10):
            wb["Other"].cell(r, 5, "=Data!B%d*3" % (r + 1))
    wb.save(path)
    if kind == "chart-moved":
        # A chart is what its content type says, wherever it lies.
        move_part(path, "xl/charts/chart1.xml", "xl/figures/sales.xml")
    elif kind == "shared-other":
        patch(path, "xl/worksheets/sheet2.xml", shared_other)
    elif kind == "shared":
        patch(path, SHEET1, shared)
    elif kind == "array":
        patch(path, SHEET1, array)
    elif kind == "datatable":
        patch(path, SHEET1, data_table)
    elif kind == "extension":
        patch(path, SHEET1, extension)
    elif kind == "control":
        patch(path, SHEET1, control)
    elif kind == "pivot":
        add_part(path, "xl/pivotTables/pivotTable1.xml",
                 '<pivotTableDefinition xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                 'name="P" cacheId="1"><location ref="H1:I3" firstHeaderRow="1" firstDataRow="1" '
                 'firstDataCol="1"/></pivotTableDefinition>')
        patch(path, "xl/worksheets/_rels/sheet1.xml.rels",
              lambda text: text.replace("</Relationships>", PIVOT_REL + "</Relationships>"))
    elif kind == "pivot-source":
        add_part(path, "xl/pivotCache/pivotCacheDefinition1.xml",
                 '<pivotCacheDefinition xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                 '<cacheSource type="worksheet"><worksheetSource ref="A1:B10" sheet="Data"/></cacheSource>'
                 '</pivotCacheDefinition>',
                 "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml")


def dump(path):
    wb = openpyxl.load_workbook(path)
    out = {"sheets": {}, "names": {}}
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None:
                    cells[c.coordinate] = c.value if isinstance(c.value, (int, float, str)) else str(c.value)
        out["sheets"][ws.title] = {
            "cells": cells,
            "merged": sorted(str(m) for m in ws.merged_cells.ranges),
            "tables": {t.displayName: t.ref for t in ws.tables.values()},
            "autoFilter": ws.auto_filter.ref,
        }
    for n in wb.defined_names.definedName:
        out["names"][n.name] = n.attr_text
    print(json.dumps(out, sort_keys=True))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        sys.exit(__doc__)
