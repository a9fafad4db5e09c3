#!/usr/bin/env bash
# Measures the million-row Open XML workbook as whole processes: 1,000,000 x 20 of run.sh's shape (15 number
# and 5 text columns, about 145 MB, written by make_large_book.py). xlsql summing one column beside R readxl
# (r-cran-readxl, installed when missing), and every row written out as CSV; then one cell changed and saved
# beside what inflating and deflating the sheet part costs (python3's zlib, at the level our writer deflates
# with). A statement xlsql refuses shows as refused, with its message. One table each: medians of interleaved
# runs, the ratio to the peer first, peak memory and its ratio to the file.
#
# Usage: bench/xlsx/large.sh [BUILD_DIR]     (default: build-rel, a Release build); RUNS=n runs (default 3:
#        readxl takes about 25 s and 11 GB a run); ROWS=n rows (default 1,000,000); BOOKS=folder to keep the
#        workbook there and reuse it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build-rel}" && pwd)
xlsql="$build/tools/xlsql/xlsql"
runs=${RUNS:-3}
rows=${ROWS:-1000000}
python=/usr/bin/python3
for tool in "$xlsql" /usr/bin/time "$python"; do
    command -v "$tool" >/dev/null || { echo "large.sh: $tool is missing (build xlsql)" >&2; exit 1; }
done
source "$here/../needs.sh"
readxl=yes
bench_needs r-cran-readxl || { readxl=""; echo "R readxl left out: r-cran-readxl could not be installed"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-xlsx-large-XXXXXX")
trap 'rm -rf "$work"' EXIT
books=${BOOKS:-$work}
mkdir -p "$books"
export TMPDIR="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
book="$books/large-$rows.xlsx"
[[ -s "$book" ]] || "$python" "$here/make_large_book.py" "$book" "$rows"
size=$(stat -c %s "$book")
echo "Workbook: $rows rows x 20 columns, $((size / 1024 / 1024)) MiB"

readxl_sum="$work/readxl_sum.R"
cat >"$readxl_sum" <<'R'
book <- readxl::read_excel(commandArgs(trailingOnly = TRUE)[1], sheet = 1)
cat(format(sum(book$F01), digits = 15), "\n")
R
recode="$work/recode_sheet.py"
cat >"$recode" <<'PY'
import sys, zipfile, zlib
# The sheet part inflated and deflated again, a megabyte at a time: the floor of rewriting it.
with zipfile.ZipFile(sys.argv[1]) as z, z.open("xl/worksheets/sheet1.xml") as part:
    deflate = zlib.compressobj(6, zlib.DEFLATED, -15)
    size = 0
    while chunk := part.read(1 << 20):
        size += len(deflate.compress(chunk))
    print(size + len(deflate.flush()))
PY

sum='SELECT SUM(F01) FROM [Sheet1$]'
if answer=$("$xlsql" "$book" "$sum" 2>&1); then
    echo "Sum: xlsql $(echo "$answer" | tail -n 1 | tr -d '\r')"
else
    echo "xlsql refuses the sheet: $answer"
fi
commands=()
if [[ -n "$readxl" ]]; then
    commands+=("R readxl SUM=Rscript $readxl_sum $book" "xlsql SUM=$xlsql $book '$sum'" --no-peer)
else
    commands+=("xlsql SUM=$xlsql $book '$sum'")
fi
commands+=("xlsql SELECT * as CSV=$xlsql $book 'SELECT * FROM [Sheet1\$]' >$work/all.csv")
"$here/../interleave.py" --runs "$runs" --warmup 0 --keep-going --size "$size" \
    --title "$rows x 20, $((size / 1024)) KiB: SUM of one column, every row as CSV" "${commands[@]}"
rm -f "$work/all.csv"
echo

# One cell changed and saved: each run starts from a fresh copy of the workbook (the copy is not measured).
edit="$work/edit.xlsx"
"$here/../interleave.py" --runs "$runs" --warmup 0 --keep-going --size "$size" \
    --title "One cell of the $rows x 20 sheet changed and saved" \
    "inflate + deflate the sheet part=$python $recode $book" \
    --prepare "cp $book $edit" "xlsql UPDATE=$xlsql $edit 'UPDATE [Sheet1\$] SET F01 = 1 WHERE rowid = $((rows / 2))'"
exit 0
