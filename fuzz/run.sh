#!/usr/bin/env bash
# Runs every libFuzzer target, built with clang as part of the main tree, for
# a bounded time each, four at a time, and prints one line per target: the
# inputs executed, the coverage reached (edges, features, corpus size) and
# whether it found anything.
#   fuzz/run.sh [seconds] [name pattern]     (defaults: 300, every target)
# Each target grows its corpus in build/fuzz/corpus/<name>/; findings
# (crash-*, leak-*, timeout-*, oom-*, and UBSan reports, which end a run) go
# to build/fuzz/findings/, the logs to build/fuzz/logs/.
# QUOVAN_SYNC_GAME_BUILD and QUOVAN_SYNC_LENGTH_HACK=1
# choose the gta5 tree layouts; QUOVAN_FUZZ_JOBS the number run at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-300}"
pattern="${2:-.}"
jobs="${QUOVAN_FUZZ_JOBS:-4}"
main_build="${QUOVAN_BUILD:-$root/build}"
fuzz_build="$main_build/fuzz"

cmake -S "$root" -B "$main_build" -G Ninja >/dev/null
cmake --build "$main_build" --target quovan_fuzzers

logs="$fuzz_build/logs"
mkdir -p "$logs"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="suppressions=$root/fuzz/ubsan.supp:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

run_one() {
  local name="$1" binary="$2" options="$3" folders="$4"
  # shellcheck disable=SC2086 # the options and folders are lists
  # A UBSan report ends the run (halt_on_error) and counts as a finding.
  if "$binary" -max_total_time="$seconds" -print_final_stats=1 $options $folders >"$logs/$name.log" 2>&1 &&
    ! grep -q 'runtime error:' "$logs/$name.log"; then
    result="none"
  else
    result="FOUND (see $logs/$name.log)"
  fi
  local runs coverage
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | tail -n 1)"
  coverage="$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$logs/$name.log" | tail -n 1 || true)"
  printf '%-36s %12s execs  %-32s finding: %s\n' "$name" "${runs:-?}" "${coverage:-?}" "$result"
}
export -f run_one
export seconds logs

rows="$(awk -F '\t' -v pattern="$pattern" '$1 ~ pattern' "$fuzz_build/targets.txt")"
if [ -z "$rows" ]; then
  echo "no fuzz target matches '${pattern}'" >&2
  exit 1
fi
summary="$logs/summary.txt"
printf '%s\n' "$rows" | tr '\t' '\037' |
  xargs -d '\n' -P "$jobs" -I{} bash -c 'IFS=$'"'"'\037'"'"' read -r n b o f <<<"$1"; run_one "$n" "$b" "$o" "$f"' _ {} |
  tee "$summary"
! grep -q 'FOUND' "$summary"
