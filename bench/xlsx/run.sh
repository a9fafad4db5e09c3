#!/usr/bin/env bash
# Measures reading an Open XML workbook as whole processes: xlsql summing one column of a 65,535 x 20
# workbook written by python3-openpyxl (15 number and 5 text columns), beside python3-openpyxl in read-only
# mode and, when npm can install it, SheetJS (npm "xlsx"). Then one cell of it changed and saved: xlsql's
# UPDATE beside openpyxl loading, setting and saving the workbook. Prints wall time (hyperfine), peak memory
# (/usr/bin/time -v) and the ratios; then the libraries weighed (xlsx_parser_compare).
#
# Usage: bench/xlsx/run.sh [BUILD_DIR]     (default: build); RUNS=n for more runs (OPENPYXL_SAVE_RUNS=n for
#        openpyxl's save, 2 by default: it takes tens of seconds); SHEETJS_DIR=folder with node_modules/xlsx
#        to use an installed SheetJS instead of installing one into the scratch folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
xlsql="$build/tools/xlsql/xlsql"
compare="$build/bench/xlsx/xlsx_parser_compare"
runs=${RUNS:-5}
python=/usr/bin/python3
for tool in "$xlsql" "$compare" hyperfine /usr/bin/time "$python"; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (build xlsql and xlsx_parser_compare)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-xlsx-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
book="$work/bench.xlsx"
"$python" "$here/make_bench_book.py" "$book"
size=$(stat -c %s "$book")

sql='SELECT SUM(F01) FROM [Sheet1$]'
openpyxl_sum="$work/openpyxl_sum.py"
cat >"$openpyxl_sum" <<'PY'
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
print(sum(row[0] for row in ws.iter_rows(min_row=2, values_only=True) if row[0] is not None))
PY
sheetjs_sum="$work/sheetjs_sum.js"
cat >"$sheetjs_sum" <<'JS'
const XLSX = require("xlsx");
const ws = XLSX.readFile(process.argv[2], { dense: true }).Sheets["Sheet1"];
const rows = XLSX.utils.sheet_to_json(ws, { header: 1 });
let sum = 0;
for (let r = 1; r < rows.length; ++r) sum += rows[r][0] || 0;
console.log(sum);
JS

declare -a names commands
add() { names+=("$1"); commands+=("$2"); }
add "xlsql SUM" "$xlsql $book '$sql'"
add "python3 openpyxl (read-only) SUM" "$python $openpyxl_sum $book"
sheetjs_dir=${SHEETJS_DIR:-$work/sheetjs}
if [[ ! -d "$sheetjs_dir/node_modules/xlsx" ]] && command -v npm >/dev/null; then
    npm install --silent --no-audit --no-fund --prefix "$sheetjs_dir" xlsx >/dev/null 2>&1 || true
fi
if [[ -d "$sheetjs_dir/node_modules/xlsx" ]] && command -v node >/dev/null; then
    add "SheetJS (node) SUM" "env NODE_PATH=$sheetjs_dir/node_modules node $sheetjs_sum $book"
else
    sheetjs_note="SheetJS left out: npm could not install the package \"xlsx\""
fi

echo "Workbook: 65,535 rows x 20 columns written by openpyxl, $((size / 1024)) KiB"
echo "Sums: xlsql $("$xlsql" "$book" "$sql" | tail -n 1 | tr -d '\r'), openpyxl $("$python" "$openpyxl_sum" "$book")"

printf '\n%-34s %12s %12s %14s %10s\n' "what" "mean (ms)" "sd (ms)" "peak RSS (MiB)" "RSS/file"
declare -A mean
for i in "${!names[@]}"; do
    json="$work/run$i.json"
    hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" "${commands[$i]}" >/dev/null 2>&1 ||
        { echo "run.sh: ${names[$i]} failed" >&2; exit 1; }
    rss=$(eval "/usr/bin/time -v ${commands[$i]}" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
    read -r m s < <("$python" -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print(r["mean"]*1000, r["stddev"]*1000)' "$json")
    mean[$i]=$m
    printf '%-34s %12.1f %12.1f %14.1f %10.2f\n' "${names[$i]}" "$m" "$s" "$(echo "$rss / 1024" | bc -l)" "$(echo "$rss * 1024 / $size" | bc -l)"
done
printf '\nopenpyxl / xlsql: %.1fx\n' "$(echo "${mean[1]} / ${mean[0]}" | bc -l)"
[[ -n "${mean[2]:-}" ]] && printf 'SheetJS / xlsql:  %.1fx\n' "$(echo "${mean[2]} / ${mean[0]}" | bc -l)"
[[ -n "${sheetjs_note:-}" ]] && echo "$sheetjs_note"

# One cell changed: each run starts from a fresh copy of the workbook.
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
cp "$book" "$edit"
echo
echo "One cell changed and saved: xlsql $("$xlsql" "$edit" "$update_sql" | tail -n 1 | tr -d '\r')"
printf '%-34s %12s %12s %14s\n' "what" "mean (ms)" "sd (ms)" "peak RSS (MiB)"
declare -A saved
save_names=("xlsql UPDATE one cell" "python3 openpyxl load, set, save")
save_commands=("$xlsql $edit \"$update_sql\"" "$python $openpyxl_save $edit")
save_runs=("$runs" "${OPENPYXL_SAVE_RUNS:-2}")
for i in 0 1; do
    json="$work/save$i.json"
    hyperfine -N --runs "${save_runs[$i]}" --prepare "cp $book $edit" --export-json "$json" "${save_commands[$i]}" \
        >/dev/null 2>&1 || { echo "run.sh: ${save_names[$i]} failed" >&2; exit 1; }
    cp "$book" "$edit"
    rss=$(eval "/usr/bin/time -v ${save_commands[$i]}" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
    read -r m s < <("$python" -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print(r["mean"]*1000, (r["stddev"] or 0)*1000)' "$json")
    saved[$i]=$m
    printf '%-34s %12.1f %12.1f %14.1f\n' "${save_names[$i]}" "$m" "$s" "$(echo "$rss / 1024" | bc -l)"
done
printf '\nopenpyxl / xlsql (one cell saved): %.1fx\n' "$(echo "${saved[1]} / ${saved[0]}" | bc -l)"
echo
echo "Libraries weighed on the sheet part (one process, after the first read):"
"$compare" "$book"
exit 0
