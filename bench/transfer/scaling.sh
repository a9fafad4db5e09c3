#!/usr/bin/env bash
# quillet-transfer as the folder grows: time and peak memory at each count of weekly workbooks (52 weeks
# each), into SQLite, and where the time went (--timings, from the median run). Time should grow with the
# rows, memory not at all.
# Usage: bench/transfer/scaling.sh [BUILD_DIR] [COUNTS...]   (default: build-rel; 200 2000 20000); RUNS=n
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build-rel}" && pwd)"
shift || true
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(200 2000 20000)
runs="${RUNS:-3}"
tool="$build/tools/quillet-transfer/quillet-transfer"
maker="$build/bench/transfer/make_weekly_books"
for program in "$tool" "$maker"; do
  [[ -x $program ]] || { echo "scaling.sh: build ${program##*/} first" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-scaling-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"

timings=()
"$tool" --help | grep -q -- --timings && timings=(--timings) # older builds cannot tell
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
echo "| workbooks | rows | median s | s per 100,000 rows | peak MiB | where the time went (median run) |"
echo "|---:|---:|---:|---:|---:|---|"
for count in "${counts[@]}"; do
  books="$work/books-$count"
  "$maker" "$books" "$count" 52 >/dev/null
  results=()
  for ((run = 0; run < runs; ++run)); do
    # wall seconds, peak KiB, then the --timings line
    out="$( { /usr/bin/time -f '%e %M' "$tool" "${timings[@]}" "$books" >/dev/null; } 2>&1)"
    results+=("$(echo "$out" | tail -n 1) | $(echo "$out" | grep '^starting')")
  done
  median="$(printf '%s\n' "${results[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")"
  read -r seconds peak _ <<<"$median"
  rows=$((count * 52))
  printf '| %d | %d | %.2f | %.3f | %.1f | %s |\n' "$count" "$rows" "$seconds" \
    "$(echo "$seconds * 100000 / $rows" | bc -l)" "$(echo "$peak / 1024" | bc -l)" "${median#*| }"
  rm -rf "$books"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
