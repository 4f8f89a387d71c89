#!/usr/bin/env bash
# Starts the built server on the bundled sample configuration.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/data"
exec "$root/$build/bin/QuovanServer" +exec server.cfg
