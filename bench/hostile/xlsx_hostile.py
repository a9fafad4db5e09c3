#!/usr/bin/python3
"""Writes small crafted Open XML workbooks whose zip directory, XML or attributes claim far more than they
hold, into the folder given, for run.sh: each is a few hundred KB at most.

  overlapping-400.xlsx     400 directory records of sheets that all point at one local entry of 8 MiB
  many-sheets-24.xlsx      24 sheets of 8 MiB each, highly compressible
  long-attribute.xlsx      one cell with a 50 MB attribute, deflating about 220 times
  long-sheet-name.xlsx     a sheet whose name is the same 50 MB
"""
import os
import struct
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def sheet_part(padding=0, attribute=b""):
    """Two rows of cells; `padding` spaces between them, `attribute` as an unknown attribute of one cell."""
    extra = b' x="' + attribute + b'"' if attribute else b""
    return (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="' + MAIN.encode()
            + b'"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Amount</t></is></c></row>' + b" " * padding
            + b'<row r="2"><c r="A2"' + extra + b"><v>7.5</v></c></row></sheetData></worksheet>")


def package(path, sheets, parts, names=None):
    """A workbook of `sheets` sheets (sheetN.xml), with `parts` (name -> bytes) as its sheet parts."""
    names = names or ["Sheet%d" % i for i in range(1, sheets + 1)]
    workbook = ('<workbook xmlns="%s" xmlns:r="%s"><sheets>' % (MAIN, REL)).encode() + b"".join(
        b'<sheet name="' + (n if isinstance(n, bytes) else n.encode()) + b'" sheetId="%d" r:id="rId%d"/>' % (i, i)
        for i, n in enumerate(names, start=1)) + b"</sheets></workbook>"
    rels = '<Relationships xmlns="%s">%s</Relationships>' % (PKG, "".join(
        '<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>' % (i, REL, i)
        for i in range(1, sheets + 1)))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
        z.writestr("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL))
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        for name, data in parts.items():
            z.writestr(name, data)


def alias(path, name, aliases):
    """Directory records under `aliases` that point at the local entry of `name`."""
    data = open(path, "rb").read()
    end = data.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    directory = data[offset:offset + size]
    pos = 0
    while pos < len(directory):
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", directory, pos + 28)
        if directory[pos + 46:pos + 46 + name_len] == name.encode():
            record = directory[pos:pos + 46]
        pos += 46 + name_len + extra_len + comment_len
    added = b""
    for a in aliases:
        head = bytearray(record)
        struct.pack_into("<HHH", head, 28, len(a), 0, 0)
        added += bytes(head) + a.encode()
    tail = bytearray(data[end:end + 22])
    struct.pack_into("<HHII", tail, 8, count + len(aliases), count + len(aliases), size + len(added), offset)
    open(path, "wb").write(data[:offset] + directory + added + bytes(tail))


def long_value(size):
    """Letters deflating about 220 times: a letter of its own every 700 bytes."""
    value = bytearray(b"a" * size)
    for i in range(0, size, 700):
        value[i] = 98 + (i * 7919 // 700) % 24
    return bytes(value)


def main(out):
    eight = sheet_part(padding=(8 << 20) - 400)
    path = os.path.join(out, "overlapping-400.xlsx")
    package(path, 400, {"xl/worksheets/sheet1.xml": eight})
    alias(path, "xl/worksheets/sheet1.xml", ["xl/worksheets/sheet%d.xml" % i for i in range(2, 401)])
    package(os.path.join(out, "many-sheets-24.xlsx"), 24,
            {"xl/worksheets/sheet%d.xml" % i: eight for i in range(1, 25)})
    value = long_value(50_000_000)
    package(os.path.join(out, "long-attribute.xlsx"), 1, {"xl/worksheets/sheet1.xml": sheet_part(attribute=value)})
    package(os.path.join(out, "long-sheet-name.xlsx"), 1, {"xl/worksheets/sheet1.xml": sheet_part()}, [value])


if __name__ == "__main__":
    main(sys.argv[1])
