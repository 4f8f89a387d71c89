#!/usr/bin/python3
"""A resource file over TLS and HTTP/2 against nginx, side by side in one run.

Runs the real QuovanServer, serving a resource whose stream/ folder holds one
100 MiB file, and Debian's nginx (`listen ... ssl http2`, as many worker
processes as the server has TCP worker loops) serving the same file at the
same path. Both hold the server's own certificate (the RSA key it makes on
its first start) and speak the protocol and cipher suite the server's TLS
library picks by default (TLS 1.2, ECDHE-RSA-CHACHA20-POLY1305), so that
the two do the same work per byte. In turns, rounds times, CLIENTS curl
clients fetch the file from each at once over h2; prints each peer's
throughput and the CPU time it spent per MiB (all its threads and worker
processes), with the ratios server / nginx paired by round (medians).

    download_tls_h2_vs_nginx.py BIN_DIR [ROUNDS] [CLIENTS]
"""

import os
import shutil
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "http"))
from keepalive_vs_nginx import find_nginx, free_port, measure_in_turns, start_nginx, stop, worker_loops  # noqa: E402
from download_vs_nginx import PATH, make_file, nginx_root, start_server  # noqa: E402

MIB = 1 << 20
SIZE = 100 * MIB
CIPHER = "ECDHE-RSA-CHACHA20-POLY1305"


def start_tls_nginx(nginx, place, port, big, workers, certificate, key):
    routes = (f"ssl_certificate {certificate}; ssl_certificate_key {key}; ssl_protocols TLSv1.2; "
              f"ssl_ciphers {CIPHER}; root {nginx_root(place, big)}; location / {{ }}")
    return start_nginx(nginx, place, port, workers, 1 << 30, routes=routes, listen_options="ssl http2")


def fetch(port, clients):
    """(seconds until every client has the whole file, the cipher suite and
    protocol version the last one used)."""
    url = f"https://127.0.0.1:{port}{PATH}"
    start = time.monotonic()
    curls = [subprocess.Popen(["curl", "-sk", "--http2", "-o", "/dev/null", "-w", "%{size_download} %{http_version}",
                               url], stdout=subprocess.PIPE, text=True) for _ in range(clients)]
    answers = [curl.communicate()[0].split() for curl in curls]
    elapsed = time.monotonic() - start
    if any(answer != [str(SIZE), "2"] for answer in answers):
        raise RuntimeError(f"short or not h2: {sorted(set(' '.join(a) for a in answers))}")
    return elapsed


def negotiated(port):
    """The protocol version and cipher suite of a connection with the
    offers curl makes."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    context.set_alpn_protocols(["h2", "http/1.1"])
    with socket.create_connection(("127.0.0.1", port), timeout=5) as plain, context.wrap_socket(plain) as s:
        return s.version(), s.cipher()[0], s.selected_alpn_protocol()


def wait_for_file(port, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        done = subprocess.run(["curl", "-sk", "--http2", "-I", "-o", "/dev/null", "-w", "%{http_code}",
                               f"https://127.0.0.1:{port}{PATH}"], stdout=subprocess.PIPE, text=True)
        if done.stdout == "200":
            return True
        time.sleep(0.1)
    return False


def main():
    bin_dir = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    clients = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    nginx = find_nginx()
    if not nginx or not shutil.which("curl"):
        print("skipped: needs nginx and curl (tools/install-deps.sh installs both)")
        return 0
    with tempfile.TemporaryDirectory(prefix="quovan-bench-tls-files-") as folder:
        big = make_file(folder, SIZE)
        peers = {}
        ports = {}
        try:
            place = os.path.join(folder, "server")
            os.mkdir(place)
            ports["server"] = free_port()
            peers["server"] = start_server(bin_dir, place, ports["server"], big)
            if not wait_for_file(ports["server"]):
                print("failed: the server did not serve the file")
                return 1
            # The key the server made for itself, readable by nginx's master.
            certificate, key = (os.path.join(place, name) for name in ("server-tls.crt", "server-tls.key"))
            place = os.path.join(folder, "nginx")
            os.mkdir(place)
            ports["nginx"] = free_port()
            peers["nginx"] = start_tls_nginx(nginx, place, ports["nginx"], big, worker_loops(), certificate, key)
            if not wait_for_file(ports["nginx"]):
                print("failed: nginx did not serve the file")
                return 1
            sessions = {name: negotiated(port) for name, port in ports.items()}
            measured = measure_in_turns({name: (peers[name].pid, ports[name]) for name in peers},
                                        lambda port: fetch(port, clients), rounds, with_cpu=True)
            mebibytes = clients * SIZE / MIB
            runs = {name: [(mebibytes / elapsed, spent / mebibytes * 1000) for elapsed, spent in loads]
                    for name, loads in measured.items()}
        finally:
            for process in peers.values():
                stop(process)

    print(f"{clients} curl clients fetching a 100 MiB file at once over h2, {rounds} rounds in turns (medians)")
    print(f"{'peer':<8} {'MiB/s':>10} {'CPU ms/MiB':>11}  session")
    for name, results in runs.items():
        print(f"{name:<8} {statistics.median(r[0] for r in results):>10.0f} "
              f"{statistics.median(r[1] for r in results):>11.3f}  {' '.join(sessions[name])}")
    throughput = [s[0] / n[0] for s, n in zip(runs["server"], runs["nginx"])]
    cpu = [s[1] / n[1] if n[1] else float("inf") for s, n in zip(runs["server"], runs["nginx"])]
    print(f"server / nginx: throughput {statistics.median(throughput):.2f}x, "
          f"CPU per MiB {statistics.median(cpu):.2f}x (target <= 1.3), paired by round")
    print("load average (1, 5, 15 min) at the end: " + ", ".join(f"{load:.1f}" for load in os.getloadavg()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
