#!/usr/bin/env bash
# Runs every benchmark built into BUILD/bench and prints their tables.
set -euo pipefail
build="${1:-build}"
status=0
for bench in "$build"/bench/*; do
  [ -x "$bench" ] && [ -f "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" || status=1
  echo
done
exit $status
