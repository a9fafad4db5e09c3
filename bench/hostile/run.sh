#!/usr/bin/env bash
# Measures what xlsql takes on small crafted workbooks whose records claim far more than they hold (cells
# far apart, long repeated headings and texts, declared extents and column runs; Open XML packages whose
# zip directory, XML or attributes claim far more, written by xlsx_hostile.py): wall time, processor
# time (user + system: what a busy machine inflates least) and peak memory of each command (/usr/bin/time),
# one run each, stopped after LIMIT seconds (default 300). A workbook of at most a few hundred KB should
# cost under 1 s and 200 MB in a Release build.
#
# Usage: bench/hostile/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
xlsql="$build/tools/xlsql/xlsql"
generator="$build/bench/hostile/hostile_bench_workbooks"
limit=${LIMIT:-300}
for tool in "$xlsql" "$generator" /usr/bin/time timeout; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (build xlsql and hostile_bench_workbooks)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-hostile-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
"$generator" "$work"
/usr/bin/python3 "$here/xlsx_hostile.py" "$work"

# what|file|xlsql arguments after the file
cases=(
    "cells far apart: SELECT *|crafted-corners-last-column.xls|SELECT * FROM [Sheet1\$]"
    "cells far apart: WHERE 1 = 1|crafted-corners-last-column.xls|SELECT * FROM [Sheet1\$] WHERE 1 = 1"
    "long headings: list tables|crafted-long-duplicate-headings.xls|"
    "long headings: WHERE 1 = 1|crafted-long-duplicate-headings.xls|SELECT * FROM [Sheet1\$] WHERE 1 = 1"
    "100 names: list tables|crafted-long-duplicate-headings-100-names.xls|"
    "long text: SELECT *|crafted-repeated-long-text.xls|SELECT * FROM [Sheet1\$]"
    "long text: WHERE 1 = 1|crafted-repeated-long-text.xls|SELECT * FROM [Sheet1\$] WHERE 1 = 1"
    "40 empty sheets: --layout|crafted-empty-sheets-declaring-the-grid.xls|--layout"
    "4,000 column runs: --layout|crafted-repeated-column-runs.xls|--layout"
    "400 records, one entry: list|overlapping-400.xlsx|"
    "24 sheets of 8 MiB: list|many-sheets-24.xlsx|"
    "50 MB attribute: list|long-attribute.xlsx|"
    "50 MB sheet name: list|long-sheet-name.xlsx|"
)

printf '%-30s %9s %9s %9s %9s  %s\n' "what" "file (KB)" "wall (s)" "cpu (s)" "peak (MB)" "exit"
for entry in "${cases[@]}"; do
    IFS='|' read -r what file args <<<"$entry"
    path="$work/$file"
    command=("$xlsql")
    case "$args" in
        "") command+=("$path") ;;
        --layout) command+=(--layout "$path") ;;
        *) command+=("$path" "$args") ;;
    esac
    status=0
    report=$(/usr/bin/time -f '%e %U %S %M' timeout "$limit" "${command[@]}" 2>&1 >/dev/null) || status=$?
    read -r wall user system rss <<<"$(tail -n 1 <<<"$report")"
    [[ $status -eq 124 ]] && status="stopped after ${limit} s"
    printf '%-30s %9s %9s %9.2f %9.0f  %s\n' "$what" "$(( $(stat -c %s "$path") / 1024 ))" "$wall" \
        "$(echo "$user + $system" | bc -l)" "$(echo "$rss / 1024" | bc -l)" "$status"
done
