#!/bin/sh
# Cell-by-cell writes and reads through SetExcelCell/ReadExcelCell beside the same through python3-uno: one
# table of the cell loop's time a cell (the office start is not in it), medians of interleaved runs, the
# ratio to python3-uno first.
# Usage: bench/automation/run.sh [build-dir] [cells]    (default: build-rel, 2000 cells); RUNS=n
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build-rel}
cells=${2:-2000}
bench=$build/bench/automation/automation_cells_bench
[ -x "$bench" ] || { echo "build automation_cells_bench first ($bench is missing)" >&2; exit 1; }

# Office profiles and LibreOffice's own temporary files go into one scratch folder, removed at the end.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-automation-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export TMPDIR="$scratch"

"$here/../interleave.py" --runs "${RUNS:-3}" --warmup 0 --title "Write and read one cell through the office, $cells cells" \
    --metric 'together ([0-9.]+) us/cell' --unit "µs a cell" \
    "python3-uno=/usr/bin/python3 $here/cells.py $cells" \
    "SetExcelCell + ReadExcelCell=$bench $cells"
