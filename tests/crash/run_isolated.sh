#!/usr/bin/env bash
# Runs a command in a network namespace of its own when the machine allows
# it. The dump socket is an abstract Unix socket, which is per namespace, so
# other servers started by parallel tests cannot answer for this test's
# server. Without the rights for a namespace the command runs as it is.
if unshare --net true 2>/dev/null; then
  exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
