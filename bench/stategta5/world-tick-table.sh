#!/usr/bin/env bash
# The world tick table of both games side by side: each cell is the figure
# recorded before the trees and the pass were made lean, then this run's.
#
#   world-tick-table.sh --run BUILD   runs the two world tick benchmarks on
#                                     the table's cases alone (600 passes
#                                     each unless QUOVAN_BENCH_PASSES says
#                                     otherwise), then prints the table;
#   world-tick-table.sh GTA5 RDR3     prints it from the two outputs.
set -euo pipefail

if [ "${1:-}" = "--run" ]; then
  build="${2:-build}"
  out="$(mktemp -d)"
  trap 'rm -rf "$out"' EXIT
  export QUOVAN_BENCH_PASSES="${QUOVAN_BENCH_PASSES:-600}"
  for game in gta5 rdr3; do
    bench="$build/bench/stategta5_world_tick_bench"
    [ "$game" = rdr3 ] && bench="$build/bench/stategta5_rdr3_world_tick_bench"
    "$bench" 128x8192 2048x32768 | tee "$out/$game.txt"
  done
  exec "$0" "$out/gta5.txt" "$out/rdr3.txt"
fi

gta5="$1"
rdr3="$2"

# The part of a game's table row for a case between two labels.
field() {
  local file="$1" case="$2" from="$3" to="$4"
  grep -E "^  table row [a-z0-9]+ $case: " "$file" | sed -E "s/.*$from ([^;]*).*/\1/" 
}

echo "== world tick table (recorded before -> this run)"
printf '| %-19s | %-18s | %-18s | %-18s | %-18s | %-16s |\n' "case" "gta5 pass p99 ms" "rdr3 pass p99 ms" \
  "gta5 bytes/entity" "rdr3 bytes/entity" "rdr3 / gta5 bytes"
printf '|%s|%s|%s|%s|%s|%s|\n' "---------------------" "--------------------" "--------------------" \
  "--------------------" "--------------------" "------------------"
for case in 128x8192/uniform 128x8192/hotspot 2048x32768/uniform; do
  g_p99="$(field "$gta5" "$case" "pass p99" ";")"
  r_p99="$(field "$rdr3" "$case" "pass p99" ";")"
  g_bytes="$(field "$gta5" "$case" "bytes per entity" "")"
  r_bytes="$(field "$rdr3" "$case" "bytes per entity" "")"
  ratio="-"
  g_new="${g_bytes##*-> }"
  r_new="${r_bytes##*-> }"
  if [[ "$g_new" =~ ^[0-9]+$ && "$r_new" =~ ^[0-9]+$ ]]; then
    ratio="$(awk -v r="$r_new" -v g="$g_new" 'BEGIN { printf "%.2f", r / g }')"
  fi
  printf '| %-19s | %-18s | %-18s | %-18s | %-18s | %-16s |\n' "$case" "${g_p99:--}" "${r_p99:--}" \
    "${g_bytes:--}" "${r_bytes:--}" "$ratio"
done
echo
echo "pass / PeerScopeWalk at the p50 (recorded before -> this run):"
grep -hE "^  table row" "$gta5" "$rdr3" | grep -v "not run" |
  sed -E 's/^  table row ([a-z0-9]+) ([^:]+):.*PeerScopeWalk \(p50\) ([^;]*);.*/  \1 \2: \3/'
grep -hE "^  table row .*not run" "$gta5" "$rdr3" | sed -E 's/^  table row ([a-z0-9]+) ([^:]+):.*; ([^;]*)$/\1 \2 not run: \3/' || true
echo "targets: rdr3 bytes per entity <= 1.25 x gta5's; pass p99 <= 8 ms at 128 x 8k, <= 24 ms at 2,048 x 32k;"
echo "pass <= 20 x PeerScopeWalk at the p50"
