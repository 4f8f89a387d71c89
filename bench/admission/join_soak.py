#!/usr/bin/python3
"""Memory of a big server over rounds of players joining and leaving.

Runs the real QuovanServer in big mode (Tandem on, 300 slots) and, ROUNDS
times, has 250 players post initConnect at once and join over stock ENet
(the JoinBurst program, one ENet host each), then quit; once the server
lists no player it reads the server's resident set. Prints the RSS before
the first round and after each round, and how far the last round's RSS is
from the RSS after the first WARMUP rounds (2 by default), as a ratio and
in MiB: the first rounds grow the pools of records that the server keeps
for the players to come (a block for each thread that makes records,
never returned, as their design says; which threads a round reaches
varies), and a server that gives back what later players took stays near
the RSS after them.

    join_soak.py BIN_DIR JOIN_BURST [ROUNDS] [PLAYERS] [WARMUP]
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from harness import wait_for  # noqa: E402
from join_burst import BigServer, Burst, end_run, start_run  # noqa: E402


def main():
    bin_dir, join_burst = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    players = int(sys.argv[4]) if len(sys.argv) > 4 else 250
    warmup = min(int(sys.argv[5]) if len(sys.argv) > 5 else 2, rounds)
    root, binary, cwd = start_run(bin_dir, "quovan-join-soak-")
    big = None
    burst = None
    try:
        big = BigServer(binary, cwd)
        if not big.ready():
            print(big.server.output)
            return 1
        burst = Burst(join_burst, big.port)
        # The start-up's last frees and the first heartbeat settle first.
        time.sleep(2)
        print("before %7.1f MiB" % (big.rss_kib() / 1024))
        print("round  joined  RSS MiB")
        sizes = []
        for number in range(rounds):
            lines, refusals = burst.round(9000000 + number * 1000, players)
            joined = sum(1 for line in lines if line.startswith("joined "))
            burst.leave()
            if not wait_for(lambda: big.players() == [], 60):
                print("players still listed after round %d" % number)
                return 1
            # The drops' last frees run on the server's loops a moment later.
            time.sleep(1)
            sizes.append(big.rss_kib())
            print("%5d  %6d  %7.1f%s" % (number + 1, joined, sizes[-1] / 1024,
                                         "" if not refusals else "  (%d refused)" % len(refusals)), flush=True)
        grown = sizes[warmup - 1]
        print("RSS last round / after round %d: %.3f (%+.1f MiB over %d further joins)"
              % (warmup, sizes[-1] / grown, (sizes[-1] - grown) / 1024, (rounds - warmup) * players))
        return 0
    finally:
        end_run(burst, big, root)


if __name__ == "__main__":
    sys.exit(main())
