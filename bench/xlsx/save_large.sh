#!/usr/bin/env bash
# Measures saving one cell into a large Open XML sheet beside the floor of that work: inflating the sheet
# part and deflating it again (zlib level 6, one thread), on a 1,000,000 x 20 workbook (15 number columns of
# many digits, 5 shared-string columns) through xlsx_sheet_save, which streams
# the sheet as the editor's save does without the reader; then xlsql's UPDATE of one cell (reading the sheet,
# then saving) on a 65,535 x 20 workbook of the same shape beside the floor of its part. Medians of
# interleaved runs (bench/interleave.py), the ratio to the floor first, peak memory.
#
# Usage: bench/xlsx/save_large.sh [BUILD_DIR]   (default: build-rel, a Release build); RUNS=n (default 3);
#        BOOKS=folder to keep the workbooks there and reuse them (the large one takes python3 a minute).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build-rel}" && pwd)
save="$build/bench/xlsx/xlsx_sheet_save"
xlsql="$build/tools/xlsql/xlsql"
make_book="$here/../../xlsx/writer/tests/large_book.py"
runs=${RUNS:-3}
for tool in "$save" "$xlsql" /usr/bin/time /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "save_large.sh: $tool is missing (build xlsx_sheet_save and xlsql)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-save-XXXXXX")
trap 'rm -rf "$work"' EXIT
books=${BOOKS:-$work}
mkdir -p "$books"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
large="$books/large_1000000x20.xlsx"
small="$books/large_65535x20.xlsx"
[[ -s "$large" ]] || /usr/bin/python3 "$make_book" "$large" 1000000 15 5 12 shared fractions
[[ -s "$small" ]] || /usr/bin/python3 "$make_book" "$small" 65535 15 5 12 shared fractions
# F01 of row 32768, a number that only this row holds.
key=$(/usr/bin/python3 -c "import sys; sys.path.insert(0, '${make_book%/*}'); import large_book; print(repr(large_book.value(32768, 0)))")
echo "large: $(stat -c %s "$large") bytes; small: $(stat -c %s "$small") bytes"

/usr/bin/python3 "$here/../interleave.py" --runs "$runs" --warmup 1 \
    --title "one cell saved into the sheet of 1,000,000 x 20" \
    "inflate+deflate=$save floor '$large'" \
    "save=$save save '$large' '$work/out.xlsx' 500000 1 5"

/usr/bin/python3 "$here/../interleave.py" --runs "$runs" --warmup 1 \
    --title "xlsql UPDATE of one cell, 65,535 x 20" \
    "inflate+deflate=$save floor '$small'" \
    --prepare "cp '$small' '$work/w.xlsx'" \
    "xlsql UPDATE=$xlsql '$work/w.xlsx' \"UPDATE [Sheet1\\\$] SET F02 = 5 WHERE F01 = $key\""
