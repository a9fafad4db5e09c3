#!/usr/bin/python3
"""Writes seed packages for the Open XML fuzz targets into the folder given: the test fixtures written by
python3-openpyxl, each also with its parts stored uncompressed so that mutations reach the XML."""
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xlsx", "tests"))
import fixtures  # noqa: E402

out = sys.argv[1]
for kind, make in (("mixed", fixtures.make_mixed), ("date1904", fixtures.make_date1904)):
    deflated = os.path.join(out, kind + ".xlsx")
    make(deflated)
    with zipfile.ZipFile(deflated) as zin, \
            zipfile.ZipFile(os.path.join(out, kind + "-stored.xlsx"), "w", zipfile.ZIP_STORED) as zout:
        for item in zin.infolist():
            zout.writestr(item.filename, zin.read(item.filename))
