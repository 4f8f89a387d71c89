#!/usr/bin/python3
"""Stored values from Lua against the same operations in C++ on RocksDB.

In turns, ROUNDS times: the real QuovanServer runs a Lua 5.4 resource that
makes COUNT SetResourceKvp calls and then COUNT GetResourceKvpString calls,
timing each loop with GetGameTimer; and a C++ program makes the same synced
Puts and Gets straight on RocksDB. Each starts from an empty database in
the same temporary folder (on /dev/shm when there is one, so that neither
side is timed by the disk's fsync). Prints the medians and the ratios
(Lua through the server / C++ on RocksDB).

    kvp_vs_rocksdb.py BIN_DIR PEER [COUNT] [ROUNDS]
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RESOURCE = r"""
local count = %(count)d
local start = GetGameTimer()
for i = 1, count do
	SetResourceKvp('key' .. i, 'value' .. i)
end
local written = GetGameTimer()
local found = 0
for i = 1, count do
	if GetResourceKvpString('key' .. i) then
		found = found + 1
	end
end
local read = GetGameTimer()
print(('kvpbench sets %%d gets %%d found %%d'):format(written - start, read - written, found))
"""


def run_server(bin_dir, folder, count):
    os.makedirs(os.path.join(folder, "resources", "kvpbench"))
    with open(os.path.join(folder, "resources", "kvpbench", "kymanifest.lua"), "w") as f:
        f.write("ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n")
    with open(os.path.join(folder, "resources", "kvpbench", "server.lua"), "w") as f:
        f.write(RESOURCE % {"count": count})
    with open(os.path.join(folder, "server.cfg"), "w") as f:
        f.write("ensure kvpbench\n")
    server = subprocess.Popen([os.path.join(bin_dir, "QuovanServer"), "+exec", "server.cfg"], cwd=folder,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        deadline = time.monotonic() + 600
        for line in server.stdout:
            match = re.search(r"kvpbench sets (\d+) gets (\d+) found (\d+)", line)
            if match:
                if int(match.group(3)) != count:
                    raise RuntimeError("the server found %s of %d values" % (match.group(3), count))
                return float(match.group(1)), float(match.group(2))
            if time.monotonic() > deadline:
                break
        raise RuntimeError("the server never printed its timings")
    finally:
        server.kill()
        server.wait()


def run_peer(peer, folder, count):
    out = subprocess.run([peer, os.path.join(folder, "db"), str(count)], check=True, capture_output=True,
                         text=True).stdout
    match = re.search(r"sets ([\d.]+) gets ([\d.]+)", out)
    return float(match.group(1)), float(match.group(2))


def main():
    bin_dir, peer = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    results = {"server": [], "rocksdb": []}
    for _ in range(rounds):
        for name in ("server", "rocksdb"):
            folder = tempfile.mkdtemp(prefix="quovan-kvpbench-", dir=base)
            try:
                results[name].append(run_server(bin_dir, folder, count) if name == "server"
                                     else run_peer(peer, folder, count))
            finally:
                shutil.rmtree(folder, ignore_errors=True)
    print("%d values, %d rounds, medians in ms (folder: %s)" % (count, rounds, base or tempfile.gettempdir()))
    print("%-28s %10s %10s" % ("", "sets", "gets"))
    medians = {}
    for name, label in (("server", "Lua through the server"), ("rocksdb", "C++ straight on RocksDB")):
        sets = statistics.median(r[0] for r in results[name])
        gets = statistics.median(r[1] for r in results[name])
        medians[name] = (sets, gets)
        print("%-28s %10.1f %10.1f" % (label, sets, gets))
    ratios = [medians["server"][i] / max(medians["rocksdb"][i], 0.001) for i in range(2)]
    total = sum(medians["server"]) / max(sum(medians["rocksdb"]), 0.001)
    print("%-28s %9.2fx %9.2fx   (both: %.2fx; target <= 3x)" % ("ratio", ratios[0], ratios[1], total))


if __name__ == "__main__":
    main()
