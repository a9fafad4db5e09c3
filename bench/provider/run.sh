#!/usr/bin/env bash
# Measures the workbook provider as whole processes: xlsql summing one column of a 65,535 x 20 workbook
# beside python3-xlrd (and pandas.read_excel when python3-pandas is installed), listing the tables, and
# one posted edit (UPDATE of one cell, saved into the file), deleting every row of a defined name's
# range (each row is checked against the cells outside the range), and one DELETE of half the rows (one
# renumbering pass over the workbook, not one per row). Prints one table: medians of interleaved runs, the
# ratio to xlrd first, peak memory and its ratio to the file. Then a second table on a workbook of the Open
# XML benchmark's shape (headings F01..F20, 15 number and 5 text columns, 24 MB): SUM(F01) beside xlrd and
# R readxl (r-cran-readxl, installed when missing).
#
# Usage: bench/provider/run.sh [BUILD_DIR]     (default: build-rel, a Release build); RUNS=n runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build-rel}" && pwd)
xlsql="$build/tools/xlsql/xlsql"
generator="$build/bench/provider/provider_bench_workbook"
runs=${RUNS:-7}
python=/usr/bin/python3
for tool in "$xlsql" "$generator" /usr/bin/time "$python"; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (build xlsql and provider_bench_workbook)" >&2; exit 1; }
done

source "$here/../needs.sh"
readxl=yes
bench_needs r-cran-readxl || readxl=""

work=$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-provider-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
book="$work/bench.xls"
"$generator" "$book"
size=$(stat -c %s "$book")

sql='SELECT SUM(Amount) FROM [Sheet1$]'
xlrd_sum="$work/xlrd_sum.py"
cat >"$xlrd_sum" <<'PY'
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(sum(sheet.cell_value(r, 4) for r in range(1, sheet.nrows)))
PY
pandas_sum="$work/pandas_sum.py"
cat >"$pandas_sum" <<'PY'
import sys, pandas
print(pandas.read_excel(sys.argv[1], sheet_name=0, engine="xlrd")["Amount"].sum())
PY

echo "Workbook: 65,535 rows x 20 columns, $((size / 1024)) KiB"
# Same answer from every reader.
echo "Sums: xlsql $("$xlsql" "$book" "$sql" | tail -n 1 | tr -d '\r'), xlrd $("$python" "$xlrd_sum" "$book")"
"$generator" "$work/named.xls" 65535 named

peers=("python3 xlrd SUM=$python $xlrd_sum $book" "xlsql SUM=$xlsql $book '$sql'")
# Debian 12's pandas wants a newer xlrd than Debian ships; then it is left out with a note.
if pandas_error=$("$python" "$pandas_sum" "$book" 2>&1 >/dev/null); then
    peers+=("pandas.read_excel SUM=$python $pandas_sum $book")
else
    pandas_note="pandas.read_excel left out: $(echo "$pandas_error" | tail -n 1)"
fi
# One table, the runs interleaved; the edits work on a fresh copy each run (--prepare, not measured).
"$here/../interleave.py" --runs "$runs" --size "$size" --title "The provider: $((size / 1024)) KiB workbook" \
    "${peers[@]}" --no-peer \
    "xlsql list tables=$xlsql $book" \
    --prepare "cp $book $work/edit.xls" \
    "xlsql posted edit=$xlsql $work/edit.xls 'UPDATE [Sheet1\$] SET Amount = 1 WHERE rowid = 30000'" \
    --prepare "cp $work/named.xls $work/delete.xls" \
    "xlsql range delete=$xlsql $work/delete.xls 'DELETE FROM [Items]'" \
    --prepare "cp $book $work/delete.xls" \
    "xlsql DELETE half the rows=$xlsql $work/delete.xls 'DELETE FROM [Sheet1\$] WHERE Id % 2 = 0'"
[[ -n "${pandas_note:-}" ]] && echo "$pandas_note"
echo

# The Open XML benchmark's shape as a .xls: every peer reads the whole sheet, as it does for any query.
columns="$work/columns.xls"
"$generator" "$columns" 65535 columns
columns_size=$(stat -c %s "$columns")
xlrd_f01="$work/xlrd_f01.py"
cat >"$xlrd_f01" <<'PY'
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(sum(sheet.cell_value(r, 0) for r in range(1, sheet.nrows)))
PY
readxl_f01="$work/readxl_f01.R"
cat >"$readxl_f01" <<'R'
book <- readxl::read_excel(commandArgs(trailingOnly = TRUE)[1], sheet = 1)
cat(format(sum(book$F01), digits = 15), "\n")
R
f01='SELECT SUM(F01) FROM [Sheet1$]'
peers=("xlrd=$python $xlrd_f01 $columns")
if [[ -n "$readxl" ]]; then
    peers+=("R readxl=Rscript $readxl_f01 $columns")
else
    echo "R readxl left out: r-cran-readxl could not be installed"
fi
echo "Sums: xlsql $("$xlsql" "$columns" "$f01" | tail -n 1 | tr -d '\r'), xlrd $("$python" "$xlrd_f01" "$columns")"
"$here/../interleave.py" --runs "$runs" --size "$columns_size" --peers "${#peers[@]}" \
    --title "65,535 x 20 of 15 number and 5 text columns, $((columns_size / 1024)) KiB, SUM(F01)" \
    "${peers[@]}" "xlsql SUM(F01)=$xlsql $columns '$f01'"
exit 0
