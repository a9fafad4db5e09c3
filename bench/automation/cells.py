#!/usr/bin/python3
"""The same cell-by-cell writes and reads through python3-uno, for comparison. Usage: cells.py [cells]"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

cells = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
profile = tempfile.mkdtemp(prefix="wb-bench-py-")
pipe = "wb_bench_py_%d" % os.getpid()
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
    for row in range(cells):
        sheet.getCellByPosition(0, row).setFormula(str(row + 1))
    written = time.perf_counter()
    for row in range(cells):
        cell = sheet.getCellByPosition(0, row)
        kind = cell.getType().value
        text = cell.getString() if kind == "TEXT" else "%g" % cell.getValue() if kind != "EMPTY" else ""
        if text != str(row + 1):
            sys.exit("row %d read back wrong: %r" % (row + 1, text))
    read = time.perf_counter()
    us = lambda seconds: seconds / cells * 1e6
    print("python3-uno: %d cells, write %.0f us/cell, read %.0f us/cell, together %.0f us/cell"
          % (cells, us(written - start), us(read - written), us(read - start)))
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
    shutil.rmtree(profile, ignore_errors=True)
