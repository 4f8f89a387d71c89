#!/usr/bin/env python3
"""Players joining once the server has been up for 150 s, end to end.

A record that initConnect makes is visible to the frame's drop sweep before
the handshake first touches it. The server runs here on the test's clock
(ShiftedServerClock, loaded ahead of it): the clock reads 150 s of uptime
from the start, past the 120 s a record may go unseen, and the handshake's
first touch of each record waits 300 ms before it reads the clock, so the
sweep runs several times between the making of the record and that touch. Every player of a
burst must still get in, and none is told it timed out.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import ServerTestCase  # noqa: E402
from join_burst import BigServer, Burst  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
JOIN_BURST = sys.argv[3]
SHIFTED_CLOCK = sys.argv[4]

PLAYERS = 30


class LateJoinBurstTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-late-burst-"
    scratch_dir = SCRATCH_DIR

    def test_players_joining_after_two_minutes_are_not_timed_out_while_they_are_admitted(self):
        env = dict(os.environ, LD_PRELOAD=SHIFTED_CLOCK, QUOVAN_TEST_UPTIME_MS="150000",
                   QUOVAN_TEST_HELD_READER="_ZN2ky6Client5TouchEv", QUOVAN_TEST_HELD_THREAD="svClientMethod",
                   QUOVAN_TEST_HELD_MS="300")
        big = BigServer(self.binary, self.cwd, slots=64, env=env)
        self.servers.append(big.server)
        self.assertTrue(big.ready(), big.server.output)
        burst = Burst(JOIN_BURST, big.port)
        self.addCleanup(burst.close)

        lines, refusals = burst.round(8100000, PLAYERS)
        self.assertEqual(refusals, [], big.server.output)
        self.assertEqual(lines[-1], "joins %d lost 0" % PLAYERS, lines)
        self.assertIn("ShiftedServerClock: holding _ZN2ky6Client5TouchEv for 300 ms", big.server.output)
        self.assertNotIn("timed out", big.server.output)
        self.assertEqual(burst.leave(), PLAYERS)
        self.assertIsNone(big.server.process.poll(), big.server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
