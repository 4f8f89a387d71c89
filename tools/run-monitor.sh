#!/usr/bin/env bash
# Starts the built server in the monitor mode from data/: the administration
# resource runs the game server on data/server.cfg as its child and prints
# the link to its pages. Ctrl-C stops both.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/data"
exec "$root/$build/bin/QuovanServer"
