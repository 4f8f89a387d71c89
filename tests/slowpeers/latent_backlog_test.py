#!/usr/bin/env python3
"""Latent events for a player that never acknowledges them, end to end.

A resource streams 200 latent client events of 1 MiB, one each 100 ms, to
a stock ENet player that keeps its connection but never acknowledges a
fragment, and broadcasts smaller ones to it and to a second player that
acknowledges every fragment. Once more than sv_latentEventBacklogBytes
of them are overdue for the first player it is dropped with its reason, and
what it held is let go: the server's memory stays well under what the
script asked it to send, and the network loop keeps its tick. The player
that acknowledges gets every broadcast event, whole, and stays.
"""

import os
import re
import subprocess
import sys
import time
import unittest

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, rss_kib, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import MSG, GameClient  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "latent-backlog-secret"
MIB = 1048576
STREAMED = 200
BROADCAST = 100
BROADCAST_BYTES = 65536

STREAMER = {
    "kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n",
    "server.lua": """
local blobs = {}
RegisterCommand('stream', function(_, args)
	local target, count, size, rate, every, tag =
		tonumber(args[1]), tonumber(args[2]), tonumber(args[3]), tonumber(args[4]), tonumber(args[5]), args[6]
	blobs[size] = blobs[size] or string.rep('x', size)
	Ostra.CreateThread(function()
		for index = 1, count do
			TriggerLatentClientEvent('slow:latent', target, rate, tag, index, blobs[size])
			Ostra.Wait(every)
		end
		print('streamed ' .. tag)
	end)
end, true)
AddEventHandler('playerDropped', function(reason, resource, code)
	print(('dropped %s %d %s'):format(GetPlayerName(source), code, reason))
end)
""",
}


class LatentBacklogTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-latent-backlog-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.tcp_port = free_port()
        self.udp_port = free_port()
        files = {
            "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n'
                          'set sv_secret "%s"\nensure streamer\n' % (self.tcp_port, self.udp_port, SECRET),
        }
        for file_name, text in STREAMER.items():
            files["resources/streamer/%s" % file_name] = text
        write_tree(self.cwd, files)
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("Started resource streamer"), self.server.output)
        self.assertTrue(wait_for_tcp_port(self.tcp_port), self.server.output)

    def dropped_lines(self):
        return [line[line.index("dropped "):] for line in self.server.output.splitlines()
                if re.search(r"\bdropped (sleeper|reader) ", line)]

    def test_a_player_that_never_acknowledges_is_dropped_and_one_that_does_gets_every_event(self):
        sleeper = GameClient(self.tcp_port, self.udp_port, SECRET, "4600001", "sleeper", b"").connect()
        self.addCleanup(sleeper.close)
        reader = GameClient(self.tcp_port, self.udp_port, SECRET, "4600002", "reader", b"").connect()
        self.addCleanup(reader.close)
        # The start-up's last frees settle first.
        time.sleep(1)
        before = rss_kib(self.server.process.pid)

        self.server.send("stream %d %d %d 0 100 big" % (sleeper.net_id, STREAMED, MIB))
        self.server.send("stream -1 %d %d 100000 250 small" % (BROADCAST, BROADCAST_BYTES))
        prefix = MSG["msgReassembledEvent"].to_bytes(4, "little")
        received = []
        peak = before
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not ("streamed big" in self.server.output
                                                   and len(received) == BROADCAST):
            # The sleeper's ENet answers the server's, but no fragment is
            # ever acknowledged.
            sleeper.pump(0)
            sleeper.received = []
            reader.pump(5)
            for packet in reader.received:
                if not packet.startswith(prefix):
                    continue
                ack, event = reader.latent.take(packet[4:])
                if ack is not None:
                    reader.send("msgReassembledEvent", ack)
                if event is not None:
                    received.append(event)
            reader.received = []
            peak = max(peak, rss_kib(self.server.process.pid))

        dropped = self.dropped_lines()
        self.assertEqual(len(dropped), 1, self.server.output[-4000:])
        match = re.match(r"^dropped sleeper 14 Server->client latent event overflow: (\d+) bytes not "
                         r"acknowledged\.$", dropped[0])
        self.assertIsNotNone(match, dropped[0])
        # Past the bound: the event that passed it and the next to fall
        # overdue, at most.
        self.assertGreater(int(match.group(1)), 16 * MIB)
        self.assertLessEqual(int(match.group(1)), 18 * MIB + 2048)

        # Each event is paced on its own: one that lost a fragment may come
        # after the next.
        events = sorted((msgpack.unpackb(payload)[1], name, msgpack.unpackb(payload)) for name, payload in received)
        self.assertEqual([index for index, _, _ in events], list(range(1, BROADCAST + 1)), self.server.output[-4000:])
        for index, name, (tag, _, blob) in events:
            self.assertEqual((name, tag, blob), ("slow:latent", "small", "x" * BROADCAST_BYTES))
        self.assertFalse(reader.disconnected)

        # All 200 MiB kept until the sleeper left would be that much more;
        # what waits for it is what ten seconds bring and the bound.
        self.assertLess(peak - before, 150 * 1024, (before, peak))
        self.assertNotIn("network thread hitch warning", self.server.output)
        self.assertIsNone(self.server.process.poll(), self.server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
