"""Fixtures for the Open XML reader's tests, written and read back by python3-openpyxl.

make <kind> <out.xlsx>       writes a workbook ("mixed", "date1904", "wide", "excel-1904", "excel-1904-true",
                             "spaced"), or another format's package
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


# The workbook part as a spreadsheet application saves it: the properties after <fileVersion> and an
# mc:AlternateContent block, among namespaces of later versions.
EXCEL_WORKBOOK = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
    '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x15 xr xr6 xr10" '
    'xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main" '
    'xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" '
    'xmlns:xr6="http://schemas.microsoft.com/office/spreadsheetml/2016/revision6" '
    'xmlns:xr10="http://schemas.microsoft.com/office/spreadsheetml/2016/revision10">'
    '<fileVersion appName="xl" lastEdited="7" lowestEdited="7" rupBuild="27328"/>'
    '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
    '<mc:Choice Requires="x15"><x15ac:absPath url="/Users/ann/Documents/" '
    'xmlns:x15ac="http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac"/></mc:Choice>'
    '</mc:AlternateContent>'
    '<workbookPr date1904="%s" defaultThemeVersion="166925"/>'
    '<xr:revisionPtr revIDLastSave="0" documentId="8_{00000000-0000-0000-0000-000000000000}" '
    'xr6:coauthVersionLast="47" xr6:coauthVersionMax="47" xr10:uidLastSave="{00000000-0000-0000-0000-000000000000}"/>'
    '<bookViews><workbookView xWindow="0" yWindow="500" windowWidth="28800" windowHeight="16000"/></bookViews>'
    '<sheets><sheet name="Mac" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>')


def make_excel_1904(path, flag):
    base = path + ".base.xlsx"
    make_date1904(base)
    rewrite(base, path, {WORKBOOK: (EXCEL_WORKBOOK % flag).encode()})
    os.remove(base)


# Numbers between XML spaces, as some saved workbooks hold them; the last holds nothing but spaces. The
# second sheet holds a word where a number belongs.
SPACED = [" 41", "41 ", "\n\t-4.5e1\r\n", " +7", "   "]


def make_spaced(path):
    base = path + ".base.xlsx"
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Spaced"
    for i in range(len(SPACED)):
        ws.cell(row=i + 1, column=1, value=1000 + i)
    wb.create_sheet("Words")["A1"] = 1000
    wb.save(base)
    with zipfile.ZipFile(base) as z:
        sheet = z.read(SHEET).decode()
        words = z.read("xl/worksheets/sheet2.xml").decode()
    for i, text in enumerate(SPACED):
        sheet = sheet.replace("<v>%d</v>" % (1000 + i), "<v>%s</v>" % text)
    rewrite(base, path, {SHEET: sheet.encode(),
                         "xl/worksheets/sheet2.xml": words.replace("<v>1000</v>", "<v>forty-one</v>").encode()})
    os.remove(base)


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


def add_aliases(path, name, aliases):
    """Adds central directory records that point at the local entry of `name` under other names: entries
    whose data overlap."""
    data = bytearray(open(path, "rb").read())
    end = data.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    directory = bytes(data[offset:offset + size])
    pos, record = 0, None
    while pos < len(directory):
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", directory, pos + 28)
        length = 46 + name_len + extra_len + comment_len
        if directory[pos + 46:pos + 46 + name_len] == name.encode():
            record = directory[pos:pos + length]
        pos += length
    added = b""
    for alias in aliases:
        head = bytearray(record[:46])
        struct.pack_into("<HHH", head, 28, len(alias), 0, 0)
        added += bytes(head) + alias.encode()
    tail = bytearray(data[end:end + 22])
    struct.pack_into("<HHII", tail, 8, count + len(aliases), count + len(aliases), size + len(added), offset)
    open(path, "wb").write(bytes(data[:offset]) + directory + added + bytes(tail))


def stretch_local_extra(path):
    """Lengthens the local extra field of the first entry so that its data begins where the second entry's
    header lies: the directory's offsets alone look apart."""
    data = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(path) as z:
        first, second = sorted(z.infolist(), key=lambda i: i.header_offset)[:2]
    name_len = struct.unpack_from("<H", data, first.header_offset + 26)[0]
    struct.pack_into("<H", data, first.header_offset + 28, second.header_offset - first.header_offset - 30 - name_len)
    open(path, "wb").write(bytes(data))


