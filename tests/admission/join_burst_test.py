#!/usr/bin/env python3
"""Players joining all at once, end to end.

A big server (Tandem on, 300 slots) meets rounds of 250 players who all
post initConnect at the same moment and connect over stock ENet, each the
moment its own answer is in (as players do when a server comes back up) or,
every other round, all in one instant once every answer is in; every one
of them must get its connect reply, round after round, with no datagram
dropped by the server's receive queue, and every one leaves again before
the next round.
"""

import os
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import ServerTestCase, wait_for  # noqa: E402
from join_burst import BigServer, Burst  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
JOIN_BURST = sys.argv[3]

PLAYERS = 250
ROUNDS = 6


class JoinBurstTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-burst-"
    scratch_dir = SCRATCH_DIR

    def test_every_player_of_a_burst_of_250_gets_in_round_after_round(self):
        big = BigServer(self.binary, self.cwd)
        self.servers.append(big.server)
        self.assertTrue(big.ready(), big.server.output)
        burst = Burst(JOIN_BURST, big.port)
        self.addCleanup(burst.close)

        for number in range(ROUNDS):
            lines, refusals = burst.round(7000000 + number * 1000, PLAYERS, together=number % 2 == 1)
            self.assertEqual(refusals, [], "round %d" % number)
            self.assertEqual([line for line in lines if line.startswith("lost ")], [], "round %d" % number)
            self.assertEqual(lines[-1], "joins %d lost 0" % PLAYERS)
            net_ids = {int(line.split()[2]) for line in lines if line.startswith("joined ")}
            self.assertEqual(len(net_ids), PLAYERS)
            self.assertEqual(burst.leave(), PLAYERS, "round %d" % number)
            # Every record is gone before the next round comes.
            self.assertTrue(wait_for(lambda: big.players() == []), big.players())
        with urllib.request.urlopen("http://127.0.0.1:%d/perf/" % big.port, timeout=20) as response:
            self.assertIn("\nudp_receive_queue_drops_total 0\n", response.read().decode())
        self.assertIsNone(big.server.process.poll(), big.server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
