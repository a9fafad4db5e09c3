#!/usr/bin/env bash
# Measures the workbook provider as whole processes: xlsql summing one column of a 65,535 x 20 workbook
# beside python3-xlrd (and pandas.read_excel when python3-pandas is installed), listing the tables, and
# one posted edit (UPDATE of one cell, saved into the file), deleting every row of a defined name's
# range, and one DELETE of half the rows. Prints wall time (hyperfine) and peak memory (/usr/bin/time -v).
#
# Usage: bench/provider/run.sh [BUILD_DIR]     (default: build); RUNS=n for more runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
xlsql="$build/tools/xlsql/xlsql"
generator="$build/bench/provider/provider_bench_workbook"
runs=${RUNS:-10}
python=/usr/bin/python3
for tool in "$xlsql" "$generator" hyperfine /usr/bin/time "$python"; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (build xlsql and provider_bench_workbook)" >&2; exit 1; }
done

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

# name|command ; the edit works on a fresh copy each run (hyperfine --prepare).
declare -a names commands prepares
add() { names+=("$1"); commands+=("$2"); prepares+=("${3:-}"); }
add "xlsql SUM" "$xlsql $book '$sql'"
add "python3 xlrd SUM" "$python $xlrd_sum $book"
# Debian 12's pandas wants a newer xlrd than Debian ships; then it is left out with a note.
if pandas_error=$("$python" "$pandas_sum" "$book" 2>&1 >/dev/null); then
    add "pandas.read_excel SUM" "$python $pandas_sum $book"
else
    pandas_note="pandas.read_excel left out: $(echo "$pandas_error" | tail -n 1)"
fi
add "xlsql list tables" "$xlsql $book"
add "xlsql posted edit" "$xlsql $work/edit.xls 'UPDATE [Sheet1\$] SET Amount = 1 WHERE rowid = 30000'" "cp $book $work/edit.xls"
# Every row of a defined name's range goes: each row is checked against the cells outside the range.
"$generator" "$work/named.xls" 65535 named
add "xlsql range delete" "$xlsql $work/delete.xls 'DELETE FROM [Items]'" "cp $work/named.xls $work/delete.xls"
# Half the rows in one statement: one renumbering pass over the workbook, not one per row.
add "xlsql DELETE half the rows" "$xlsql $work/delete.xls 'DELETE FROM [Sheet1\$] WHERE Id % 2 = 0'" "cp $book $work/delete.xls"

echo "Workbook: 65,535 rows x 20 columns, $((size / 1024)) KiB"
# Same answer from every reader.
echo "Sums: xlsql $("$xlsql" "$book" "$sql" | tail -n 1 | tr -d '\r'), xlrd $("$python" "$xlrd_sum" "$book")"

printf '\n%-24s %12s %12s %14s %10s\n' "what" "mean (ms)" "sd (ms)" "peak RSS (MiB)" "RSS/file"
declare -A mean
for i in "${!names[@]}"; do
    json="$work/run$i.json"
    args=(-N --warmup 1 --runs "$runs" --export-json "$json")
    [[ -n "${prepares[$i]}" ]] && args+=(--prepare "${prepares[$i]}")
    hyperfine "${args[@]}" "${commands[$i]}" >/dev/null 2>&1 || { echo "run.sh: ${names[$i]} failed" >&2; exit 1; }
    [[ -n "${prepares[$i]}" ]] && eval "${prepares[$i]}"
    rss=$(eval "/usr/bin/time -v ${commands[$i]}" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
    read -r m s < <("$python" -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print(r["mean"]*1000, r["stddev"]*1000)' "$json")
    mean[$i]=$m
    printf '%-24s %12.1f %12.1f %14.1f %10.2f\n' "${names[$i]}" "$m" "$s" "$(echo "$rss / 1024" | bc -l)" "$(echo "$rss * 1024 / $size" | bc -l)"
done
printf '\nxlrd / xlsql (SUM): %.1fx\n' "$(echo "${mean[1]} / ${mean[0]}" | bc -l)"
[[ -n "${pandas_note:-}" ]] && echo "$pandas_note"
exit 0
