#!/bin/sh
# The Cars report of ROWS cars pushed cell by cell beside python3-uno writing the same cells one at a time;
# then how many records the calculated-field grid calculates as it opens on that table.
# Usage: bench/cars/run.sh [build-dir] [rows]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
rows=${2:-1000}
bench=$build/bench/cars/cars_bench
[ -x "$bench" ] || { echo "build cars_bench first ($bench is missing)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
db=$work/Quillet.sqlite

echo "== the report of $rows cars, cell by cell (office start excluded)"
"$bench" push "$db" "$rows"
/usr/bin/python3 "$here/cars_report.py" "$db"

echo "== the calculated-field grid opening on $rows cars"
"$bench" grid "$db"
