#!/usr/bin/python3
"""HTTP/1.1 against nginx, side by side in one run.

Runs the real QuovanServer and Debian's nginx on loopback, each answering
`GET /nope` with the 404 text "Route /nope not found.", nginx with as many
worker processes as the server has TCP worker loops and with
keepalive_requests 6, the same connection policy as the server (which
answers the sixth request of a connection with "Connection: close"), and
loads each with `wrk -t2 -c64` in turns, in two loads: one request per
connection (the client sends Connection: close) and keep-alive. Prints,
for each load, requests per second and the CPU time each peer spent per
request (all its threads and worker processes), which the other load on
the machine disturbs much less than the throughput, with the ratios
(server / nginx).

    keepalive_vs_nginx.py BIN_DIR [SECONDS_PER_RUN] [ROUNDS]
"""

import os
import re
import shutil
import signal
import socket
import ssl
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


def wait_for_answer(port, timeout=20.0, tls=False):
    """Whether the 404 route answers within the time-out; tls: over TLS,
    with any certificate."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as plain, \
                    (context.wrap_socket(plain) if tls else plain) as s:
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


def start_nginx(nginx, folder, port, workers, requests_per_connection=None, routes=NOT_FOUND_ROUTE,
                listen_options=""):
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
        listen 127.0.0.1:{port} {listen_options};
        {routes}
    }}
}}
""")
    return subprocess.Popen([nginx, "-p", folder, "-c", config], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wrk(port, seconds, close=False):
    """(requests per second, socket errors, non-404 answers, requests)."""
    header = ["-H", "Connection: close"] if close else []
    out = subprocess.run(["wrk", "-t2", "-c64", f"-d{seconds}s", *header, f"http://127.0.0.1:{port}{PATH}"],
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


def measure_in_turns(peers, load, rounds, with_cpu=False):
    """Runs load(port) on each running peer (name -> (pid, port)) in turns,
    rounds times. Returns name -> the loads' results (with_cpu: pairs of the
    result and the CPU seconds the peer spent during that load). load may
    also be a dict (label -> load(port)): each round then runs every load on
    every peer in turns, and each peer's results are a dict label -> list."""
    loads = load if isinstance(load, dict) else {None: load}
    results = {name: {label: [] for label in loads} for name in peers}
    for _ in range(rounds):
        for label, run in loads.items():
            for name, (pid, port) in peers.items():
                before = cpu_seconds(pid)
                result = run(port)
                spent = cpu_seconds(pid) - before
                results[name][label].append((result, spent) if with_cpu else result)
    return results if isinstance(load, dict) else {name: runs[None] for name, runs in results.items()}


def load_in_turns(folder, starters, answers, load, rounds, with_cpu=False):
    """Starts each peer (name -> start(place, port)) in a folder of its own,
    waits until answers(port) holds for each, measures load on them in turns
    (measure_in_turns) and stops them all. Returns what measure_in_turns
    does, or raises RuntimeError naming the peer that never answered."""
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
        peers = {name: (processes[name].pid, ports[name]) for name in ports}
        return measure_in_turns(peers, load, rounds, with_cpu)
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


LOADS = {
    "Connection: close": lambda seconds: lambda port: wrk(port, seconds, close=True),
    "keep-alive, 6 per connection": lambda seconds: lambda port: wrk(port, seconds),
}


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
        "nginx": lambda place, port: start_nginx(nginx, place, port, workers, 6),
    }
    loads = {label: make(seconds) for label, make in LOADS.items()}
    with tempfile.TemporaryDirectory(prefix="quovan-bench-http-") as folder:
        try:
            results = load_in_turns(folder, starters, wait_for_answer, loads, rounds, with_cpu=True)
        except RuntimeError as silent:
            print(f"failed: {silent} did not answer the 404 route")
            return 1

    print(f"wrk -t2 -c64 -d{seconds}s GET {PATH}; nginx with {workers} workers and keepalive_requests 6, the "
          f"server's connection policy (it answers the sixth request of a connection with Connection: close); "
          f"{rounds} rounds, the peers and loads in turns; CPU: every thread and worker process of a peer")
    print(f"{'load':<30} {'server req/s':>13} {'nginx req/s':>12} {'ratio':>6} "
          f"{'server us/req':>14} {'nginx us/req':>13} {'ratio':>6}")

    def rate(name, label, i):
        return results[name][label][i][0][0]

    def cpu_per_request(name, label):
        runs = results[name][label]
        served = sum(load[3] for load, _ in runs)
        return sum(cpu for _, cpu in runs) / served * 1e6 if served else 0.0

    for label in loads:
        medians = {name: sorted(rate(name, label, i) for i in range(rounds))[rounds // 2] for name in results}
        ours, theirs = cpu_per_request("server", label), cpu_per_request("nginx", label)
        print(f"{label:<30} {medians['server']:>13.0f} {medians['nginx']:>12.0f} "
              f"{medians['server'] / medians['nginx'] if medians['nginx'] else 0:>6.2f} "
              f"{ours:>14.1f} {theirs:>13.1f} {ours / theirs if theirs else 0:>6.2f}")
    # The peers of one round run back to back, so the ratio within a round
    # is moved less by load that comes and goes than the ratio of medians.
    for label in loads:
        ratios = sorted(rate("server", label, i) / rate("nginx", label, i) for i in range(rounds)
                        if rate("nginx", label, i))
        rounds_text = " ".join(f"{rate('server', label, i):.0f}/{rate('nginx', label, i):.0f}" for i in range(rounds))
        if ratios:
            print(f"{label}: server/nginx req/s per round {rounds_text}; ratio within each round: median "
                  f"{ratios[len(ratios) // 2]:.2f}, spread {ratios[0]:.2f}-{ratios[-1]:.2f}")
    print("load average (1, 5, 15 min) at the end: " + ", ".join(f"{load:.1f}" for load in os.getloadavg()))
    for name, by_load in results.items():
        for label, runs in by_load.items():
            print(f"{name}, {label}: socket errors {runs[-1][0][1]}; non-404 answers "
                  f"{sum(load[2] for load, _ in runs)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
