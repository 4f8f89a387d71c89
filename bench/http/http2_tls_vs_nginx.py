#!/usr/bin/python3
"""HTTP/2 over TLS against nginx, side by side in one run.

Runs the real QuovanServer (its endpoint takes TLS beside plain HTTP and
offers h2 by ALPN) and Debian's nginx (`listen ... ssl http2`, a
certificate made for the run, as many worker processes as the server has
TCP worker loops, no limit on the requests of a connection, as the
server's HTTP/2 has none) on loopback, each answering `GET /nope` with the 404 text
"Route /nope not found.", and loads each with
`h2load -c64 -m100 -t4` in turns. Prints, for each peer, requests per
second (median of the rounds) and the CPU time it spent per request (all
its threads and worker processes), with the ratios server / nginx: the
throughput ratio within each round, and the CPU ratio.

    http2_tls_vs_nginx.py BIN_DIR [SECONDS_PER_RUN] [ROUNDS]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from keepalive_vs_nginx import (NOT_FOUND_ROUTE, PATH, find_nginx, load_in_turns, start_nginx, start_server,
                                wait_for_answer, worker_loops)

CLIENTS = 64
STREAMS = 100
# nginx's default closes an HTTP/2 connection after 1000 requests, which
# h2load counts as failures from then on.
UNLIMITED_REQUESTS = 1 << 30


def h2load(port, seconds):
    """(requests per second, requests done, requests that were not the 404)."""
    out = subprocess.run(["h2load", f"-c{CLIENTS}", f"-m{STREAMS}", "-t4", "-D", str(seconds),
                          f"https://127.0.0.1:{port}{PATH}"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    rate = re.search(r"finished in [\d.]+\w+, ([\d.]+) req/s", out)
    done = re.search(r"requests: \d+ total, \d+ started, (\d+) done", out)
    codes = re.search(r"status codes: (\d+) 2xx, (\d+) 3xx, (\d+) 4xx, (\d+) 5xx", out)
    protocol = re.search(r"Application protocol: (\S+)", out)
    total = int(done.group(1)) if done else 0
    not_found = int(codes.group(3)) if codes else 0
    # Every answer is the 404 over h2; anything else counts as wrong.
    wrong = total - not_found if protocol and protocol.group(1) == "h2" else total
    return (float(rate.group(1)) if rate else 0.0), total, wrong


def make_certificate(folder):
    key, certificate = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", key, "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return key, certificate


def main():
    bin_dir = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    nginx = find_nginx()
    if not nginx or not shutil.which("h2load") or not shutil.which("openssl"):
        print("skipped: needs nginx, h2load and openssl (tools/install-deps.sh installs them)")
        return 0

    workers = worker_loops()
    with tempfile.TemporaryDirectory(prefix="quovan-bench-http2-") as folder:
        key, certificate = make_certificate(folder)
        routes = f"ssl_certificate {certificate}; ssl_certificate_key {key}; {NOT_FOUND_ROUTE}"
        starters = {
            "server": lambda place, port: start_server(bin_dir, place, port),
            "nginx": lambda place, port: start_nginx(nginx, place, port, workers, UNLIMITED_REQUESTS,
                                                     listen_options="ssl http2",
                                                     routes=routes),
        }
        try:
            results = load_in_turns(folder, starters, lambda port: wait_for_answer(port, tls=True),
                                    lambda port: h2load(port, seconds), rounds, with_cpu=True)
        except RuntimeError as silent:
            print(f"failed: {silent} did not answer the 404 route")
            return 1

    print(f"h2load -c{CLIENTS} -m{STREAMS} -t4 -D {seconds} GET {PATH} over TLS; nginx with {workers} workers; "
          f"{rounds} rounds, the peers in turns; CPU: every thread and worker process of a peer")

    def cpu_per_request(name):
        served = sum(load[1] for load, _ in results[name])
        return sum(cpu for _, cpu in results[name]) / served * 1e6 if served else 0.0

    rates = {name: sorted(load[0] for load, _ in runs) for name, runs in results.items()}
    medians = {name: values[rounds // 2] for name, values in rates.items()}
    ours, theirs = cpu_per_request("server"), cpu_per_request("nginx")
    print(f"{'server req/s':>13} {'nginx req/s':>12} {'ratio':>6} {'server us/req':>14} {'nginx us/req':>13} "
          f"{'ratio':>6}")
    print(f"{medians['server']:>13.0f} {medians['nginx']:>12.0f} "
          f"{medians['server'] / medians['nginx'] if medians['nginx'] else 0:>6.2f} "
          f"{ours:>14.1f} {theirs:>13.1f} {ours / theirs if theirs else 0:>6.2f}")
    # The peers of one round run back to back, so the ratio within a round
    # is moved less by load that comes and goes than the ratio of medians.
    ratios = sorted(results["server"][i][0][0] / results["nginx"][i][0][0] for i in range(rounds)
                    if results["nginx"][i][0][0])
    if ratios:
        print(f"server/nginx req/s ratio within each round: median {ratios[len(ratios) // 2]:.2f}, "
              f"spread {ratios[0]:.2f}-{ratios[-1]:.2f}")
    print("load average (1, 5, 15 min) at the end: " + ", ".join(f"{load:.1f}" for load in os.getloadavg()))
    for name, runs in results.items():
        print(f"{name}: answers that were not the 404 over h2: {sum(load[2] for load, _ in runs)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
