#!/usr/bin/python3
"""HTTP/1.1 keep-alive against nginx, side by side in one run.

Runs the real QuovanServer and Debian's nginx on loopback, each answering
`GET /nope` with the 404 text "Route /nope not found.", nginx with as many
worker processes as the server has TCP worker loops, and loads each with
`wrk -t2 -c64` in turns. nginx runs twice: with its defaults (1000
requests per connection), and with keepalive_requests 6, the same
connection policy as the server, which answers the sixth request of a
connection with "Connection: close": that one is the peer the target
ratio is measured against, since the server must keep its policy. Prints
requests per second, the ratios (server / nginx), and the CPU time each
peer spent per request (all its threads and worker processes), which the
other load on the machine disturbs much less than the throughput.

    keepalive_vs_nginx.py BIN_DIR [SECONDS_PER_RUN] [ROUNDS]
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PATH = "/nope"
TEXT = f"Route {PATH} not found."


def worker_loops():
    # The TCP server's rule: half the hardware threads, between 1 and 8.
    return max(1, min(8, (os.cpu_count() or 2) // 2))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_answer(port, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.sendall(f"GET {PATH} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode())
                answer = b""
                while chunk := s.recv(4096):
                    answer += chunk
                if TEXT.encode() in answer:
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def start_server(bin_dir, folder, port, settings=""):
    with open(os.path.join(folder, "server.cfg"), "w") as f:
        f.write(f'endpoint_add_tcp "127.0.0.1:{port}"\n{settings}')
    return subprocess.Popen([os.path.join(bin_dir, "QuovanServer"), "+exec", "server.cfg"], cwd=folder,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


NOT_FOUND_ROUTE = f'default_type text/plain; location / {{ return 404 "{TEXT}"; }}'


def start_nginx(nginx, folder, port, workers, requests_per_connection=None, routes=NOT_FOUND_ROUTE):
    config = os.path.join(folder, "nginx.conf")
    keepalive = f"keepalive_requests {requests_per_connection};" if requests_per_connection else ""
    with open(config, "w") as f:
        f.write(f"""daemon off;
worker_processes {workers};
pid {folder}/nginx.pid;
error_log {folder}/error.log;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    {keepalive}
    client_body_temp_path {folder}/body;
    server {{
        listen 127.0.0.1:{port};
        {routes}
    }}
}}
""")
    return subprocess.Popen([nginx, "-p", folder, "-c", config], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wrk(port, seconds):
    """(requests per second, socket errors, non-404 answers, requests)."""
    out = subprocess.run(["wrk", "-t2", "-c64", f"-d{seconds}s", f"http://127.0.0.1:{port}{PATH}"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    match = re.search(r"Requests/sec:\s+([\d.]+)", out)
    errors = re.search(r"Socket errors: ([^\n]+)", out)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    total = re.search(r"(\d+) requests in", out)
    # Every answer is the 404; anything else counts as an error.
    wrong = int(total.group(1)) - int(non2xx.group(1)) if total and non2xx else 0
    return ((float(match.group(1)) if match else 0.0), (errors.group(1) if errors else "none"), wrong,
            int(total.group(1)) if total else 0)


def find_nginx():
    """Debian's nginx when it and wrk are installed, else None."""
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
    return nginx if shutil.which("wrk") else None


def cpu_seconds(pid):
    """CPU time (user and system) of a process and of its child processes
    (nginx's workers), in seconds."""
    total = 0
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = [int(child) for child in f.read().split()]
    except (OSError, ValueError, IndexError):
        return total / os.sysconf("SC_CLK_TCK")
    return total / os.sysconf("SC_CLK_TCK") + sum(cpu_seconds(child) for child in children)


def load_in_turns(folder, starters, answers, load, rounds, with_cpu=False):
    """Starts each peer (name -> start(place, port)) in a folder of its own,
    waits until answers(port) holds for each, then runs load(port) on each in
    turns, rounds times, and stops them all. Returns name -> the loads'
    results (with_cpu: pairs of the result and the CPU seconds the peer spent
    during that load), or raises RuntimeError naming the peer that never
    answered."""
    processes = {}
    ports = {}
    try:
        for name, start in starters.items():
            place = os.path.join(folder, name.replace(" ", "-"))
            os.mkdir(place)
            ports[name] = free_port()
            processes[name] = start(place, ports[name])
        for name in ports:
            if not answers(ports[name]):
                raise RuntimeError(name)
        results = {name: [] for name in ports}
        for _ in range(rounds):
            for name in ports:
                before = cpu_seconds(processes[name].pid)
                result = load(ports[name])
                spent = cpu_seconds(processes[name].pid) - before
                results[name].append((result, spent) if with_cpu else result)
        return results
    finally:
        for process in processes.values():
            stop(process)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGINT if process.args[0].endswith("QuovanServer") else signal.SIGQUIT)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    bin_dir = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    nginx = find_nginx()
    if not nginx:
        print("skipped: needs wrk and nginx (tools/install-deps.sh installs both)")
        return 0

    workers = worker_loops()
    starters = {
        "server": lambda place, port: start_server(bin_dir, place, port),
        "nginx": lambda place, port: start_nginx(nginx, place, port, workers),
        "nginx ka6": lambda place, port: start_nginx(nginx, place, port, workers, 6),
    }
    with tempfile.TemporaryDirectory(prefix="quovan-bench-http-") as folder:
        try:
            results = load_in_turns(folder, starters, wait_for_answer, lambda port: wrk(port, seconds), rounds,
                                    with_cpu=True)
        except RuntimeError as silent:
            print(f"failed: {silent} did not answer the 404 route")
            return 1

    print(f"wrk -t2 -c64 -d{seconds}s keep-alive GET {PATH}; nginx with {workers} workers; "
          f"ka6: keepalive_requests 6, the server's connection policy; {rounds} rounds in turns")
    print(f"{'round':<8} {'server req/s':>14} {'nginx ka6':>12} {'ratio':>7} {'nginx req/s':>14} {'ratio':>7}")

    def row(label, ours, theirs6, theirs):
        print(f"{label:<8} {ours:>14.0f} {theirs6:>12.0f} {ours / theirs6 if theirs6 else 0:>7.2f} "
              f"{theirs:>14.0f} {ours / theirs if theirs else 0:>7.2f}")

    def rate(name, i):
        return results[name][i][0][0]

    for i in range(rounds):
        row(str(i + 1), rate("server", i), rate("nginx ka6", i), rate("nginx", i))
    medians = {name: sorted(rate(name, i) for i in range(rounds))[rounds // 2] for name in results}
    row("median", medians["server"], medians["nginx ka6"], medians["nginx"])
    # The peers of one round run back to back, so the ratio within a round
    # is moved less by load that comes and goes than the ratio of medians.
    for peer in ("nginx ka6", "nginx"):
        ratios = sorted(rate("server", i) / rate(peer, i) for i in range(rounds) if rate(peer, i))
        if ratios:
            print(f"server / {peer} within each round: median {ratios[len(ratios) // 2]:.2f}, "
                  f"spread {ratios[0]:.2f}-{ratios[-1]:.2f}")
    print("load average (1, 5, 15 min) at the end: " + ", ".join(f"{load:.1f}" for load in os.getloadavg()))
    for name, runs in results.items():
        served = sum(load[3] for load, _ in runs)
        spent = sum(cpu for _, cpu in runs)
        per_request = f"{spent / served * 1e6:.1f}" if served else "-"
        print(f"{name}: CPU {per_request} us per request; socket errors {runs[-1][0][1]}; "
              f"non-404 answers {sum(load[2] for load, _ in runs)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
