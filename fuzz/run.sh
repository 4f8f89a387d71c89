#!/usr/bin/env bash
# Runs the archive fuzzer, built with clang as part of the main tree, for a
# bounded time.
#   fuzz/run.sh [seconds]     (default: 300)
# Findings (crash-*, leak-*, timeout-*) are written to build/fuzz/vfs-archive/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-300}"
main_build="${QUOVAN_BUILD:-$root/build}"
fuzz_build="$main_build/fuzz/vfs-archive"

cmake -S "$root" -B "$main_build" -G Ninja >/dev/null
cmake --build "$main_build" --target vfs_archive_fuzzer vfs_archive_fuzzer_seeds

findings="$fuzz_build/findings"
mkdir -p "$findings"

# Standard output is closed: the devices' refusal traces would only slow it.
LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  "$fuzz_build/vfs/vfs_archive_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/" "$fuzz_build/corpus" "$fuzz_build/seeds"
