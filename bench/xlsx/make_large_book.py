#!/usr/bin/python3
"""Writes a large benchmark workbook of the shape make_bench_book.py writes (a header row F01..F20, then rows of
15 number columns and 5 text columns, F16..F20, as shared strings), its XML written directly and streamed into
the zip: a million rows in well under a minute, where openpyxl takes many.
Usage: make_large_book.py OUT.xlsx [ROWS]   (ROWS counts the header; default 1,000,000)"""
import random
import sys
import zipfile

out = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
rng = random.Random(19)
words = ["north", "south", "east", "west", "central", "harbour", "market", "station", "bridge", "garden"]
letters = ["%c" % (ord("A") + i) for i in range(20)]

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>""" % (PKG, REL)
WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>""" % (MAIN, REL)
WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="%s">
<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/>
</Relationships>""" % (PKG, REL, REL, REL)
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders>
<cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="1"><xf xfId="0"/></cellXfs></styleSheet>""" % MAIN

strings = {}


def shared(text):
    index = strings.get(text)
    if index is None:
        index = strings[text] = len(strings)
    return index


with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", TYPES)
    z.writestr("_rels/.rels", ROOT_RELS)
    z.writestr("xl/workbook.xml", WORKBOOK)
    z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
    z.writestr("xl/styles.xml", STYLES)
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet:
        sheet.write(('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="%s">'
                     '<dimension ref="A1:T%d"/><sheetData>' % (MAIN, rows)).encode())
        header = "".join('<c r="%s1" t="s"><v>%d</v></c>' % (letters[i], shared("F%02d" % (i + 1)))
                         for i in range(20))
        sheet.write(('<row r="1">%s</row>' % header).encode())
        batch = []
        for r in range(2, rows + 1):
            cells = ['<row r="%d">' % r]
            for i in range(15):
                cells.append('<c r="%s%d"><v>%r</v></c>' % (letters[i], r, round(rng.uniform(-1000, 100000), 2)))
            for i in range(15, 20):
                text = "%s %s %d" % (rng.choice(words), rng.choice(words), rng.randrange(1000))
                cells.append('<c r="%s%d" t="s"><v>%d</v></c>' % (letters[i], r, shared(text)))
            cells.append("</row>")
            batch.append("".join(cells))
            if len(batch) == 2000:
                sheet.write("".join(batch).encode())
                batch = []
        sheet.write(("".join(batch) + "</sheetData></worksheet>").encode())
    with z.open("xl/sharedStrings.xml", "w") as sst:
        sst.write(('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<sst xmlns="%s" count="%d" uniqueCount="%d">' % (MAIN, len(strings), len(strings))).encode())
        sst.write("".join("<si><t>%s</t></si>" % text for text in strings).encode())
        sst.write(b"</sst>")
