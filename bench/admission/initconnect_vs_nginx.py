#!/usr/bin/python3
"""initConnect against nginx, side by side in one run.

Runs the real QuovanServer with `sv_lan` on and no resource that defers,
and Debian's nginx answering POST /client with a fixed document of the
same shape and size as the server's final initConnect answer, with as
many workers as the server has TCP worker loops and the server's
connection policy (keepalive_requests 6). Loads each in turns with
`wrk -t2 -c64 --latency` and a request script that posts the initConnect
form, cycling through 32 GUIDs (the same GUID again replaces its record,
so the server never fills). Prints requests per second, p99 latency and
the ratios (server / nginx); answers without a token count as failures.

    initconnect_vs_nginx.py BIN_DIR [SECONDS_PER_RUN] [ROUNDS]
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "http"))
from keepalive_vs_nginx import find_nginx, load_in_turns, start_nginx, start_server, worker_loops  # noqa: E402

GUIDS = 32
FORM = "method=initConnect&name=bench&guid="
# The server's final answer with a token of 32 hex digits, CR LF ended.
DOCUMENT = json.dumps({"token": "0" * 32, "netlibVersion": 2, "handover": {}}, separators=(",", ":")) + "\r\n"

REQUEST_SCRIPT = """
local threads = {}
function setup(thread)
  table.insert(threads, thread)
end
function init(args)
  counter = 0
  failed = 0
  headers = { ["Content-Type"] = "application/x-www-form-urlencoded" }
end
function request()
  counter = counter + 1
  return wrk.format("POST", "/client", headers, "%s" .. tostring(900000 + counter %% %d))
end
function response(status, headers, body)
  if status ~= 200 or not string.find(body, '"token"', 1, true) then
    failed = failed + 1
  end
end
function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("failed")
  end
  io.write(string.format("failed %%d\\n", total))
end
""" % (FORM, GUIDS)


# nginx's answer: the server's document, as the server frames it.
ROUTES = "default_type application/json; location /client { return 200 '%s\\r\\n'; }" % DOCUMENT.rstrip()


def admits(port, timeout=20.0):
    deadline = time.monotonic() + timeout
    body = (FORM + "1").encode()
    while time.monotonic() < deadline:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/client", body, timeout=2) as response:
                if b'"token"' in response.read():
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def wrk(port, seconds, script):
    out = subprocess.run(["wrk", "-t2", "-c64", f"-d{seconds}s", "--latency", "-s", script,
                          f"http://127.0.0.1:{port}/client"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    rate = re.search(r"Requests/sec:\s+([\d.]+)", out)
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", out)
    failed = re.search(r"^failed (\d+)$", out, re.M)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}
    return (float(rate.group(1)) if rate else 0.0,
            float(p99.group(1)) * scale[p99.group(2)] if p99 else 0.0,
            int(failed.group(1)) if failed else -1)


def main():
    bin_dir = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    nginx = find_nginx()
    if not nginx:
        print("skipped: needs wrk and nginx (tools/install-deps.sh installs both)")
        return 0

    workers = worker_loops()
    starters = {
        "server": lambda place, port: start_server(bin_dir, place, port, "set sv_lan true\n"),
        "nginx": lambda place, port: start_nginx(nginx, place, port, workers, 6, ROUTES),
    }
    with tempfile.TemporaryDirectory(prefix="quovan-bench-admission-") as folder:
        script = os.path.join(folder, "initconnect.lua")
        with open(script, "w") as f:
            f.write(REQUEST_SCRIPT)
        try:
            results = load_in_turns(folder, starters, admits, lambda port: wrk(port, seconds, script), rounds)
        except RuntimeError as silent:
            print(f"failed: {silent} gave no token to initConnect")
            return 1

    print(f"wrk -t2 -c64 -d{seconds}s POST /client initConnect (sv_lan, {GUIDS} GUIDs, no deferral); "
          f"nginx with {workers} workers, keepalive_requests 6, a fixed answer; {rounds} rounds in turns")
    print(f"{'round':<8} {'server req/s':>13} {'nginx req/s':>12} {'ratio':>6} {'server p99':>11} "
          f"{'nginx p99':>10} {'ratio':>6}")

    def row(label, ours, theirs):
        print(f"{label:<8} {ours[0]:>13.0f} {theirs[0]:>12.0f} {ours[0] / theirs[0] if theirs[0] else 0:>6.2f} "
              f"{ours[1]:>9.2f}ms {theirs[1]:>8.2f}ms {ours[1] / theirs[1] if theirs[1] else 0:>6.1f}")

    for i in range(rounds):
        row(str(i + 1), results["server"][i], results["nginx"][i])
    median = {name: tuple(sorted(r[k] for r in results[name])[rounds // 2] for k in (0, 1)) for name in results}
    row("median", median["server"], median["nginx"])
    print(f"answers without a token: server {sum(r[2] for r in results['server'])}, "
          f"nginx {sum(r[2] for r in results['nginx'])}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
