#!/usr/bin/env bash
# Starts the built server in the main mode on a configuration folder (the
# bundled data/ by default), from that folder so that its relative paths
# resolve there. Lines typed here run as console commands; `quit` or Ctrl-C
# stops it.
#
#   tools/run-server.sh [BUILD] [FOLDER]
#
# The server exits with 1 after a requested stop and after a fatal error
# alike. It writes a "quit" record to descriptor 3 when the stop was asked
# for (`quit`, Ctrl-C, SIGTERM), so this script reports that stop and exits
# with 0, and passes any other ending on with the server's status.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in
  /*) ;;
  *) build=$root/$build ;;
esac
folder=${2:-$root/data}

records=$(mktemp)
trap 'rm -f "$records"' EXIT
cd "$folder" || exit 1
"$build/bin/QuovanServer" +exec server.cfg 3>"$records"
status=$?

if [ "$status" -eq 1 ] && grep -q '"type":"quit"' "$records"; then
  reason=$(sed -n 's/.*"reason":"\(\([^"\\]\|\\.\)*\)".*/\1/p' "$records" | head -n 1)
  echo "The server stopped: $reason"
  exit 0
fi
if [ "$status" -ne 0 ]; then
  echo "The server ended with status $status without a requested stop." >&2
fi
exit "$status"
