#!/usr/bin/python3
"""The Cars report written cell by cell through python3-uno, for comparison: the rows read from the same
SQLite catalog, the title, headings and six cells a row set one at a time, then column F formatted.
Usage: cars_report.py DBFILE"""
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

db_file = sys.argv[1]
profile = tempfile.mkdtemp(prefix="wb-bench-py-")
pipe = "wb_bench_cars_py_%d" % os.getpid()
office = subprocess.Popen(
    ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore", "--nologo",
     "--nodefault", "--nolockcheck", "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.time() + 60
    while True:
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except NoConnectException:
            if time.time() > deadline:
                raise
            time.sleep(0.05)
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    hidden = PropertyValue(Name="Hidden", Value=True)
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
    sheet = doc.Sheets.getByIndex(0)

    start = time.perf_counter()
    sheet.Name = "We Sell Cars We Do"
    rows = sqlite3.connect(db_file).execute(
        "SELECT CarName, Cost, Salvage, Life, Month_ID FROM Cars ORDER BY Row_ID").fetchall()
    sheet.getCellByPosition(0, 0).setFormula("We Sell Cars We Do")
    for col, heading in enumerate(["Car Name", "Original Cost", "Salvage Cost", "Car Life In Months",
                                   "Month Number", "Depreciation In This Month"]):
        sheet.getCellByPosition(col, 2).setFormula(heading)
    row = 4
    for car in rows:
        for col, value in enumerate(car):
            text = "" if value is None else str(value)
            if col in (1, 2) and "." in text:
                text = text.rstrip("0").rstrip(".")
            sheet.getCellByPosition(col, row).setFormula(text)
        r = row + 1
        sheet.getCellByPosition(5, row).setFormula(
            "=IF(ISERROR(DB(B%d;C%d;D%d;E%d));-1;DB(B%d;C%d;D%d;E%d))" % ((r,) * 8))
        row += 1
    formats = doc.NumberFormats
    key = formats.queryKey("0.00", uno.createUnoStruct("com.sun.star.lang.Locale"), False)
    if key == -1:
        key = formats.addNew("0.00", uno.createUnoStruct("com.sun.star.lang.Locale"))
    sheet.getCellRangeByName("F1:F%d" % (row + 1)).NumberFormat = key
    seconds = time.perf_counter() - start
    cells = 1 + 6 + 6 * len(rows)
    if sheet.getCellByPosition(0, 3 + len(rows)).getString() != rows[-1][0]:
        sys.exit("the last row was not written")
    print("python3-uno push: %d rows, %d cells in %.3f s, %.0f us/cell" % (len(rows), cells, seconds,
                                                                            seconds / cells * 1e6))
    doc.close(True)
    try:
        desktop.terminate()
    except Exception:
        pass
finally:
    try:
        office.wait(timeout=15)
    except subprocess.TimeoutExpired:
        os.killpg(office.pid, 9)
        office.wait()
