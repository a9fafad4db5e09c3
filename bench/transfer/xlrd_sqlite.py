#!/usr/bin/python3
"""Peer: the weekly transfer with xlrd and sqlite3 -- every *.xls of a folder, table Sales2006, into Sales_Analysis."""
import datetime, glob, os, sqlite3, sys
import xlrd

DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]


def rows_of(path):
    book = xlrd.open_workbook(path, on_demand=True)
    name = book.name_map.get("sales2006")
    if name:
        sheet, r0, r1, c0, c1 = name[0].area2d()
    else:
        sheet = book.sheet_by_name("Sales2006")
        r0, r1, c0, c1 = 0, sheet.nrows, 0, sheet.ncols
    heads = {str(sheet.cell_value(r0, c)).lower(): c for c in range(c0, c1)}
    for r in range(r0 + 1, r1):
        def num(col):
            v = sheet.cell_value(r, heads[col.lower()])
            return float(v) if v != "" else 0.0
        sales = sum(num(d + " Sales") for d in DAYS)
        hours = sum(num(d + " Hrs Worked") for d in DAYS)
        wc = xlrd.xldate_as_datetime(sheet.cell_value(r, heads["wc"]), book.datemode)
        yield os.path.basename(path)[:100], wc.isoformat(sep=" "), hours, round(sales, 4)


def main(folder, database):
    con = sqlite3.connect(database)
    con.execute("CREATE TABLE IF NOT EXISTS Sales_Analysis (Staff_Name TEXT, Week_Commencing TEXT,"
                " Hours_Worked REAL, Total_Sales NUMERIC)")
    con.execute("DELETE FROM Sales_Analysis")
    rows = []
    for path in sorted(glob.glob(os.path.join(folder, "*.xls")), key=str.lower):
        rows.extend(rows_of(path))
    with con:
        con.executemany("INSERT INTO Sales_Analysis VALUES (?, ?, ?, ?)", rows)
    print(len(rows), "rows")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
