#!/usr/bin/env bash
# Measures reading an Open XML workbook as whole processes: xlsql summing one column of a 65,535 x 20
# workbook written by python3-openpyxl (15 number and 5 text columns), beside python3-openpyxl in read-only
# mode, SheetJS (npm "xlsx", when npm can install it) and R readxl (r-cran-readxl, installed when missing);
# the same on two processors, every command pinned to two and told the machine has two (two_cores_shim);
# then the same for a workbook of three such sheets, one query reading all three; then one cell of the first
# changed and saved, xlsql's UPDATE beside openpyxl loading, setting and saving it. One table each: medians
# of interleaved runs, the ratio to each peer first, peak memory and its ratio to the file. Then the
# libraries weighed on the sheet part (xlsx_parser_compare). The million-row workbook is large.sh's.
#
# Usage: bench/xlsx/run.sh [BUILD_DIR]     (default: build-rel, a Release build); RUNS=n runs (default 5;
#        SAVE_RUNS=n for the saves, 3 by default: openpyxl's takes tens of seconds); SHEETJS_DIR=folder with
#        node_modules/xlsx to use an installed SheetJS; BOOKS=folder to keep the workbooks there and reuse
#        them (writing them takes openpyxl minutes).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build-rel}" && pwd)
xlsql="$build/tools/xlsql/xlsql"
compare="$build/bench/xlsx/xlsx_parser_compare"
shim="$build/bench/two_cores_shim.so"
runs=${RUNS:-5}
python=/usr/bin/python3
for tool in "$xlsql" "$compare" "$shim" /usr/bin/time "$python" taskset; do
    command -v "$tool" >/dev/null || [[ -f "$tool" ]] ||
        { echo "run.sh: $tool is missing (build xlsql, xlsx_parser_compare and two_cores_shim)" >&2; exit 1; }
done
source "$here/../needs.sh"
readxl=yes
bench_needs r-cran-readxl || { readxl=""; echo "R readxl left out: r-cran-readxl could not be installed"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-xlsx-XXXXXX")
trap 'rm -rf "$work"' EXIT
books=${BOOKS:-$work}
mkdir -p "$books"
export TMPDIR="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
book="$books/bench.xlsx"
book3="$books/bench3.xlsx"
[[ -s "$book" ]] || "$python" "$here/make_bench_book.py" "$book"
[[ -s "$book3" ]] || "$python" "$here/make_bench_book.py" "$book3" 65535 3

openpyxl_sum="$work/openpyxl_sum.py"
cat >"$openpyxl_sum" <<'PY'
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
for ws in book.worksheets:
    print(sum(row[0] for row in ws.iter_rows(min_row=2, values_only=True) if row[0] is not None))
PY
sheetjs_sum="$work/sheetjs_sum.js"
cat >"$sheetjs_sum" <<'JS'
const XLSX = require("xlsx");
const book = XLSX.readFile(process.argv[2], { dense: true });
for (const name of book.SheetNames) {
  const rows = XLSX.utils.sheet_to_json(book.Sheets[name], { header: 1 });
  let sum = 0;
  for (let r = 1; r < rows.length; ++r) sum += rows[r][0] || 0;
  console.log(sum);
}
JS
readxl_sum="$work/readxl_sum.R"
cat >"$readxl_sum" <<'R'
path <- commandArgs(trailingOnly = TRUE)[1]
for (sheet in readxl::excel_sheets(path)) {
  book <- readxl::read_excel(path, sheet = sheet)
  cat(format(sum(book$F01), digits = 15), "\n")
}
R
sheetjs_dir=${SHEETJS_DIR:-$work/sheetjs}
if [[ ! -d "$sheetjs_dir/node_modules/xlsx" ]] && command -v npm >/dev/null; then
    npm install --silent --no-audit --no-fund --prefix "$sheetjs_dir" xlsx >/dev/null 2>&1 || true
fi
sheetjs=""
if [[ -d "$sheetjs_dir/node_modules/xlsx" ]] && command -v node >/dev/null; then
    sheetjs="env NODE_PATH=$sheetjs_dir/node_modules node $sheetjs_sum"
else
    echo "SheetJS left out: npm could not install the package \"xlsx\""
fi

one='SELECT SUM(F01) FROM [Sheet1$]'
three="$one UNION ALL SELECT SUM(F01) FROM [Sheet2\$] UNION ALL SELECT SUM(F01) FROM [Sheet3\$]"
# The same sums from every reader.
echo "Sums: xlsql $("$xlsql" "$book" "$one" | tail -n 1 | tr -d '\r'), openpyxl $("$python" "$openpyxl_sum" "$book")"
[[ -n "$readxl" ]] && echo "R readxl: $(Rscript "$readxl_sum" "$book")"

table() { # title file sql [command prefix]
    local size pin=${4:-} peers
    peers=("openpyxl=$pin $python $openpyxl_sum $2")
    size=$(stat -c %s "$2")
    [[ -n "$sheetjs" ]] && peers+=("SheetJS=$pin $sheetjs $2")
    [[ -n "$readxl" ]] && peers+=("R readxl=$pin Rscript $readxl_sum $2")
    "$here/../interleave.py" --runs "$runs" --size "$size" --peers "${#peers[@]}" --title "$1, $((size / 1024)) KiB" \
        "${peers[@]}" "xlsql=$pin $xlsql $2 '$3'"
    echo
}
table "One sheet of 65,535 x 20, SUM of one column" "$book" "$one"
table "The same on two processors" "$book" "$one" "env LD_PRELOAD=$shim taskset -c 0,1"
table "Three such sheets, one query reading all three" "$book3" "$three"

# One cell changed and saved: each run starts from a fresh copy of the workbook (the copy is not measured).
edit="$work/edit.xlsx"
first=$("$xlsql" "$book" 'SELECT F01 FROM [Sheet1$] LIMIT 1' | tail -n 1 | tr -d '\r')
update_sql="UPDATE [Sheet1\$] SET F01 = 1 WHERE F01 = $first"
openpyxl_save="$work/openpyxl_save.py"
cat >"$openpyxl_save" <<'PY'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
wb.worksheets[0]["A2"] = 1
wb.save(sys.argv[1])
PY
"$here/../interleave.py" --runs "${SAVE_RUNS:-3}" --size "$(stat -c %s "$book")" \
    --title "One cell of the 65,535 x 20 sheet changed and saved" \
    --prepare "cp $book $edit" "openpyxl load, set, save=$python $openpyxl_save $edit" \
    --prepare "cp $book $edit" "xlsql UPDATE=$xlsql $edit \"$update_sql\""
echo
echo "Libraries weighed on the sheet part (one process, after the first read):"
"$compare" "$book"
exit 0
