#!/usr/bin/env python3
"""Console lines through the bridge to one Node client, beside the ring.

Runs the ring benchmark first (MirrorConsoleLine and its peer; two producer
processes draining into an in-process counting sink), then the same two
producer processes with a real QuovanServer owning the ring: its console
thread sends every line as PRNT over TCP port 29100 to one Node developer
console (count_lines_client.mjs), which counts them. Prints both rates side
by side, their ratio and the lines lost. Target: at least 50,000 lines a
second to the Node client, none lost while the ring has room.

The ring's objects are machine-wide and the port is fixed, so everything runs
in private user, mount and network namespaces with a /dev/shm of their own.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

BIN_DIR, RING_BENCH, SUPPORT_DIR = sys.argv[1:4]
sys.path.insert(0, SUPPORT_DIR)
from harness import Server, make_server_folder, run_in_own_namespaces, wait_for_tcp_port  # noqa: E402

INSIDE = "CONBRIDGE_BENCH_NAMESPACE"
PORT = 29100
PRODUCERS = 2
LINES_PER_PRODUCER = 200_000
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "count_lines_client.mjs")
TARGET = 50_000


def ring_leg():
    """The ring benchmark's table, passed through, and its sink rate."""
    shown = subprocess.run([RING_BENCH], capture_output=True, text=True, timeout=120, check=True).stdout
    print(shown, end="")
    return float(re.search(r"lines/s, 2 producers -> in-process sink\s*\|\s*([\d.]+)", shown).group(1))


def node_client_leg(scratch):
    """Lines per second and lines lost through the bridge to one Node client."""
    binary = make_server_folder(BIN_DIR, scratch, {})
    with open(os.path.join(scratch, "server.cfg"), "w"):
        pass
    owner = Server(binary, ["+exec", "server.cfg"], scratch)
    client = None
    try:
        if not wait_for_tcp_port(PORT, timeout=60):
            raise RuntimeError("the bridge did not listen:\n" + owner.output[-2000:])
        expected = PRODUCERS * LINES_PER_PRODUCER
        client = subprocess.Popen(["node", CLIENT, str(PORT), "producer ", str(expected), "60000"],
                                  stdout=subprocess.PIPE, text=True)
        if json.loads(client.stdout.readline() or "{}").get("ready") is not True:
            raise RuntimeError("the Node client did not register")
        start = time.monotonic()
        producers = [subprocess.Popen([RING_BENCH, "produce", str(index)]) for index in range(PRODUCERS)]
        for producer in producers:
            producer.wait(timeout=120)
        received = json.loads(client.stdout.readline() or '{"lines": 0}')["lines"]
        seconds = time.monotonic() - start
        client.wait(timeout=20)
        return received / seconds, expected - received
    finally:
        if client and client.poll() is None:
            client.kill()
            client.wait()
        owner.kill()


def main():
    run_in_own_namespaces(INSIDE)
    sink_rate = ring_leg()
    scratch = tempfile.mkdtemp(prefix="quovan-conbridge-bench-")
    try:
        node_rate, lost = node_client_leg(scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("| %-40s | %10.0f | %10.0f | %6.2f |" % ("lines/s, 2 producers -> Node client", node_rate,
                                                   sink_rate, node_rate / sink_rate))
    print("| %-40s | %10d | %10s | %6s |" % ("lines lost, Node client", lost, "0", ""))
    met = node_rate >= TARGET and lost == 0
    print("target >= %d lines/s to the Node client, none lost: %s" % (TARGET, "met" if met else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
