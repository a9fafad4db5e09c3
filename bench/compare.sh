#!/usr/bin/env bash
# Compares this tree with another commit on the benchmarks, in one interleaved run: BASE is checked out in a
# scratch folder and built (Release, ccache), this tree is built in build-rel, and each benchmark runs both
# programs turn about (bench/interleave.py), so that a change that slows a path shows before it lands.
#
# Usage: bench/compare.sh BASE [provider] [transfer] [transfer-pg] [cells]    (default: provider transfer)
#   RUNS=n runs of each (default 7); CELLS=n cells for "cells" (default 2000); JOBS=n build jobs (default 2).
#   COMPARE_DIR keeps the scratch checkout and its build between runs (default /tmp/wb-compare-$USER), so a
#   second comparison rebuilds only what changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[[ $# -ge 1 ]] || { sed -n '2,10p' "$0" >&2; exit 2; }
base="$(git -C "$root" rev-parse --verify "$1^{commit}")"
shift
benches=("$@")
[[ ${#benches[@]} -gt 0 ]] || benches=(provider transfer)
scratch="${COMPARE_DIR:-/tmp/wb-compare-$(id -un)}"
ours_build="$root/build-rel"
base_src="$scratch/src"
base_build="$base_src/build-rel"
jobs="${JOBS:-2}"
interleave="$root/bench/interleave.py"

# The base tree: a detached worktree of this repository, moved to BASE (its build folder is kept).
mkdir -p "$scratch"
if [[ -e "$base_src/.git" ]]; then
  git -C "$base_src" checkout -q --detach --force "$base"
else
  git -C "$root" worktree add -q --detach "$base_src" "$base"
fi

configure_and_build() { # source folder, build folder, targets...
  local src="$1" build="$2"
  shift 2
  # Paths relative to the scratch folder give the base tree's objects the same ccache keys as this tree's.
  CCACHE_BASEDIR="$(dirname "$src")" cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DWB_BENCH=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
  local present=() known
  known="$(cmake --build "$build" --target help)"
  for target in "$@"; do
    grep -q "^$target:" <<<"$known" && present+=("$target")
  done
  CCACHE_BASEDIR="$(dirname "$src")" cmake --build "$build" -j "$jobs" --target "${present[@]}" >/dev/null
}
targets=(xlsql provider_bench_workbook quillet-transfer make_weekly_books)
[[ " ${benches[*]} " == *" cells "* ]] && targets+=(automation_cells_bench)
echo "Building $(git -C "$root" rev-parse --short HEAD) (this tree) and ${base:0:10} (base), Release ..." >&2
configure_and_build "$root" "$ours_build" "${targets[@]}"
configure_and_build "$base_src" "$base_build" "${targets[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/wb-compare-run-XXXXXX")"
chmod 755 "$work" # the PostgreSQL server runs as postgres
pg_started=
cleanup() {
  [[ -n $pg_started ]] && WB_PG_STATE="$work/pg" "$root/scripts/postgres.sh" stop
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$TMPDIR"
ours_name="ours $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD || echo +changes)"
base_name="base ${base:0:10}"
have() { [[ -x "$1" ]] || { echo "(left out: ${1#"$scratch"/} is not built in that tree)"; return 1; }; }

echo "# ${base_name} against ${ours_name}, $(date -u '+%F %H:%M UTC'), $(nproc) cores"
for bench in "${benches[@]}"; do
  echo
  case "$bench" in
  provider)
    book="$work/bench.xls"
    "$ours_build/bench/provider/provider_bench_workbook" "$book"
    sql="SELECT SUM(Amount) FROM [Sheet1\$]"
    have "$base_build/tools/xlsql/xlsql" || continue
    "$interleave" --title "xlsql: $sql, 65,535 × 20 workbook" --size "$(stat -c %s "$book")" \
      "$base_name=$base_build/tools/xlsql/xlsql '$book' '$sql'" \
      "$ours_name=$ours_build/tools/xlsql/xlsql '$book' '$sql'"
    ;;
  transfer | transfer-pg)
    books="$work/books"
    [[ -d $books ]] || "$ours_build/bench/transfer/make_weekly_books" "$books" 200 52 >/dev/null
    have "$base_build/tools/quillet-transfer/quillet-transfer" || continue
    env_prefix=() prepare=() title="quillet-transfer: 200 workbooks × 52 weeks into SQLite"
    if [[ $bench == transfer-pg ]]; then
      if [[ -z $pg_started ]]; then
        WB_PG_STATE="$work/pg" source "$root/scripts/postgres.sh" start >/dev/null
        pg_started=1
        runuser -u postgres -- psql -h "$QUILLET_TEST_PG_HOST" -p "$PGPORT" -qc 'CREATE DATABASE "Quillet"' postgres
        QUILLET_DB_HOST="$QUILLET_TEST_PG_HOST" "$ours_build/tools/quillet-transfer/quillet-transfer" "$books" >/dev/null
      fi
      env_prefix=(env "QUILLET_DB_HOST=$QUILLET_TEST_PG_HOST")
      # A weekly transfer meets a vacuumed table; back to back, dead rows would pile up faster than autovacuum.
      prepare=(--prepare "runuser -u postgres -- psql -h $QUILLET_TEST_PG_HOST -p $PGPORT -d Quillet -qc 'VACUUM sales_analysis'")
      title="quillet-transfer: 200 workbooks × 52 weeks into PostgreSQL"
    fi
    "$interleave" --title "$title" \
      "${prepare[@]}" "$base_name=${env_prefix[*]} $base_build/tools/quillet-transfer/quillet-transfer '$books'" \
      "${prepare[@]}" "$ours_name=${env_prefix[*]} $ours_build/tools/quillet-transfer/quillet-transfer '$books'"
    ;;
  cells)
    cells="${CELLS:-2000}"
    have "$base_build/bench/automation/automation_cells_bench" || continue
    have "$ours_build/bench/automation/automation_cells_bench" || continue
    "$interleave" --runs "${RUNS:-3}" --warmup 0 --title "SetExcelCell + ReadExcelCell, $cells cells" \
      --metric 'together ([0-9.]+) us/cell' --unit "µs a cell" \
      "$base_name=$base_build/bench/automation/automation_cells_bench $cells" \
      "$ours_name=$ours_build/bench/automation/automation_cells_bench $cells"
    ;;
  *) echo "compare.sh: unknown benchmark $bench (provider, transfer, transfer-pg, cells)" >&2; exit 2 ;;
  esac
done
