#!/usr/bin/python3
"""The cost of players on a big server, from none to thousands.

Runs the real QuovanServer in big mode (Tandem on) pinned to the processors
in CORES (taskset's list, "0-3" by default), with a Lua resource that sends
every "scale:echo" event back to its sender, and the JoinBurst program (one
stock ENet host per player) beside it on the processors in PEER_CORES.
Every joined player asks the time once a second, as a client's clock sync
does, so that even an idle one is heard from.

    scale_curve.py BIN_DIR JOIN_BURST curve [LEVELS] [SECONDS] [RATE]
        at each number of players in LEVELS (comma-separated, default
        0,32,128,512,1024,2048): SECONDS (default 10) idle, then SECONDS
        with RATE (default 10) events a second from every player; prints
        the server's processor use (in cores), resident set and the sync
        loop's tick times (median and 99th percentile from its histogram)
        of each phase, and the events sent and echoed.
    scale_curve.py BIN_DIR JOIN_BURST hold [PLAYERS] [SECONDS] [RATE]
        PLAYERS (default 2048) join, stay idle for SECONDS (default 180),
        then send RATE events a second each for as long; prints each
        phase's highest resident set and the ratio of the busy phase's to
        the idle phase's.
    scale_curve.py BIN_DIR JOIN_BURST pair OTHER_BIN_DIR [PLAYERS] [SECONDS] [RATE] [ROUNDS]
        the phases of PLAYERS (default 2048) on the server of BIN_DIR and
        on that of OTHER_BIN_DIR (another build of it, the peer), each with
        its own players, in turns for ROUNDS (default 3) rounds; prints
        every round's rows, then each build's medians and their ratios.

Every row also shows the main loop's frames per 10 s (its cadence is 200).
"""

import operator
import os
import re
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "http"))
from join_burst import ECHO_RESOURCE, BigServer, Burst, end_run, start_run  # noqa: E402
from keepalive_vs_nginx import cpu_seconds  # noqa: E402

# Players admitted at once: more would only queue in the HTTP pool.
BATCH = 256
BUCKET = re.compile(r'^tickTime_bucket\{name="svSync",le="([^"]+)"\} (\d+)$', re.M)
FRAMES = re.compile(r'^tickTime_count\{name="svMain"\} (\d+)$', re.M)


def ticks(big):
    """The sync loop's tick histogram, (upper bound in seconds, cumulative
    count) each, and the main loop's frames so far."""
    text = big.perf()
    frames = FRAMES.search(text)
    return ([(float("inf") if bound == "+Inf" else float(bound), int(count)) for bound, count in BUCKET.findall(text)],
            int(frames.group(1)) if frames else 0)


def quantile(before, after, q):
    """The upper bound of the bucket that holds the q quantile of the ticks
    between two readings of the histogram."""
    counts = [(bound, later - earlier) for (bound, later), (_, earlier) in zip(after, before)]
    total = counts[-1][1]
    if total == 0:
        return float("nan")
    return next(bound for bound, count in counts if count >= q * total)


class Peak:
    """The highest resident set of the server while it runs."""

    def __init__(self, big):
        self.big = big
        self.kib = big.rss_kib()
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        while not self.done.wait(0.5):
            self.kib = max(self.kib, self.big.rss_kib())

    def stop(self):
        self.done.set()
        self.thread.join()
        return max(self.kib, self.big.rss_kib())


# The threads whose share is shown on its own; the rest are summed as "other".
LOOPS = ("svSync", "svNetwork", "svNetworkSend", "svMain")


def measure(big, seconds):
    """What a phase cost: {"cores": processors used, "loops": those used by
    each of LOOPS and the other threads, "rss": highest RSS in MiB, "p50",
    "p99": the sync loop's tick times in ms, "frames": the main loop's
    frames per 10 s}."""
    buckets, frames = ticks(big)
    cpu = cpu_seconds(big.server.process.pid)
    threads = big.thread_cpu_seconds()
    start = time.monotonic()
    peak = Peak(big)
    time.sleep(seconds)
    kib = peak.stop()
    wall = time.monotonic() - start
    cores = (cpu_seconds(big.server.process.pid) - cpu) / wall
    later_threads = big.thread_cpu_seconds()
    used = {name: (seconds_used - threads.get(name, 0)) / wall for name, seconds_used in later_threads.items()}
    loops = [used.get(name, 0) for name in LOOPS]
    loops.append(max(cores - sum(loops), 0))
    later, later_frames = ticks(big)
    return {"cores": cores, "loops": loops, "rss": kib / 1024,
            "p50": quantile(buckets, later, 0.5) * 1000, "p99": quantile(buckets, later, 0.99) * 1000,
            "frames": (later_frames - frames) * 10 / wall}


def join(burst, have, want):
    """Admits players until `want` are in; the number in."""
    while have < want:
        count = min(BATCH, want - have)
        lines, refusals = burst.round(9000000 + have, count)
        if refusals or not lines[-1].endswith(" lost 0"):
            raise RuntimeError("joins failed at %d players: %s %r" % (have, lines[-1], refusals[:3]))
        have += count
    return have


HEADING = ("phase   cores   sync    net   send   main  other  RSS MiB  tick p50 ms  tick p99 ms"
           "  frames/10s  events sent   echoed")


def row(phase, cost, sent, echoed):
    loops = "".join("  %5.3f" % share for share in cost["loops"])
    return "%-6s  %5.3f%s  %7.1f  %11g  %11g  %10.1f  %11d  %7d" % (
        phase, cost["cores"], loops, cost["rss"], cost["p50"], cost["p99"], cost["frames"], sent, echoed)


