#!/bin/sh
# Cell-by-cell writes and reads through SetExcelCell/ReadExcelCell beside the same through python3-uno.
# Usage: bench/automation/run.sh [build-dir] [cells]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cells=${2:-10000}
bench=$build/bench/automation/automation_cells_bench
[ -x "$bench" ] || { echo "build automation_cells_bench first ($bench is missing)" >&2; exit 1; }

# Office profiles and LibreOffice's own temporary files go into one scratch folder, removed at the end.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-automation-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export TMPDIR="$scratch"

echo "== cell loop alone (office start excluded)"
"$bench" "$cells"
/usr/bin/python3 "$here/cells.py" "$cells"

echo "== whole runs, office start included (hyperfine)"
hyperfine --runs 3 --export-markdown /dev/stdout \
    -n "C++ (SetExcelCell/ReadExcelCell)" "$bench $cells" \
    -n "python3-uno" "/usr/bin/python3 $here/cells.py $cells"