def as_zip64(path):
    """Rewrites the central directory of `path` as writers that always use ZIP64 do: every record's sizes and
    local header offset in a ZIP64 extra field, and a ZIP64 end record with its locator."""
    data = open(path, "rb").read()
    end = data.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    directory = data[offset:offset + size]
    pos, records = 0, b""
    while pos < len(directory):
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", directory, pos + 28)
        head = bytearray(directory[pos:pos + 46])
        compressed, inflated = struct.unpack_from("<II", head, 20)
        local = struct.unpack_from("<I", head, 42)[0]
        struct.pack_into("<II", head, 20, 0xFFFFFFFF, 0xFFFFFFFF)
        struct.pack_into("<I", head, 42, 0xFFFFFFFF)
        extra = struct.pack("<HHQQQ", 1, 24, inflated, compressed, local)
        struct.pack_into("<H", head, 30, len(extra))
        records += bytes(head) + directory[pos + 46:pos + 46 + name_len] + extra
        pos += 46 + name_len + extra_len + comment_len
    end64_at = offset + len(records)
    end64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(records), offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, end64_at, 1)
    tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    open(path, "wb").write(data[:offset] + records + end64 + locator + tail)


def long_value(size, seed=1):
    """Letters that deflate about 160 times, under the ratio a part may have: a value refused for its length."""
    import random
    rng = random.Random(seed)
    value = bytearray(b"a" * size)
    for i in range(0, size, 512):
        value[i] = rng.choice(b"bcdefghijklmnopqrstuvwxyz")
    return bytes(value)


MAIN = b"http://schemas.openxmlformats.org/spreadsheetml/2006/main"
STRICT = b"http://purl.oclc.org/ooxml/spreadsheetml/main"
FOREIGN_CELLS = (b'<extLst><ext uri="{00000000-0000-0000-0000-0000000000ZZ}" xmlns:zz="urn:example:zz">'
                 b'<zz:row r="5"><zz:c r="B5"><zz:v>999</zz:v></zz:c></zz:row></ext></extLst>')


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
    elif kind == "bad-style-index":
        rewrite(base, out, {SHEET: sheet.replace(b'<c r="C3" t="n"><v>40</v>', b'<c r="C3" s="77"><v>40</v>')})
    elif kind == "overlapping":
        rewrite(base, out, {})
        add_aliases(out, SHEET, ["xl/worksheets/sheet%d.xml" % i for i in range(4, 8)])
    elif kind == "duplicate-part":
        rewrite(base, out, {})
        import warnings
        with warnings.catch_warnings(), zipfile.ZipFile(out, "a") as z:
            warnings.simplefilter("ignore")  # zipfile warns of the name given twice, which is the point
            z.writestr(SHEET, sheet.replace(b"<v>40</v>", b"<v>666</v>"))
    elif kind == "many-padded":
        # 40 parts of 1 MiB each, each inflating about a thousand times: each passes, the package does not.
        rewrite(base, out, {})
        with zipfile.ZipFile(out, "a", zipfile.ZIP_DEFLATED) as z:
            for i in range(40):
                z.writestr("xl/media/pad%d.xml" % i, b" " * ((1 << 20) - 64))
    elif kind == "long-attribute":
        rewrite(base, out, {SHEET: sheet.replace(b'<c r="C3"', b'<c x="' + long_value(5 << 20)
                                                 + b'" r="C3"', 1)})
    elif kind == "long-sheet-name":
        rewrite(base, out, {WORKBOOK: workbook.replace(b'name="Sales"', b'name="' + b"S" * 32 + b'"')})
    elif kind == "long-defined-name":
        rewrite(base, out, {WORKBOOK: workbook.replace(b'name="Block"', b'name="' + b"B" * 256 + b'"')})
    elif kind == "missing-sheet-part":
        rewrite(base, out, {WORKBOOK_RELS: rels.replace(b'worksheets/sheet1.xml', b'worksheets/gone.xml')})
    elif kind == "foreign-cells":
        rewrite(base, out, {SHEET: sheet.replace(b"</worksheet>", FOREIGN_CELLS + b"</worksheet>")})
    elif kind == "many-formats":
        # Not hostile: 64,000 equal cell formats, as spreadsheets leave behind, deflate about 290 times.
        with zipfile.ZipFile(base) as z:
            styles = z.read("xl/styles.xml")
        xf = b'<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyFont="1"/>'
        rewrite(base, out, {"xl/styles.xml": styles.replace(b"</cellXfs>", xf * 64000 + b"</cellXfs>", 1)})
    elif kind == "local-extra":
        rewrite(base, out, {})
        stretch_local_extra(out)
    elif kind == "zip64" or kind == "zip64-overlapping":
        rewrite(base, out, {})
        if kind == "zip64-overlapping":
            add_aliases(out, SHEET, ["xl/worksheets/sheet4.xml"])
        as_zip64(out)
    elif kind == "strict":
        with zipfile.ZipFile(base) as z:
            parts = {n: z.read(n).replace(MAIN, STRICT) for n in z.namelist() if n.endswith(".xml")}
        rewrite(base, out, parts)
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
         "xlsb": make_xlsb, "spaced": make_spaced, "excel-1904": lambda p: make_excel_1904(p, "1"),
         "excel-1904-true": lambda p: make_excel_1904(p, "true")}[sys.argv[2]](sys.argv[3])
    elif sys.argv[1] == "weekly":
        make_weekly(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "hostile":
        hostile(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "dump":
        dump(sys.argv[2])
