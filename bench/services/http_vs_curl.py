#!/usr/bin/python3
"""HTTP requests from scripts against curl's own parallel transfers.

A loopback nginx answers every GET with a short text. In turns, ROUNDS
times: the real QuovanServer runs a Lua 5.4 resource that makes COUNT
PerformHttpRequest calls at once (64 in flight, the rest waiting their
turn) and prints when every callback has come; and curl makes the same
COUNT requests with --parallel-max 64. Prints the medians of the time to
the last answer and their ratio (server / curl), that every request
completed with status 200, and svMain's frame times while the requests
ran, from the server's /perf/ histogram: the p99 against the frame's
budget of 50 ms.

    http_vs_curl.py BIN_DIR [COUNT] [ROUNDS]
"""

import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

BUDGET = 0.05

RESOURCE = r"""
RegisterCommand('httpbench', function()
	local count, done, ok = %(count)d, 0, 0
	local start = GetGameTimer()
	for i = 1, count do
		PerformHttpRequest('%(url)s?' .. i, function(status, body)
			done = done + 1
			if status == 200 and body == 'ok' then
				ok = ok + 1
			end
			if done == count then
				print(('httpbench done %%d ok %%d'):format(GetGameTimer() - start, ok))
			end
		end)
	end
end, false)
print('httpbench ready')
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return False


def answers(url):
    try:
        with urllib.request.urlopen(url, timeout=2) as reply:
            return reply.status == 200
    except OSError:
        return False


def start_nginx(folder, port):
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    config = os.path.join(folder, "nginx.conf")
    with open(config, "w") as f:
        f.write(f"""daemon off;
worker_processes 2;
pid {folder}/nginx.pid;
error_log {folder}/error.log;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    client_body_temp_path {folder}/body;
    server {{
        listen 127.0.0.1:{port};
        default_type text/plain;
        location / {{ return 200 "ok"; }}
    }}
}}
""")
    return subprocess.Popen([nginx, "-p", folder, "-c", config], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def start_quovan(bin_dir, folder):
    """The real server on the folder's server.cfg, its console on pipes as
    text lines."""
    return subprocess.Popen([os.path.join(bin_dir, "QuovanServer"), "+exec", "server.cfg"], cwd=folder,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            bufsize=1)


def wait_line(process, pattern, timeout=120):
    """The match of the first console line that matches the pattern."""
    deadline = time.monotonic() + timeout
    for line in process.stdout:
        match = re.search(pattern, line)
        if match:
            return match
        if time.monotonic() > deadline:
            break
    raise RuntimeError("the server never printed " + pattern)


def main_frames(perf_url):
    """svMain's cumulative tickTime buckets: upper bound -> count."""
    with urllib.request.urlopen(perf_url, timeout=5) as reply:
        text = reply.read().decode()
    buckets = {}
    for match in re.finditer(r'tickTime_bucket\{name="svMain",le="([^"]+)"\} (\d+)', text):
        bound = float("inf") if match.group(1) == "+Inf" else float(match.group(1))
        buckets[bound] = int(match.group(2))
    return buckets


def p99(before, after):
    """The upper bound of the bucket that holds the 99th percentile of the
    frames between two scrapes, and the number of those frames."""
    bounds = sorted(after)
    total = after[bounds[-1]] - before.get(bounds[-1], 0)
    for bound in bounds:
        if after[bound] - before.get(bound, 0) >= 0.99 * total:
            return bound, total
    return float("inf"), total


class Server:
    def __init__(self, bin_dir, folder, port, url, count):
        os.makedirs(os.path.join(folder, "resources", "httpbench"))
        with open(os.path.join(folder, "resources", "httpbench", "kymanifest.lua"), "w") as f:
            f.write("ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n")
        with open(os.path.join(folder, "resources", "httpbench", "server.lua"), "w") as f:
            f.write(RESOURCE % {"count": count, "url": url})
        with open(os.path.join(folder, "server.cfg"), "w") as f:
            f.write(f'endpoint_add_tcp "127.0.0.1:{port}"\nensure httpbench\n')
        self.process = start_quovan(bin_dir, folder)
        self.perf = f"http://127.0.0.1:{port}/perf/"

    def wait_line(self, pattern, timeout=120):
        return wait_line(self.process, pattern, timeout)

    def run(self):
        before = main_frames(self.perf)
        self.process.stdin.write("httpbench\n")
        self.process.stdin.flush()
        match = self.wait_line(r"httpbench done (\d+) ok (\d+)")
        after = main_frames(self.perf)
        return float(match.group(1)), int(match.group(2)), p99(before, after)

    def stop(self):
        self.process.kill()
        self.process.wait()


def run_curl(url, count):
    config = "".join(f'url = "{url}?{i}"\noutput = "/dev/null"\n' for i in range(1, count + 1))
    start = time.monotonic()
    out = subprocess.run(["curl", "-s", "--parallel", "--parallel-max", "64", "-w", "%{http_code}\n", "-K", "-"],
                         input=config, capture_output=True, text=True)
    elapsed = (time.monotonic() - start) * 1000
    return elapsed, out.stdout.split().count("200")


def main():
    bin_dir = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    root = tempfile.mkdtemp(prefix="quovan-httpbench-")
    nginx_port, server_port = free_port(), free_port()
    url = f"http://127.0.0.1:{nginx_port}/answer"
    os.makedirs(os.path.join(root, "nginx"))
    nginx = start_nginx(os.path.join(root, "nginx"), nginx_port)
    server = None
    try:
        if not wait_for(lambda: answers(url)):
            raise RuntimeError("nginx never answered")
        server = Server(bin_dir, os.path.join(root, "server"), server_port, url, count)
        server.wait_line(r"httpbench ready")
        if not wait_for(lambda: answers(server.perf)):
            raise RuntimeError("the server's /perf/ never answered")
        times = {"server": [], "curl": []}
        completed = {"server": [], "curl": []}
        frames = []
        for _ in range(rounds):
            elapsed, ok, (bound, total) = server.run()
            times["server"].append(elapsed)
            completed["server"].append(ok)
            frames.append((bound, total))
            elapsed, ok = run_curl(url, count)
            times["curl"].append(elapsed)
            completed["curl"].append(ok)
        print("%d requests to a loopback nginx, %d rounds, medians" % (count, rounds))
        for name, label in (("server", "PerformHttpRequest (Lua)"), ("curl", "curl --parallel-max 64")):
            print("%-26s %9.1f ms   completed with 200: %s" % (label, statistics.median(times[name]),
                                                             "/".join(map(str, completed[name]))))
        print("%-26s %9.2fx" % ("ratio (server / curl)", statistics.median(times["server"])
                                / max(statistics.median(times["curl"]), 0.001)))
        worst = max(bound for bound, _ in frames)
        # A round spans few frames, so its p99 is its slowest frame's bucket.
        print("svMain frames during the requests: p99 at most %s s in every round (budget %.3f s; frames %s): %s"
              % (worst, BUDGET, "/".join(str(total) for _, total in frames),
                 "within" if worst <= BUDGET else "OVER"))
    finally:
        if server:
            server.stop()
        nginx.send_signal(signal.SIGQUIT)
        nginx.wait(10)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
