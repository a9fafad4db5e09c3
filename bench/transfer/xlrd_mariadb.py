#!/usr/bin/python3
"""Peer: the weekly transfer with xlrd and PyMySQL -- every *.xls of a folder, table Sales2006, into
Sales_Analysis of the MariaDB database Quillet (the server's socket in MARIADB_SOCKET), replaced in one
transaction, the rows sent with executemany (which PyMySQL turns into multi-row INSERTs)."""
import glob, os, sys
import pymysql
from xlrd_sqlite import rows_of


def main(folder):
    con = pymysql.connect(unix_socket=os.environ["MARIADB_SOCKET"], database="Quillet", autocommit=False)
    rows = []
    for path in sorted(glob.glob(os.path.join(folder, "*.xls")), key=str.lower):
        rows.extend(rows_of(path))
    with con.cursor() as cur:
        cur.execute("DELETE FROM Sales_Analysis")
        cur.executemany("INSERT INTO Sales_Analysis (Staff_Name, Week_Commencing, Hours_Worked, Total_Sales)"
                        " VALUES (%s, %s, %s, %s)", rows)
    con.commit()
    print(len(rows), "rows")


if __name__ == "__main__":
    main(sys.argv[1])
