#!/usr/bin/env python3
"""Writers that meet: WRITERS copies of xlsql, started together, each change a different row of one
workbook (UPDATE [TABLE] SET Amount = <its own value> WHERE Name = 'Name<k>'); after each trial the
workbook is read back. A change is kept (its value is there), refused (xlsql said so and exited 1) or
lost (xlsql said "1 row changed" and exited 0, yet the value is not there). Prints one line:
trials, changes, kept, refused, lost, and the first refusal message.

  race.py XLSQL WORKBOOK TABLE [--writers 2] [--trials 30]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("xlsql")
    ap.add_argument("workbook")
    ap.add_argument("table")
    ap.add_argument("--writers", type=int, default=2)
    ap.add_argument("--trials", type=int, default=30)
    a = ap.parse_args()
    folder = tempfile.mkdtemp(prefix="race-")
    target = os.path.join(folder, os.path.basename(a.workbook))
    kept = refused = lost = 0
    message = ""
    for trial in range(a.trials):
        shutil.copyfile(a.workbook, target)
        values = {k: 100000 + trial * 100 + k for k in range(1, a.writers + 1)}
        runs = {k: subprocess.Popen([a.xlsql, target,
                                     f"UPDATE [{a.table}] SET Amount = {v} WHERE Name = 'Name{k}'"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for k, v in values.items()}
        results = {k: (p.wait(), *p.communicate()) for k, p in runs.items()}
        read = subprocess.run([a.xlsql, target, f"SELECT Name, Amount FROM [{a.table}] WHERE Name IN ("
                               + ",".join(f"'Name{k}'" for k in values) + ")"],
                              capture_output=True, text=True, check=True).stdout
        now = {}
        for line in read.splitlines()[1:]:
            name, amount = line.split(",")
            now[int(name[4:])] = float(amount)
        for k, (code, out, err) in results.items():
            there = now.get(k) == values[k]
            if code == 0 and out.strip() == "1 row changed":
                kept += there
                lost += not there
            else:
                refused += 1
                message = message or err.strip()
                if there:
                    print(f"trial {trial}: writer {k} was refused but its change is there", file=sys.stderr)
        leftovers = [n for n in os.listdir(folder) if n != os.path.basename(target)]
        if leftovers:
            print(f"trial {trial}: left beside the workbook: {leftovers}", file=sys.stderr)
    shutil.rmtree(folder)
    print(f"{os.path.basename(a.workbook)}: writers {a.writers}, trials {a.trials}, changes "
          f"{a.trials * a.writers}, kept {kept}, refused {refused}, lost {lost}"
          + (f"; refused with: {message}" if message else ""))


if __name__ == "__main__":
    main()
