#!/usr/bin/python3
"""`ban` and `unban` with 100,000 bans against svMain's tick.

The real QuovanServer starts with COUNT bans in bans.json, in a temporary
folder on the disk (the file's fsync is part of what is written). In ROUNDS
rounds it is sent a `ban` of a new address, then an `unban` of an old
number, each waited for on the console. The console's commands run in
svMain's frame, so the ticks between two scrapes of /perf/ around each
command say what it cost the main loop: their p99 against the 5 ms budget.

The file itself is written off the main loop. That write's time, from the
command's console line until bans.json.journal is empty again (the writer
empties it once the file holds every change), is set beside its peer:
Python's json.dump of the same bans into the same folder, flushed and
renamed with the folder flushed, which is what the main loop once waited
for at every change. Prints the medians and their ratio (server / Python).

    bans_vs_tick.py BIN_DIR [COUNT] [ROUNDS]
"""

import json
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "services"))
from http_vs_curl import answers, free_port, main_frames, p99, start_quovan, wait_for, wait_line  # noqa: E402

BUDGET = 0.005


def ban_entries(count):
    return [{"id": n, "identifiers": ["ip:10.%d.%d.%d" % (n >> 16, (n >> 8) & 255, n & 255)], "name": "",
             "reason": "bench", "since": 1700000000, "until": None, "by": "console"} for n in range(1, count + 1)]


def python_write(folder, document):
    """The peer: the whole list written as the main loop once wrote it,
    flushed to the disk. Milliseconds."""
    path = os.path.join(folder, "peer.json")
    start = time.monotonic()
    with open(path + ".new", "w") as f:
        json.dump(document, f, indent=2, sort_keys=True)
        f.flush()
        os.fsync(f.fileno())
    os.rename(path + ".new", path)
    directory = os.open(folder, os.O_RDONLY)
    os.fsync(directory)
    os.close(directory)
    return (time.monotonic() - start) * 1000


class Server:
    def __init__(self, bin_dir, folder, port):
        with open(os.path.join(folder, "server.cfg"), "w") as f:
            f.write(f'endpoint_add_tcp "127.0.0.1:{port}"\n')
        self.folder = folder
        self.process = start_quovan(bin_dir, folder)
        self.perf = f"http://127.0.0.1:{port}/perf/"

    def wait_line(self, pattern):
        # Reading 100,000 bans at start takes a few seconds.
        return wait_line(self.process, pattern, 300)

    def command(self, text, said):
        """Runs the command: svMain's p99 tick while it ran, and the
        milliseconds from its console line until the file held it."""
        journal = os.path.join(self.folder, "bans.json.journal")
        before = main_frames(self.perf)
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        self.wait_line(said)
        start = time.monotonic()
        if not wait_for(lambda: os.path.getsize(journal) == 0, 120):
            raise RuntimeError("the list's file was never written after: " + text)
        written = (time.monotonic() - start) * 1000
        return p99(before, main_frames(self.perf)), written

    def stop(self):
        self.process.kill()
        self.process.wait()


def main():
    bin_dir = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    root = tempfile.mkdtemp(prefix="quovan-bansbench-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    document = {"bans": ban_entries(count), "nextId": count + 1}
    with open(os.path.join(root, "bans.json"), "w") as f:
        json.dump(document, f, indent=2, sort_keys=True)
    server = None
    try:
        server = Server(bin_dir, root, free_port())
        server.wait_line(r"is ready:")
        if not wait_for(lambda: answers(server.perf)):
            raise RuntimeError("the server's /perf/ never answered")
        ticks = {"ban": [], "unban": []}
        writes = {"server": [], "python": []}
        for round in range(rounds):
            number = count + 1 + round
            (bound, frames), written = server.command("ban ip:192.0.2.%d bench" % (round + 1),
                                                      r"Banned #%d " % number)
            ticks["ban"].append((bound, frames))
            writes["server"].append(written)
            (bound, frames), written = server.command("unban %d" % (round + 1), r"Lifted ban #%d " % (round + 1))
            ticks["unban"].append((bound, frames))
            writes["server"].append(written)
            writes["python"].append(python_write(root, document))
        print("%d bans, %d rounds" % (count, rounds))
        for name, seen in ticks.items():
            worst = max(bound for bound, _ in seen)
            print("svMain ticks during %-6s p99 at most %s s in every round (budget %.3f s; ticks %s): %s"
                  % (name, worst, BUDGET, "/".join(str(frames) for _, frames in seen),
                     "within" if worst <= BUDGET else "OVER"))
        server_ms = statistics.median(writes["server"])
        python_ms = statistics.median(writes["python"])
        print("%-44s %9.1f ms" % ("the file written off the main loop (server)", server_ms))
        print("%-44s %9.1f ms" % ("json.dump + fsync + rename (Python)", python_ms))
        print("%-44s %9.2fx" % ("ratio (server / Python)", server_ms / max(python_ms, 0.001)))
    finally:
        if server:
            server.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
