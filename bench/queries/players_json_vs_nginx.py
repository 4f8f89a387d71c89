#!/usr/bin/python3
"""/players.json of a crowd against nginx serving the same text, side by side.

Runs the real QuovanServer in big mode pinned to the processors in CORES
(taskset's list, "0-3" by default) with PLAYERS players of the JoinBurst
program (one stock ENet host each, asking the time once a second) on
PEER_CORES, and no limit on /players.json; then Debian's nginx on the same
processors, with one worker per processor and keepalive_requests 6 (the
server's connection policy), serving the server's own document as a file.
Loads each with `wrk -t2 -c64` in turns, ROUNDS times, and prints the
requests per second (median) and the CPU time each peer spent per request
(all its threads and worker processes), with the ratios server / nginx.

    players_json_vs_nginx.py BIN_DIR JOIN_BURST [PLAYERS] [SECONDS] [ROUNDS]
"""

import json
import os
import re
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "http"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "admission"))
from join_burst import BigServer, Burst, end_run, start_run  # noqa: E402
from keepalive_vs_nginx import find_nginx, free_port, measure_in_turns, start_nginx, stop  # noqa: E402
from scale_curve import join  # noqa: E402

PATH = "/players.json"
UNLIMITED = "set rateLimiter_http_players_rate 10000000\nset rateLimiter_http_players_burst 10000000\n"


def wrk(port, seconds, cores):
    """(requests per second, requests, answers that were not 200)."""
    command = ["wrk", "-t2", "-c64", f"-d{seconds}s", f"http://127.0.0.1:{port}{PATH}"]
    if cores:
        command = ["taskset", "-c", cores] + command
    out = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    rate = re.search(r"Requests/sec:\s+([\d.]+)", out)
    total = re.search(r"(\d+) requests in", out)
    wrong = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return (float(rate.group(1)) if rate else 0.0, int(total.group(1)) if total else 0,
            int(wrong.group(1)) if wrong else 0)


def main():
    bin_dir, join_burst = sys.argv[1], sys.argv[2]
    players = int(sys.argv[3]) if len(sys.argv) > 3 else 1024
    seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    cores = os.environ.get("CORES", "0-3")
    peer_cores = os.environ.get("PEER_CORES")
    nginx_binary = find_nginx()
    if not nginx_binary:
        print("skipped: needs wrk and nginx (tools/install-deps.sh installs both)")
        return 0
    root, binary, cwd = start_run(bin_dir, "quovan-players-json-")
    big = burst = nginx = None
    try:
        big = BigServer(binary, cwd, slots=players + 8, cores=cores, settings=UNLIMITED)
        if not big.ready():
            print(big.server.output)
            return 1
        burst = Burst(join_burst, big.port, join_wait_ms=60000, cores=peer_cores)
        join(burst, 0, players)
        burst.keepalive(1000)
        with urllib.request.urlopen(f"http://127.0.0.1:{big.port}{PATH}", timeout=20) as response:
            document = response.read()
        listed = len(json.loads(document))
        if listed != players:
            print(f"failed: the document lists {listed} players of {players}")
            return 1
        # nginx's workers run as an unprivileged user, which must reach the file.
        os.chmod(root, 0o755)
        place = os.path.join(root, "nginx")
        os.mkdir(place, 0o755)
        with open(os.path.join(place, "players.json"), "wb") as f:
            f.write(document)
        nginx_port = free_port()
        workers = len(os.sched_getaffinity(big.server.process.pid))
        nginx = start_nginx(nginx_binary, place, nginx_port, workers, 6,
                            routes=f"default_type application/json; root {place};")
        os.sched_setaffinity(nginx.pid, os.sched_getaffinity(big.server.process.pid))
        time.sleep(0.5)
        peers = {"server": (big.server.process.pid, big.port), "nginx": (nginx.pid, nginx_port)}
        results = measure_in_turns(peers, lambda port: wrk(port, seconds, peer_cores), rounds, with_cpu=True)
    finally:
        if nginx:
            stop(nginx)
        end_run(burst, big, root)

    print(f"GET {PATH} listing {players} players ({len(document)} bytes); wrk -t2 -c64 -d{seconds}s; the server "
          f"and nginx ({workers} workers, keepalive_requests 6) on processors {cores}; {rounds} rounds in turns")
    medians = {name: sorted(load[0] for load, _ in runs)[rounds // 2] for name, runs in results.items()}
    per_request = {name: sum(cpu for _, cpu in runs) / max(sum(load[1] for load, _ in runs), 1) * 1e6
                   for name, runs in results.items()}
    print(f"{'':<8} {'req/s':>9} {'us CPU/req':>11} {'not 200':>8}")
    for name, runs in results.items():
        print(f"{name:<8} {medians[name]:>9.0f} {per_request[name]:>11.1f} {sum(load[2] for load, _ in runs):>8}")
    print(f"server / nginx: req/s {medians['server'] / max(medians['nginx'], 1):.2f}, "
          f"CPU per request {per_request['server'] / max(per_request['nginx'], 1e-9):.2f}")
    print("load average (1, 5, 15 min) at the end: " + ", ".join(f"{load:.1f}" for load in os.getloadavg()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
