#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs one for a bounded time.
#   fuzz/run.sh [seconds] [target]     (defaults: 300, vfs_archive_fuzzer)
# Findings (crash-*, leak-*, timeout-*) are written to build/fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-300}"
target="${2:-vfs_archive_fuzzer}"
main_build="${QUOVAN_BUILD:-$root/build}"
fuzz_build="$main_build/fuzz"

cmake -S "$root" -B "$main_build" -G Ninja >/dev/null
cmake --build "$main_build" --target runtime
CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$fuzz_build" -G Ninja -DQUOVAN_BUILD_DIR="$main_build" >/dev/null
cmake --build "$fuzz_build" --target "$target"

corpus="$fuzz_build/corpus/$target"
findings="$fuzz_build/findings/$target"
mkdir -p "$corpus" "$findings"
case "$target" in
  vfs_archive_fuzzer) python3 "$root/fuzz/vfs/make_seeds.py" "$corpus" ;;
esac

# Standard output is closed: the devices' refusal traces would only slow it.
LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  "$fuzz_build/vfs/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus"
