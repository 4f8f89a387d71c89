#!/usr/bin/env bash
# Starts the built server in the main mode on the bundled configuration, from
# data/ so that its relative paths resolve there. Lines typed here run as
# console commands; `quit` or Ctrl-C stops it.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/data"
exec "$root/$build/bin/QuovanServer" +exec server.cfg
