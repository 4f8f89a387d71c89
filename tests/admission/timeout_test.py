#!/usr/bin/env python3
"""A player whose game stops answering is dropped with the timeout text.

The peer is frozen with SIGSTOP once it has joined: the transport gives up on
it when its reliable frames stay unacknowledged for its longest timeout (30 s),
and the frame's dead-client pass then drops it. It runs apart from the other
admission cases because it waits that long.
"""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import admission_test as admission  # noqa: E402


class StoppedPeerTest(admission.AdmissionTest):
    def test_a_stopped_peer_is_dropped_as_timed_out(self):
        peer = self.join_game("3300009", "sleeper")
        self.assertTrue(peer.synced.wait(20), peer.lines)
        peer.process.send_signal(signal.SIGSTOP)
        try:
            self.assertTrue(self.server.wait_for_output(
                "dropped\tServer->client connection timed out. Last seen ", timeout=75), self.server.output)
        finally:
            peer.process.kill()
            peer.process.wait(10)
            peer.process.stdout.close()
        self.assertRegex(self.server.output,
                         r"dropped\tServer->client connection timed out\. Last seen \d+ msec ago\.\t"
                         r"__kez_internal:server\t5\t1")


if __name__ == "__main__":
    # Only this case: the admission cases it inherits run in their own test.
    unittest.main(argv=sys.argv[:1] + ["StoppedPeerTest.test_a_stopped_peer_is_dropped_as_timed_out"])
