#!/usr/bin/env bash
# What the rows pending for page 3's one batch cost: Sales_Analysis rows appended to the cursor for 200 / 2,000 /
# 20,000 weekly workbooks (52 weeks each), then sent in one updateBatch into SQLite. One process per count; the
# median run of each (by peak memory). A pending row should cost about what its four values cost.
# Usage: bench/pending/run.sh [BUILD_DIR] [WORKBOOKS...]   (default build-rel, a Release build); RUNS=n
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build-rel}" && pwd)"
shift || true
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(200 2000 20000)
runs="${RUNS:-3}"
program="$build/bench/pending/pending_rows"
[[ -x $program ]] || { echo "run.sh: build pending_rows first" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-pending-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
echo "| workbooks | rows | heap bytes per pending row | heap with rows pending MiB | heap after the batch MiB | peak RSS MiB | append CPU s | updateBatch CPU s |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
for count in "${counts[@]}"; do
  rows=$((count * 52))
  results=()
  for ((run = 0; run < runs; ++run)); do
    results+=("$("$program" "$rows")")
  done
  # sorted by peak RSS, the fifth figure
  median="$(printf '%s\n' "${results[@]}" | sort -t'|' -k6 -n | sed -n "$(((runs + 1) / 2))p")"
  echo "| $count |${median#|}"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
