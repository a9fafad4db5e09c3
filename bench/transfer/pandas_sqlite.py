#!/usr/bin/python3
"""Peer: the weekly transfer with pandas.read_excel and DataFrame.to_sql into SQLite."""
import glob, os, sqlite3, sys
import pandas as pd

DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]


def main(folder, database):
    frames = []
    for path in sorted(glob.glob(os.path.join(folder, "*.xls")), key=str.lower):
        df = pd.read_excel(path, sheet_name="Sales2006")
        df.columns = [str(c).lower() for c in df.columns]
        out = pd.DataFrame({
            "Staff_Name": os.path.basename(path)[:100],
            "Week_Commencing": pd.to_datetime(df["wc"]),
            "Hours_Worked": df[[d.lower() + " hrs worked" for d in DAYS]].fillna(0).sum(axis=1),
            "Total_Sales": df[[d.lower() + " sales" for d in DAYS]].fillna(0).sum(axis=1).round(4),
        })
        frames.append(out)
    all_rows = pd.concat(frames)
    con = sqlite3.connect(database)
    con.execute("DROP TABLE IF EXISTS Sales_Analysis")
    all_rows.to_sql("Sales_Analysis", con, index=False)
    con.commit()
    print(len(all_rows), "rows")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
