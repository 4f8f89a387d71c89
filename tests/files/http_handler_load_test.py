#!/usr/bin/env python3
"""Resource HTTP handlers under load.

wrk floods a Lua handler from loopback, which no per-address limit holds
back, while /perf/ counts svMain's ticks: the frames keep their rate, and
the handlers' work shows in svMain's quovan_callback_time_seconds series. With the bound of
waiting requests lowered, a burst of requests to a slow handler is partly
answered 503 with Retry-After at once, and the rest by the handler.
"""

import os
import re
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, wait_for, wait_for_tcp_port, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

HANDLER = r"""
-- Each request costs svMain a little (the flood's) or a lot (the burst's).
local costs = { ['/quick'] = 0.0001, ['/slow'] = 0.005 }
SetHttpHandler(function(req, res)
	local until_ = os.clock() + (costs[req.path] or 0)
	while os.clock() < until_ do end
	res.send('ok')
end)
"""

FRAME_SECONDS = 0.05


class ResourceHttpHandlerLoadTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-httpload-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.port = free_port()
        write_tree(self.cwd, {
            "resources/busy/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\n"
                                             "server_script 'server.lua'\n",
            "resources/busy/server.lua": HANDLER,
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\nensure busy\n' % self.port,
        })
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("Started resource busy"), self.server.output)
        self.assertTrue(wait_for_tcp_port(self.port), self.server.output)
        # svMain's series are there once its loop runs, after the configuration.
        self.assertTrue(wait_for(lambda: self.perf("tickTime_count") is not None), self.server.output)

    def perf(self, metric):
        """The svMain value of a /perf/ line, or None before it is there."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(b"GET /perf/ HTTP/1.0\r\nConnection: close\r\n\r\n")
            text = b""
            while chunk := s.recv(65536):
                text += chunk
        found = re.search(rb'^%s\{name="svMain"\} (\S+)$' % metric.encode(), text, re.M)
        return float(found.group(1)) if found else None

    def test_a_handler_flood_leaves_the_frame_rate_as_it_is(self):
        ticks, work = self.perf("tickTime_count"), self.perf("quovan_callback_time_seconds_sum") or 0
        start = time.monotonic()
        flood = subprocess.run(["wrk", "-t2", "-c64", "-d5s", "http://127.0.0.1:%d/busy/quick" % self.port],
                               capture_output=True, text=True, timeout=60)
        elapsed = time.monotonic() - start
        ticked = self.perf("tickTime_count") - ticks
        self.assertEqual(flood.returncode, 0, flood.stderr)
        served = int(re.search(r"(\d+) requests in", flood.stdout).group(1))
        self.assertGreater(served, 1000, flood.stdout)
        self.assertNotIn("Non-2xx", flood.stdout)
        # 20 frames a second; a loaded machine may lose some, a starved loop
        # loses nearly all.
        self.assertGreater(ticked, 0.6 * elapsed / FRAME_SECONDS, (ticked, elapsed, flood.stdout))
        self.assertGreater(self.perf("quovan_callback_time_seconds_sum"), work)

    def test_requests_beyond_the_waiting_bound_are_told_to_retry(self):
        self.server.send("set sv_resourceHttpMaxWaiting 4")
        self.server.send("sv_resourceHttpMaxWaiting")
        self.assertTrue(self.server.wait_for_output('"sv_resourceHttpMaxWaiting" is "4"'), self.server.output)
        # The bound is read once a frame.
        ticks = self.perf("tickTime_count")
        self.assertTrue(wait_for(lambda: self.perf("tickTime_count") > ticks + 1))

        answers = [None] * 48
        ready = threading.Barrier(len(answers))

        def ask(index):
            with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
                ready.wait()
                s.sendall(b"GET /busy/slow HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                received = b""
                while chunk := s.recv(65536):
                    received += chunk
                answers[index] = received

        threads = [threading.Thread(target=ask, args=(i,)) for i in range(len(answers))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
        statuses = [int(answer.split()[1]) for answer in answers]
        self.assertEqual(set(statuses), {200, 503}, statuses)
        for answer in answers:
            if b" 503 " in answer.split(b"\r\n")[0]:
                self.assertIn(b"\r\nRetry-After: 1\r\n", answer)

        # Under the bound again, everything is answered by the handler.
        self.server.send("set sv_resourceHttpMaxWaiting 1000")
        self.assertTrue(wait_for(lambda: self.ask_once() == 200))

    def ask_once(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(b"GET /busy/slow HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            return int(s.recv(65536).split()[1])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
