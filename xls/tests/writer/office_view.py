#!/usr/bin/python3
"""What LibreOffice sees in workbooks, after recalculating: every used cell (formula, value, note, link,
validation, conditional format, merged area) and every defined name, as JSON on stdout.

Input (stdin): a JSON list of jobs {"file": path, "ops": [...]}. Each op is done by LibreOffice itself before
the workbook is read, so that a test can compare our edit of a file with the spreadsheet's own:
  {"op": "delete", "sheet": i, "row": r}          removes the row (0-based) as a spreadsheet does
  {"op": "set", "sheet": i, "row": r, "col": c, "value": number or text}
With "save": path, the workbook is then saved there in the Excel 97-2003 format.
Usage: office_view.py <profile folder> < jobs.json
"""
import json
import os
import subprocess
import sys
import time

import uno

MAX_ROWS, MAX_COLS = 300, 40


def connect(profile):
    pipe = "wb_office_view_%d" % os.getpid()
    office = subprocess.Popen(["soffice", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile), "--headless",
                               "--invisible", "--norestore", "--nologo", "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(240):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            return office, ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        except Exception:
            if office.poll() is not None:
                break
            time.sleep(0.25)
    office.kill()
    raise SystemExit("LibreOffice did not start")


def hidden():
    p = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
    p.Name, p.Value = "Hidden", True
    return p


def cell_view(sheet, cell, row, col):
    entry = {"row": row, "col": col}
    kind = cell.Type.value
    if kind == "FORMULA":
        entry["formula"] = cell.Formula
        if cell.getError():
            entry["value"] = "Err:%d" % cell.getError()
        elif cell.FormulaResultType2 == 2:  # text
            entry["value"] = cell.String
        else:
            entry["value"] = round(cell.Value, 9)
    elif kind == "TEXT":
        entry["value"] = cell.String
    elif kind == "VALUE":
        entry["value"] = round(cell.Value, 9)
    links = [f.URL for f in cell.getTextFields()] if kind == "TEXT" else []
    if links:
        entry["links"] = links
    if cell.Validation.Type.value != "ANY":
        entry["validation"] = cell.Validation.getFormula1()
    if cell.ConditionalFormat.Count > 0:
        entry["conditional"] = cell.ConditionalFormat.getByIndex(0).getFormula1()
    if cell.IsMerged:
        cursor = sheet.createCursorByRange(cell)
        cursor.collapseToMergedArea()
        a = cursor.RangeAddress
        if a.StartRow == row and a.StartColumn == col:
            entry["merged"] = [a.StartRow, a.StartColumn, a.EndRow, a.EndColumn]
    return entry


def view(doc):
    doc.calculateAll()
    result = {"sheets": [], "names": {}}
    for s in range(doc.Sheets.Count):
        sheet = doc.Sheets.getByIndex(s)
        # Cells with a value, text or formula (others cost a call each for nothing).
        cells = []
        for address in sheet.queryContentCells(1 | 2 | 4 | 16).RangeAddresses:
            for row in range(address.StartRow, min(address.EndRow + 1, MAX_ROWS)):
                for col in range(address.StartColumn, min(address.EndColumn + 1, MAX_COLS)):
                    cells.append(cell_view(sheet, sheet.getCellByPosition(col, row), row, col))
        cells.sort(key=lambda c: (c["row"], c["col"]))
        notes = [[n.Position.Row, n.Position.Column, n.String] for n in sheet.Annotations]
        result["sheets"].append({"name": sheet.Name, "cells": cells, "notes": sorted(notes)})
    for name in doc.NamedRanges.ElementNames:
        result["names"][name] = doc.NamedRanges.getByName(name).Content
    return result


def run(desktop, job):
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(job["file"])), "_blank", 0,
                                       (hidden(),))
    try:
        for op in job.get("ops", []):
            sheet = doc.Sheets.getByIndex(op["sheet"])
            if op["op"] == "delete":
                sheet.Rows.removeByIndex(op["row"], 1)
            elif op["op"] == "set":
                cell = sheet.getCellByPosition(op["col"], op["row"])
                if isinstance(op["value"], str):
                    cell.String = op["value"]
                else:
                    cell.Value = op["value"]
        result = view(doc)
        if "save" in job:  # the spreadsheet's own result of the ops, as an .xls file
            p = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
            p.Name, p.Value = "FilterName", "MS Excel 97"
            doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(job["save"])), (p,))
        return result
    except Exception as e:
        return {"error": str(e)}
    finally:
        doc.close(True)


def main():
    jobs = json.load(sys.stdin)
    office, desktop = connect(os.path.abspath(sys.argv[1]))
    try:
        json.dump([run(desktop, job) for job in jobs], sys.stdout)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        try:
            office.wait(60)
        except subprocess.TimeoutExpired:
            office.kill()


if __name__ == "__main__":
    main()
