#!/usr/bin/env bash
# Runs every benchmark built into BUILD/bench and prints their tables, then
# the world tick table of both games from the two world tick benchmarks'
# outputs.
set -euo pipefail
build="${1:-build}"
status=0
outputs="$(mktemp -d)"
trap 'rm -rf "$outputs"' EXIT
for bench in "$build"/bench/*; do
  [ -x "$bench" ] && [ -f "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" | tee "$outputs/$(basename "$bench").txt" || status=1
  echo
done
gta5="$outputs/stategta5_world_tick_bench.txt"
rdr3="$outputs/stategta5_rdr3_world_tick_bench.txt"
if [ -f "$gta5" ] && [ -f "$rdr3" ]; then
  bash "$(dirname "$0")/stategta5/world-tick-table.sh" "$gta5" "$rdr3" || status=1
fi
exit $status
