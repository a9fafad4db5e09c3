#!/usr/bin/python3
"""Peer: the weekly transfer with xlrd and psycopg2 -- every *.xls of a folder, table Sales2006, into
Sales_Analysis of the PostgreSQL database Quillet (host and port from QUILLET_DB_HOST and PGPORT), replaced in
one transaction, the rows sent with execute_values."""
import glob, os, sys
import psycopg2
from psycopg2.extras import execute_values
from xlrd_sqlite import rows_of


def main(folder):
    con = psycopg2.connect(dbname="Quillet", host=os.environ["QUILLET_DB_HOST"], port=os.environ.get("PGPORT"))
    rows = []
    for path in sorted(glob.glob(os.path.join(folder, "*.xls")), key=str.lower):
        rows.extend(rows_of(path))
    with con, con.cursor() as cur:
        cur.execute("DELETE FROM Sales_Analysis")
        execute_values(cur, "INSERT INTO Sales_Analysis (Staff_Name, Week_Commencing, Hours_Worked, Total_Sales)"
                       " VALUES %s", rows, page_size=1000)
    print(len(rows), "rows")


if __name__ == "__main__":
    main(sys.argv[1])
