#!/usr/bin/env bash
# Lua dialect benchmarks: bench/lua/run.sh <build-dir>
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target qlua54 lua54_pristine >/dev/null
python3 "$here/run.py" "$build/bin/qlua54" "$build/bench/lua54_pristine" "${REPEATS:-5}" ${INSTRUCTIONS:+--instructions}
