#!/usr/bin/python3
"""Resource file downloads against nginx, side by side in one run.

Runs the real QuovanServer, serving a resource whose stream/ folder holds one
100 MB file, and Debian's nginx with `sendfile on` serving the same file at
the same path, nginx with as many worker processes as the server has TCP
worker loops. In turns, rounds times, 100 curl clients fetch the file from
each at once; prints each peer's throughput (MB/s over the whole round) and
the CPU time it spent per MB (all its threads and worker processes), with
the ratios server / nginx.

Then, on the server alone, reads the frame times of svMain and svNetwork from
/perf/ over a quiet window and over a window in which 500 downloads of the
file run (one Python process, 500 connections reading as fast as it can),
and prints, for each loop, its frames, mean frame time and the bucket of its
longest frame in each window.

    download_vs_nginx.py BIN_DIR [ROUNDS] [CLIENTS] [WINDOW_SECONDS]
"""

import asyncio
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "http"))
from keepalive_vs_nginx import find_nginx, free_port, measure_in_turns, start_nginx, stop, worker_loops  # noqa: E402

SIZE = 100 * 1000 * 1000
PATH = "/files/big/stream/big.bin"
MB = 1000 * 1000


def make_file(folder, size=SIZE):
    """The file both peers serve, made in the folder, which nginx's workers
    (another user when it is started as root) may read."""
    os.chmod(folder, 0o755)
    path = os.path.join(folder, "big.bin")
    block = os.urandom(1 << 20)
    with open(path, "wb") as f:
        written = 0
        while written < size:
            piece = block[:min(len(block), size - written)]
            f.write(piece)
            written += len(piece)
    os.chmod(path, 0o644)
    return path


