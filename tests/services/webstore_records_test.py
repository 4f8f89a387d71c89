#!/usr/bin/env python3
"""What the webstore's records promise, end to end against stores on
loopback (webstore_support) and the real server, restarted in the same
folder as an operator's would be:

- A move between two stores whose ids clash runs each store's own
  commands, online-only ones for a stock ENet player included, reports
  each id to the store that listed it, and a move back runs nothing twice.
- A delay runs out across restarts: its due time is kept, and one that
  fell due while the server was down runs at the next start.
- An id whose report was accepted never runs again when the store lists it
  once more, before or after a restart.
- A store that answers its reports with 503 still gets new sales run, and
  the report keeps coming until it is accepted.
"""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import wait_for  # noqa: E402
from webstore_support import WebstoreCase, command  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

PLAYER = {"identifier": "ip:127.0.0.1", "name": "Ann"}


class WebstoreRecordsTest(WebstoreCase):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR

    def test_a_move_between_stores_with_clashing_ids_loses_no_sale(self):
        first, second = self.store, self.new_store()
        first.queue = [command(7, "wsprobe first7 {id}", PLAYER, online_only=True), command(8, "wsprobe first8")]
        # The first store accepts no report before the move.
        first.delete_status = 503
        server = self.start(first.url)
        self.assertTrue(wait_for(lambda: "first8" in self.probe_lines(server)), server.output)
        client = self.join("Ann Lee")
        self.assertTrue(wait_for(lambda: json.loads(first.taken("DELETE")[-1][3])["ids"] == [7, 8]
                                 if first.taken("DELETE") else False), first.taken())
        self.assertIn("first7|%d" % client.net_id, self.probe_lines(server))

        second.queue = [command(7, "wsprobe second7 {id}", PLAYER, online_only=True), command(8, "wsprobe second8"),
                        command(9, "wsprobe second9")]
        server.send('set sv_webstoreUrl "%s"' % second.url)
        self.assertTrue(wait_for(lambda: second.reported_ids() == [7, 8, 9]), second.taken())
        self.assertEqual(second.taken()[0][:2], ("GET", "/queue"), "the first store's ids are not the second's")
        # The store's acceptance reaches the server a moment after it answered.
        self.assertTrue(wait_for(lambda: self.status_line(server, "Reports not yet accepted:")
                                 == "Reports not yet accepted: none."), server.output)

        # Back at the first store, which accepts now: its own ids are
        # reported to it, and nothing runs twice.
        first.delete_status = 200
        server.send('set sv_webstoreUrl "%s"' % first.url)
        self.assertTrue(wait_for(lambda: first.reported_ids() == [7, 8]), first.taken())
        self.assertEqual(self.check(server), "accepted, 0 commands listed.")
        self.assertEqual(sorted(self.probe_lines(server)),
                         sorted(["first8", "first7|%d" % client.net_id, "second7|%d" % client.net_id, "second8",
                                 "second9"]))
        self.assertTrue(all(set(json.loads(r[3])["ids"]) <= {7, 8} for r in first.taken("DELETE")), first.taken())

    def test_a_delay_runs_out_across_restarts(self):
        self.store.queue = [command(7, "wsprobe hour", delay=3600), command(8, "wsprobe soon", delay=10)]
        server = self.start(self.store.url)
        self.wait_for_fetches(server, 1)
        fetched = time.monotonic()
        # A loaded machine can take seconds between the fetch and this
        # question; the kill below still comes well before 8 falls due.
        self.assertRegex(self.status_line(server, "The next falls due"),
                         r"^The next falls due in ([5-9]|10) seconds: command 8\.$")
        # SIGKILL before either falls due: the due times are all that is left.
        server.kill()
        self.assertEqual(self.probe_lines(server), [])

        # 8 falls due while the server is down: it runs at the next start.
        time.sleep(max(0.0, fetched + 10.5 - time.monotonic()))
        server = self.start(self.store.url)
        self.assertTrue(wait_for(lambda: self.store.reported_ids() == [8]), self.store.taken())
        self.assertEqual(self.settled_probe_lines(server, 1), ["soon"])
        # 7 is due an hour after the first fetch, not after this one.
        line = self.status_line(server, "The next falls due")
        self.assertRegex(line, r"^The next falls due in \d+ seconds: command 7\.$")
        self.assertLessEqual(int(line.split()[5]), 3600 - 10)

    def test_an_accepted_id_listed_again_never_runs_again(self):
        self.store.queue = [command(7, "wsprobe once")]
        server = self.start(self.store.url)
        self.assertTrue(wait_for(lambda: self.store.reported_ids() == [7]), self.store.taken())
        self.assertEqual(self.check(server), "accepted, 0 commands listed.")

        # A store behind a lagging replica lists it again, after a fetch
        # that did not.
        self.store.queue = [command(7, "wsprobe once")]
        self.assertEqual(self.check(server), "accepted, 1 commands listed.")
        self.assertEqual(self.status_line(server, "Commands due"), "Commands due to run: none.")
        self.assertEqual(self.settled_probe_lines(server, 1), ["once"])

        server.kill()
        server = self.start(self.store.url)
        self.wait_for_fetches(server, 1)
        self.assertEqual(self.check(server), "accepted, 1 commands listed.")
        self.assertEqual(self.status_line(server, "Reports not yet accepted"), "Reports not yet accepted: none.")
        self.assertEqual(self.probe_lines(server), [])
        self.assertEqual(self.store.reported_ids(accepted_only=False), [7])

    def test_a_store_failing_its_reports_still_gets_its_sales_run(self):
        self.store.delete_status = 503
        self.store.queue = [command(1, "wsprobe first")]
        server = self.start(self.store.url)
        self.assertTrue(wait_for(lambda: self.store.reported_ids(accepted_only=False) == [1]), self.store.taken())

        # The store could not remove 1, and sells 2 meanwhile.
        self.store.queue.append(command(2, "wsprobe second"))
        self.assertEqual(self.check(server), "accepted, 2 commands listed.")
        self.assertTrue(wait_for(lambda: "second" in self.probe_lines(server)), server.output)
        self.check(server)
        self.assertEqual(self.status_line(server, "Reports not yet accepted"), "Reports not yet accepted: 2 (1, 2).")
        refused = self.webstore_lines(server, "did not accept the report")
        self.assertEqual(refused, ["Error: The webstore did not accept the report of commands 1 (1): HTTP 503. It is "
                                   "sent again before each fetch until it is accepted."])

        self.store.delete_status = 200
        self.assertEqual(self.check(server), "accepted, 0 commands listed.")
        self.assertEqual(self.store.reported_ids(), [1, 2])
        self.assertEqual(self.status_line(server, "Reports not yet accepted"), "Reports not yet accepted: none.")
        self.assertEqual(self.settled_probe_lines(server, 2), ["first", "second"])
        # Each round sent the report before its fetch.
        methods = [r[0] for r in self.store.taken()]
        self.assertEqual(methods[:2], ["GET", "DELETE"])
        self.assertEqual(methods[-2:], ["DELETE", "GET"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
