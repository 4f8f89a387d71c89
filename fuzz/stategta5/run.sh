#!/usr/bin/env bash
# Runs one sync-tree fuzzer, built with clang as part of the main tree, for a
# bounded time.
#   fuzz/stategta5/run.sh [seconds] [tree]    (defaults: 300, automobile;
#   rdr3_trees: every rdr3 tree)
# QUOVAN_SYNC_GAME_BUILD and QUOVAN_SYNC_LENGTH_HACK=1 choose the layouts.
# Findings are written to build/fuzz/stategta5-trees/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-300}"
tree="${2:-automobile}"
main_build="${QUOVAN_BUILD:-$root/build}"
fuzz_build="$main_build/fuzz/stategta5-trees"

cmake -S "$root" -B "$main_build" -G Ninja >/dev/null
cmake --build "$main_build" --target stategta5_tree_fuzzers

mkdir -p "$fuzz_build/findings" "$fuzz_build/corpus/$tree"
"$fuzz_build/stategta5/stategta5_${tree}_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fuzz_build/findings/" "$fuzz_build/corpus/$tree"
