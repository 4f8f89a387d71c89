#!/usr/bin/env python3
"""State bag updates and latent events with a stock ENet client.

A client is admitted over /client and joins the game channel with Debian's
stock ENet. A Lua resource sends it a latent client event of 1 MiB as soon
as it joins; the client acknowledges the fragments, joins them and checks
the event. The client's own fragmented event reaches a Lua handler with the
client as its source; a flood of them drops it. Its state bag update to "global", which the server
owns, changes nothing; a flood of updates drops it with the reason and the
warning that names the setting to raise.
"""

import hashlib
import hmac
import json
import os
import subprocess
import sys
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

import enet
import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, lines_on, one_at_a_time  # noqa: E402
from reassembled_events import fragment_packet, read_fragment  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "peer-secret"
MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
BIG = 1048576

SCRIPT = """
AddEventHandler('playerJoining', function()
	TriggerLatentClientEvent('big', source, 100000000, string.rep('x', %d), 7)
end)
RegisterNetEvent('fromClient', function(text, number)
	print('from client', #text, number, source)
end)
AddEventHandler('playerDropped', function(reason, resource, code)
	print('dropped', reason, code)
end)
RegisterCommand('showglobal', function()
	print('global k', tostring(GetStateBagValue('global', 'k')))
end, false)
""" % BIG


MSG_REASSEMBLED = one_at_a_time("msgReassembledEvent")
MSG_STATE_BAG_V2 = one_at_a_time("msgStateBagV2")


class GamePeer:
    """One stock ENet client on the game channel."""

    def __init__(self, port, token, guid):
        self.host = enet.Host(None, 1, 0, 0, 0)
        self.peer = self.host.connect(enet.Address(b"127.0.0.1", port), 2, one_at_a_time(token.lower()))
        self.packets = []
        self.connected = False
        self.disconnected = False
        self.pump(lambda: self.connected, 10)
        self.send(0, 1, ("guid=%s&token=%s" % (guid, token)).encode())
        self.pump(lambda: any(kind == 1 for kind, _ in self.packets), 10)

    def send(self, channel, kind, body, reliable=True):
        flags = enet.PACKET_FLAG_RELIABLE if reliable else 0
        self.peer.send(channel, enet.Packet(kind.to_bytes(4, "little") + body, flags))

    def pump(self, done, seconds, on_packet=None):
        deadline = time.monotonic() + seconds
        while not done():
            if time.monotonic() > deadline:
                raise AssertionError("timed out; packets seen: %r" % sorted({k for k, _ in self.packets}))
            event = self.host.service(20)
            if event.type == enet.EVENT_TYPE_CONNECT:
                self.connected = True
            elif event.type == enet.EVENT_TYPE_DISCONNECT:
                self.disconnected = True
            elif event.type == enet.EVENT_TYPE_RECEIVE:
                data = event.packet.data
                kind = int.from_bytes(data[:4], "little")
                if on_packet and on_packet(kind, data[4:]):
                    continue
                self.packets.append((kind, data[4:]))

    def close(self):
        self.peer.reset()
        self.host.flush()


class GamePeerTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-game-peer-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        path = os.path.join(self.cwd, "resources", "[test]", "peered")
        os.makedirs(path)
        with open(os.path.join(path, "kymanifest.lua"), "w") as f:
            f.write(MANIFEST)
        with open(os.path.join(path, "server.lua"), "w") as f:
            f.write(SCRIPT)
        self.port = free_port()
        self.udp_port = free_port()
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write('endpoint_add_udp "127.0.0.1:%d"\nendpoint_add_tcp "127.0.0.1:%d"\nset sv_secret "%s"\n'
                    'ensure peered\n' % (self.udp_port, self.port, SECRET))
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("Started resource peered"), self.server.output)

    def post_client(self, body):
        """The TCP endpoint opens on its own thread: until it listens, the
        connection is refused."""
        deadline = time.monotonic() + 20
        while True:
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/client" % self.port, body, timeout=20) as answer:
                    return answer.read().decode()
            except urllib.error.URLError as error:
                if not isinstance(error.reason, ConnectionRefusedError) or time.monotonic() > deadline:
                    raise
                time.sleep(0.05)

    def join(self, guid, name):
        ticket = hmac.new(SECRET.encode(), (guid + "\n" + name).encode(), hashlib.sha256).hexdigest()
        body = urllib.parse.urlencode({"method": "initConnect", "guid": guid, "name": name, "ticket": ticket})
        token = json.loads(self.post_client(body.encode()).split("\r\n")[0])["token"]
        try:
            peer = GamePeer(self.udp_port, token, guid)
        except AssertionError as error:
            raise AssertionError("%s\n%s" % (error, self.server.output)) from None
        self.addCleanup(peer.close)
        return peer

    def serve_until(self, peer, text):
        """Keeps the client's ENet host running, so that its queued reliable
        packets leave and the server's are acknowledged, until the server
        prints the text."""
        peer.pump(lambda: text in self.server.output or peer.disconnected, 60)
        self.assertTrue(self.server.wait_for_output(text), self.server.output)

    def test_a_latent_event_of_a_mebibyte_arrives_whole_and_the_client_event_reaches_lua(self):
        peer = self.join("4400001", "latent")
        fragments = {}
        acks = []

        def on_packet(kind, body):
            if kind != MSG_REASSEMBLED:
                return False
            event_id, index, count, data = read_fragment(body)
            if data:
                fragments[index] = (count, data)
                peer.send(1, MSG_REASSEMBLED, fragment_packet(event_id, index, count), reliable=False)
            else:
                acks.append(index)
            return True

        peer.pump(lambda: fragments and len(fragments) == next(iter(fragments.values()))[0], 60, on_packet)
        joined = b"".join(fragments[i][1] for i in range(len(fragments)))
        name_length = int.from_bytes(joined[:2], "big")
        self.assertEqual(joined[2:2 + name_length], b"big\0")
        self.assertEqual(msgpack.unpackb(joined[2 + name_length:]), ["x" * BIG, 7])
        self.assertEqual(len(fragments), -(-len(joined) // 1023))

        # The client's own event, in three fragments.
        encoded = len(b"fromClient\0").to_bytes(2, "big") + b"fromClient\0" + msgpack.packb(["y" * 3000, 42])
        pieces = [encoded[i:i + 1023] for i in range(0, len(encoded), 1023)]
        self.assertEqual(len(pieces), 3)
        for index, piece in enumerate(pieces):
            peer.send(1, MSG_REASSEMBLED, fragment_packet(5, index, len(pieces), piece))
        peer.pump(lambda: len(acks) >= 3, 20, on_packet)
        self.assertEqual(sorted(acks), [0, 1, 2])
        self.assertTrue(self.server.wait_for_output("from client\t3000\t42\t1"), self.server.output)

    def test_an_update_to_global_changes_nothing_and_a_flood_drops_the_client(self):
        peer = self.join("4400002", "flooder")
        update = b"".join(len(part).to_bytes(2, "little") + part for part in (b"global", b"k")) + msgpack.packb(1)
        peer.send(1, MSG_STATE_BAG_V2, update)
        peer.host.flush()
        self.server.send("showglobal")
        self.assertTrue(self.server.wait_for_output("global k\tnil"), self.server.output)

        for _ in range(400):
            peer.send(1, MSG_STATE_BAG_V2, update)
        self.serve_until(peer, "dropped\tReliable state bag packet overflow.\t8")
        flood = lines_on(self.server.output, "sbag-client-flood")
        self.assertEqual(flood[0], "Client flooder 1 got dropped for sending too many state bag value updates.")
        self.assertIn("rateLimiter_stateBagFlood_rate", flood[1])
        self.assertIn("The default rate limit is 150 and burst limit is 175", flood[1])
        self.assertIn("sbag-update-dropped", self.server.output)

    def test_a_flood_of_network_events_drops_the_client(self):
        peer = self.join("4400003", "chatty")
        encoded = len(b"tiny\0").to_bytes(2, "big") + b"tiny\0" + msgpack.packb([])
        # 200 pass at once, the next 300 are discarded, the one after drops the
        # client.
        for event_id in range(700):
            peer.send(1, MSG_REASSEMBLED, fragment_packet(event_id, 0, 1, encoded))
        self.serve_until(peer, "dropped\tUnreliable network event overflow.\t10")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
