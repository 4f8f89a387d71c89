#!/bin/sh
# Runs the editor test in a network namespace of its own, so the mode's
# fixed port 30120 never meets another test, from a scratch folder that
# takes the server's generated files.
set -e
server="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unshare -rn sh -c 'ip link set lo up && exec node "$0" "$1" "$2"' "$(dirname "$0")/editor_test.js" "$server" "$scratch"
