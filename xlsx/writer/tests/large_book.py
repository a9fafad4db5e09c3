"""Writes a workbook with one large sheet through python3's zipfile, the sheet's XML streamed as it is made
(openpyxl takes minutes for a million rows).

large_book.py OUT.xlsx ROWS NUMBERS TEXTS [TEXT_LENGTH] [inline|shared] [plain|fractions]

Row 1 holds the names F01, F02, ...; every row below holds NUMBERS number columns (row * 10 + column, a
half added on odd rows; with "fractions", value(row, column): a number of many digits, written in the
shortest form that reads back, as a spreadsheet application writes it) and TEXTS text columns of TEXT_LENGTH characters (default 12), inline strings or
shared ones (a table of 1000 texts). The dimension is declared; rows and cells carry their references.
"""
import sys
import zipfile

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">\
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>\
<Default Extension="xml" ContentType="application/xml"/>\
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>\
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>\
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>\
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>\
</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>\
</Relationships>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" \
xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">\
<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>"""
WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>\
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>\
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>\
</Relationships>"""
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">\
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>\
<fills count="1"><fill><patternFill patternType="none"/></fill></fills>\
<borders count="1"><border/></borders>\
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>\
<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>\
</styleSheet>"""


def value(row, col):
    return ((row * 1103515245 + col * 12345) % 2147483647) / 7919.0


def column(n):
    name = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        name = chr(65 + r) + name
    return name


def text(i, length):
    base = "text %d " % i
    return (base * (length // len(base) + 1))[:length]


def main():
    out, rows, numbers, texts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    length = int(sys.argv[5]) if len(sys.argv) > 5 else 12
    inline = len(sys.argv) > 6 and sys.argv[6] == "inline"
    fractions = len(sys.argv) > 7 and sys.argv[7] == "fractions"
    cols = numbers + texts
    names = [column(c) for c in range(cols)]
    strings = [text(i, length) for i in range(1000)]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write(('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                     '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                     '<dimension ref="A1:%s%d"/><sheetData>' % (names[-1], rows)).encode())
            head = "".join('<c r="%s1" t="inlineStr"><is><t>F%02d</t></is></c>' % (names[c], c + 1)
                           for c in range(cols))
            f.write(('<row r="1" spans="1:%d">%s</row>' % (cols, head)).encode())
            chunk = []
            for r in range(2, rows + 1):
                cells = ['<row r="%d" spans="1:%d">' % (r, cols)]
                half = ".5" if r % 2 else ""
                for c in range(numbers):
                    if fractions:
                        cells.append('<c r="%s%d"><v>%r</v></c>' % (names[c], r, value(r, c)))
                    else:
                        cells.append('<c r="%s%d"><v>%d%s</v></c>' % (names[c], r, r * 10 + c, half))
                for c in range(numbers, cols):
                    if inline:
                        cells.append('<c r="%s%d" t="inlineStr"><is><t>%s</t></is></c>'
                                     % (names[c], r, strings[(r + c) % 1000]))
                    else:
                        cells.append('<c r="%s%d" t="s"><v>%d</v></c>' % (names[c], r, (r + c) % 1000))
                cells.append("</row>")
                chunk.append("".join(cells))
                if len(chunk) == 1000:
                    f.write("".join(chunk).encode())
                    chunk = []
            f.write(("".join(chunk) + "</sheetData></worksheet>").encode())
        z.writestr("xl/styles.xml", STYLES)
        sst = "".join("<si><t>%s</t></si>" % s for s in strings)
        z.writestr("xl/sharedStrings.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" '
                   'uniqueCount="1000">%s</sst>' % ((rows - 1) * texts, sst))


if __name__ == "__main__":
    main()