def start_server(bin_dir, place, port, big):
    resource = os.path.join(place, "resources", "big")
    os.makedirs(os.path.join(resource, "stream"))
    with open(os.path.join(resource, "kymanifest.lua"), "w") as f:
        f.write("ky_version 'cerulean'\ngame 'gta5'\n")
    os.link(big, os.path.join(resource, "stream", "big.bin"))
    with open(os.path.join(place, "server.cfg"), "w") as f:
        f.write(f'endpoint_add_tcp "127.0.0.1:{port}"\nensure big\n')
    return subprocess.Popen([os.path.join(bin_dir, "QuovanServer"), "+exec", "server.cfg"], cwd=place,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def nginx_root(place, big):
    """The root nginx serves the file from, at the server's path."""
    folder = os.path.join(place, "root", os.path.dirname(PATH).lstrip("/"))
    os.makedirs(folder)
    os.link(big, os.path.join(folder, "big.bin"))
    return os.path.join(place, "root")


def start_file_nginx(nginx, place, port, big, workers):
    routes = f"sendfile on; tcp_nopush on; root {nginx_root(place, big)}; location / {{ }}"
    return start_nginx(nginx, place, port, workers, routes=routes)


def answers(port, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            request = urllib.request.Request(f"http://127.0.0.1:{port}{PATH}", method="HEAD")
            with urllib.request.urlopen(request, timeout=2) as response:
                if response.status == 200 and int(response.headers["Content-Length"]) == SIZE:
                    return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def fetch_all(port, clients):
    """Seconds until every client has the whole file."""
    url = f"http://127.0.0.1:{port}{PATH}"
    start = time.monotonic()
    curls = [subprocess.Popen(["curl", "-s", "-o", "/dev/null", "-w", "%{size_download}", url],
                              stdout=subprocess.PIPE) for _ in range(clients)]
    sizes = [int(curl.communicate()[0] or 0) for curl in curls]
    elapsed = time.monotonic() - start
    if any(size != SIZE for size in sizes):
        raise RuntimeError(f"short downloads: {sorted(set(sizes))}")
    return elapsed


def frame_times(port):
    """name -> (count, sum, {upper bound: cumulative count}) of tickTime."""
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/perf/", timeout=10) as response:
        text = response.read().decode()
    loops = {}
    for name, bound, value in re.findall(r'tickTime_bucket\{name="(\w+)",le="([^"]+)"\} (\d+)', text):
        loops.setdefault(name, [0, 0.0, {}])[2][float(bound)] = int(value)
    for name, value in re.findall(r'tickTime_sum\{name="(\w+)"\} ([\d.e+-]+)', text):
        loops[name][1] = float(value)
    for name, value in re.findall(r'tickTime_count\{name="(\w+)"\} (\d+)', text):
        loops[name][0] = int(value)
    return loops


def window(before, after, name):
    """(frames, mean ms, upper bound in ms of the longest frame's bucket)."""
    count = after[name][0] - before[name][0]
    total = after[name][1] - before[name][1]
    longest = 0.0
    previous = 0
    for bound in sorted(after[name][2]):
        in_bucket = (after[name][2][bound] - before[name][2].get(bound, 0))
        if in_bucket > previous:
            longest = bound
        previous = in_bucket
    return count, (total / count * 1000 if count else 0.0), longest * 1000


async def slow_downloads(port, clients, seconds):
    """clients connections reading the file for the given time; the bytes read."""
    stop_at = time.monotonic() + seconds
    received = 0

    async def one():
        nonlocal received
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        writer.write(f"GET {PATH} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
        await writer.drain()
        while time.monotonic() < stop_at:
            chunk = await reader.read(1 << 16)
            if not chunk:
                break
            received += len(chunk)
        writer.close()

    await asyncio.gather(*(one() for _ in range(clients)), return_exceptions=True)
    return received


def main():
    bin_dir = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    clients = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 5.0
    nginx = find_nginx()
    if not nginx:
        print("skipped: needs nginx and wrk (tools/install-deps.sh installs both)")
        return 0

    with tempfile.TemporaryDirectory(prefix="quovan-bench-files-") as folder:
        big = make_file(folder)
        peers = {}
        ports = {}
        try:
            for name, start in (("server", lambda place, port: start_server(bin_dir, place, port, big)),
                                ("nginx", lambda place, port: start_file_nginx(nginx, place, port, big,
                                                                               worker_loops()))):
                place = os.path.join(folder, name)
                os.mkdir(place)
                ports[name] = free_port()
                peers[name] = start(place, ports[name])
            for name, port in ports.items():
                if not answers(port):
                    print(f"failed: {name} did not serve the file")
                    return 1
            measured = measure_in_turns({name: (peers[name].pid, ports[name]) for name in peers},
                                        lambda port: fetch_all(port, clients), rounds, with_cpu=True)
            megabytes = clients * SIZE / MB
            runs = {name: [(megabytes / elapsed, spent / megabytes * 1000) for elapsed, spent in loads]
                    for name, loads in measured.items()}

            print(f"{clients} clients fetching a 100 MB file at once, {rounds} rounds in turns (medians)")
            print(f"{'peer':<8} {'MB/s':>10} {'CPU ms/MB':>10}")
            medians = {}
            for name, results in runs.items():
                medians[name] = (statistics.median(r[0] for r in results), statistics.median(r[1] for r in results))
                print(f"{name:<8} {medians[name][0]:>10.0f} {medians[name][1]:>10.3f}")
            throughput = [s[0] / n[0] for s, n in zip(runs["server"], runs["nginx"])]
            cpu = [s[1] / n[1] if n[1] else float("inf") for s, n in zip(runs["server"], runs["nginx"])]
            print(f"server / nginx: throughput {statistics.median(throughput):.2f}x (target >= 0.9), "
                  f"CPU per MB {statistics.median(cpu):.2f}x (target <= 1.5), paired by round")

            port = ports["server"]
            stop(peers.pop("nginx"))
            quiet_start = frame_times(port)
            time.sleep(seconds)
            quiet_end = frame_times(port)
            received = asyncio.run(slow_downloads(port, 500, seconds))
            busy_end = frame_times(port)
            print(f"\nframe times on the server, {seconds:.0f} s quiet, then {seconds:.0f} s with 500 downloads "
                  f"({received / MB / seconds:.0f} MB/s read)")
            print(f"{'loop':<10} {'window':<10} {'frames':>7} {'mean ms':>8} {'longest <= ms':>14}")
            for loop in ("svMain", "svNetwork"):
                for label, start, end in (("quiet", quiet_start, quiet_end), ("downloads", quiet_end, busy_end)):
                    count, mean, longest = window(start, end, loop)
                    print(f"{loop:<10} {label:<10} {count:>7} {mean:>8.3f} {longest:>14.1f}")
        finally:
            for process in peers.values():
                stop(process)
    return 0


if __name__ == "__main__":
    sys.exit(main())