def phases(burst, big, seconds, rate):
    """Each phase's (name, cost, events sent, events echoed): idle, then
    with events."""
    results = []
    for phase, events in (("idle", 0), ("events", rate)):
        burst.events(events)
        cost = measure(big, seconds)
        burst.events(0)
        results.append((phase, cost) + burst.count())
    return results


def curve(burst, big, levels, seconds, rate):
    print("players  " + HEADING, flush=True)
    have = 0
    for level in levels:
        have = join(burst, have, level)
        burst.keepalive(1000)
        time.sleep(2)
        for result in phases(burst, big, seconds, rate):
            print("%7d  %s" % (have, row(*result)), flush=True)


def hold(burst, big, players, seconds, rate):
    join(burst, 0, players)
    burst.keepalive(1000)
    print(HEADING, flush=True)
    results = phases(burst, big, seconds, rate)
    for result in results:
        print(row(*result), flush=True)
    print("highest RSS with events / idle: %.3f" % (results[1][1]["rss"] / results[0][1]["rss"]))


def with_server(bin_dir, join_burst, players, body):
    """Runs body(burst, big) against a fresh big server of BIN_DIR with
    room for `players`; False when the server did not start."""
    root, binary, cwd = start_run(bin_dir, "quovan-scale-")
    big = None
    burst = None
    try:
        big = BigServer(binary, cwd, slots=max(players, 32), resources={"scale": ECHO_RESOURCE},
                        cores=os.environ.get("CORES", "0-3"))
        if not big.ready() or not big.server.wait_for_output("Started resource scale"):
            print(big.server.output)
            return False
        # Enough time for a crowd's initConnects, one batch after another.
        burst = Burst(join_burst, big.port, join_wait_ms=60000, cores=os.environ.get("PEER_CORES"))
        body(burst, big)
        return True
    finally:
        end_run(burst, big, root)


# What this build's medians at 2,048 players must hold: (phase, figure,
# comparison, limit).
TARGETS = (
    ("idle", "cores", "<=", 0.40),
    ("idle", "frames", ">=", 198),
    ("events", "cores", "<=", 0.60),
)
COMPARE = {"<=": operator.le, ">=": operator.ge}


def pair(bin_dirs, join_burst, players, seconds, rate, rounds):
    """Both builds' phases in turns, each round starting with the other one
    than the round before; then each build's medians and the ratios."""
    names = ("this", "other")
    results = {name: [] for name in names}
    print("round  build  " + HEADING, flush=True)
    for number in range(rounds):
        order = names if number % 2 == 0 else names[::-1]
        for name in order:
            def body(burst, big):
                join(burst, 0, players)
                burst.keepalive(1000)
                time.sleep(2)
                for result in phases(burst, big, seconds, rate):
                    results[name].append(result)
                    print("%5d  %-5s  %s" % (number + 1, name, row(*result)), flush=True)
            if not with_server(bin_dirs[name], join_burst, players, body):
                return False
    print("medians:")
    figures = ("cores", "frames")
    for phase in ("idle", "events"):
        medians = {}
        lost = {}
        for name in names:
            costs = [cost for result_phase, cost, _, _ in results[name] if result_phase == phase]
            medians[name] = {figure: statistics.median(cost[figure] for cost in costs) for figure in figures}
            lost[name] = sum(sent - echoed for result_phase, _, sent, echoed in results[name] if result_phase == phase)
            print("%-6s  %-5s  cores %5.3f  frames/10s %6.1f  events lost %d" % (
                phase, name, medians[name]["cores"], medians[name]["frames"], lost[name]))
        print("%-6s  this/other cores %.3f" % (phase, medians["this"]["cores"] / medians["other"]["cores"]))
        for _, figure, comparison, limit in (target for target in TARGETS if target[0] == phase):
            value = medians["this"][figure]
            print("target: %s %s %.3f %s %g at %d players: %s" % (
                phase, figure, value, comparison, limit, players,
                "met" if COMPARE[comparison](value, limit) else "MISSED"))
        print("target: %s no event lost: %s" % (phase, "met" if lost["this"] == 0 else "MISSED"))
    return True


def main():
    bin_dir, join_burst, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    extra = sys.argv[4:]
    if mode == "pair":
        other = extra.pop(0) if extra else ""
        if not other:
            print("pair: no other build to compare with (OTHER_BIN_DIR); nothing run")
            return 0
        ok = pair({"this": bin_dir, "other": other}, join_burst, int(extra[0]) if extra else 2048,
                  float(extra[1]) if len(extra) > 1 else 10, int(extra[2]) if len(extra) > 2 else 10,
                  int(extra[3]) if len(extra) > 3 else 3)
        return 0 if ok else 1
    if mode == "curve":
        levels = [int(n) for n in (extra[0] if extra else "0,32,128,512,1024,2048").split(",")]
        players = max(levels)
        body = lambda burst, big: curve(burst, big, levels, float(extra[1]) if len(extra) > 1 else 10,  # noqa: E731
                                        int(extra[2]) if len(extra) > 2 else 10)
    else:
        players = int(extra[0]) if extra else 2048
        body = lambda burst, big: hold(burst, big, players, float(extra[1]) if len(extra) > 1 else 180,  # noqa: E731
                                       int(extra[2]) if len(extra) > 2 else 10)
    return 0 if with_server(bin_dir, join_burst, players, body) else 1


if __name__ == "__main__":
    sys.exit(main())
