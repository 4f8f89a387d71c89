#!/usr/bin/env python3
"""Admission end to end.

A Lua resource defers connecting players: it shows progress, presents a card,
takes the player's answer (posted with submitCard), hands data over and lets
the player in. curl -N streams the initConnect answer as the resource works.
Tickets, refusals, a full server and a reconnecting GUID get their answers.
"""

import hashlib
import hmac
import http.server
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, one_at_a_time, wait_for, wait_for_tcp_port  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
GAME_PEER = sys.argv[3]

SECRET = "test-secret"
MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

GATE = """
RegisterCommand('commerce_load', function(_, args) LoadPlayerCommerceData(args[1]) end, false)
RegisterCommand('commerce_show', function(_, args)
	print('commerce', args[1], IsPlayerCommerceInfoLoaded(args[1]), DoesPlayerOwnSku(args[1], 7),
		DoesPlayerOwnSku(args[1], 8))
end, false)
AddEventHandler('playerDropped', function(reason, resource, code)
	print('dropped', reason, resource, code, source)
end)
AddEventHandler('playerConnecting', function(name, setKickReason, deferrals)
	if name == 'refused' then
		setKickReason('Go away.')
		return
	end
	if name ~= 'carded' then
		return
	end
	deferrals.defer()
	Ostra.CreateThread(function()
		Ostra.Wait(0)
		deferrals.update('Checking ' .. name)
		deferrals.presentCard('{"type":"AdaptiveCard"}', function(data, raw)
			print('card answer', data.x, raw)
			deferrals.handover({ greeting = 'hi', list = { 1, 2 } })
			deferrals.done()
		end)
	end)
end)
"""


def token_hash(token):
    return one_at_a_time(token.lower())


def ticket(guid, name):
    return hmac.new(SECRET.encode(), (guid + "\n" + name).encode(), hashlib.sha256).hexdigest()


class GamePeer:
    """The stock ENet peer program joining with an admitted token; it gives
    up by itself after twenty seconds. `synced` is set once its clock sync came
    back; `finish` returns its packets by type as (channel, body) lists."""

    def __init__(self, udp_port, guid, token, mode=None):
        command = [GAME_PEER, "127.0.0.1", str(udp_port), str(token_hash(token)), guid, token]
        self.process = subprocess.Popen(command + ([mode] if mode else []), stdout=subprocess.PIPE)
        self.lines = []
        self.synced = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.append(raw.decode().strip())
            if self.lines[-1].startswith("packet 1 e56e37ed "):
                self.synced.set()

    def finish(self):
        self.process.wait(30)
        self.reader.join(5)
        self.process.stdout.close()
        by_type = {}
        for _, channel, kind, body in (line.split() for line in self.lines if line.startswith("packet ")):
            by_type.setdefault(kind, []).append((int(channel), bytes.fromhex(body) if body != "-" else b""))
        return by_type


class AdmissionTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-admission-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        path = os.path.join(self.cwd, "resources", "[test]", "gate")
        os.makedirs(path)
        with open(os.path.join(path, "kymanifest.lua"), "w") as f:
            f.write(MANIFEST)
        with open(os.path.join(path, "server.lua"), "w") as f:
            f.write(GATE)
        self.port = free_port()
        self.udp_port = free_port()
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write('endpoint_add_udp "127.0.0.1:%d"\n' % self.udp_port)
            f.write('endpoint_add_tcp "127.0.0.1:%d"\nset sv_secret "%s"\nset sv_maxClients 2\n'
                    'set sv_maxClientEndpointRequestSize 1024\nensure gate\n'
                    % (self.port, SECRET))
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("Started resource gate"), self.server.output)
        self.assertTrue(wait_for_tcp_port(self.port), self.server.output)
        self.url = "http://127.0.0.1:%d/client" % self.port

    def post(self, fields):
        body = urllib.parse.urlencode(fields).encode()
        with urllib.request.urlopen(self.url, body, timeout=20) as response:
            return [json.loads(line) for line in response.read().decode().split("\r\n") if line]

    def connect(self, guid, name, **extra):
        fields = {"method": "initConnect", "guid": guid, "name": name, "ticket": ticket(guid, name)}
        fields.update(extra)
        return self.post(fields)

    def test_a_deferring_resource_streams_progress_and_a_card_and_lets_the_player_in(self):
        guid, name = "1100001", "carded"
        body = urllib.parse.urlencode(
            {"method": "initConnect", "guid": guid, "name": name, "ticket": ticket(guid, name)})
        curl = subprocess.Popen(["curl", "-N", "-s", "--max-time", "30", "--data", body, self.url],
                                stdout=subprocess.PIPE)
        documents = []
        token = None
        try:
            for raw in curl.stdout:
                self.assertTrue(raw.endswith(b"\r\n"), raw)
                document = json.loads(raw)
                if document.get("message", "") is None:
                    continue  # keep-alive
                documents.append(document)
                if "card" in document and token is None:
                    token = document["token"]
                    answer = self.post({"method": "submitCard", "token": token, "data": '{"x": 1}'})
                    self.assertEqual(answer, [{"result": "ok"}])
        finally:
            curl.wait(30)

        self.assertEqual(documents[0], {"defer": True, "message": "gate: Deferring connection...\n", "deferVersion": 2})
        self.assertEqual(documents[1], {"defer": True, "message": "gate: Checking carded\n", "deferVersion": 2})
        self.assertEqual(documents[2], {"defer": True, "card": '{"type":"AdaptiveCard"}', "token": token,
                                        "deferVersion": 2})
        self.assertEqual(documents[3], {"token": token, "netlibVersion": 2,
                                        "handover": {"greeting": "hi", "list": [1, 2]}})
        self.assertEqual(len(documents), 4)
        self.assertTrue(self.server.wait_for_output('card answer\t1\t{"x": 1}'), self.server.output)

    def test_tickets_refusals_a_full_server_and_a_reconnect(self):
        cases = [
            ({"ticket": "00" * 32}, [{"error": "Invalid ticket."}]),
            ({"ticket": ""}, [{"error": "Invalid ticket."}]),
        ]
        for extra, expected in cases:
            self.assertEqual(self.connect("2200001", "ann", **extra), expected)
        self.assertEqual(self.post({"method": "initConnect", "guid": "2200001"}),
                         [{"error": "Missing name or guid."}])
        self.assertEqual(self.connect("2200002", "refused"), [{"error": "Go away."}])

        first = self.connect("2200003", "bea")
        self.assertEqual(set(first[0]), {"token", "netlibVersion", "handover"})
        self.connect("2200004", "cai")
        self.assertEqual(self.connect("2200005", "dan"), [{"error": "This server is full."}])
        # The same GUID again replaces its own record, so there is room.
        again = self.connect("2200003", "bea")
        self.assertNotEqual(again[0]["token"], first[0]["token"])
        answer = self.post({"method": "submitCard", "token": first[0]["token"], "data": "{}"})
        self.assertEqual(answer, [{"error": "no client"}])

    def join_game(self, guid, name, mode=None):
        token = self.connect(guid, name)[0]["token"]
        return GamePeer(self.udp_port, guid, token, mode)

    def test_an_admitted_client_joins_the_game_channel_syncs_its_clock_hears_a_setting_and_quits(self):
        peer = self.join_game("3300001", "player")
        self.assertTrue(peer.synced.wait(20), peer.lines)
        # Joined and synced: a replicated setting changes now.
        self.server.send("setr x 1")
        by_type = peer.finish()
        self.assertEqual(peer.lines[0], "connected", peer.lines)
        self.assertIn("00000001", by_type, peer.lines)
        self.assertEqual(by_type["00000001"][0], (0, b" 1 -1 -1 -1 -1"))
        self.assertEqual([(channel, msgpack.unpackb(body)) for channel, body in by_type["6acbd583"]],
                         [(0, {}), (0, {"x": "1"})])
        channel, body = by_type["e56e37ed"][0]
        self.assertEqual((channel, body[:8]), (1, bytes([1, 0, 0, 0, 2, 0, 0, 0])))
        self.assertEqual(len(body), 12)
        self.assertEqual(by_type["53fffa3f"][0], (0, bytes([0, 0, 0, 0, 0, 0])))
        self.assertTrue(self.server.wait_for_output("dropped\tbye now\t__kez_internal:client\t2\t1"),
                        self.server.output)

    def test_a_host_claim_reaches_everyone_and_its_quit_frees_the_role_for_the_others(self):
        watcher = self.join_game("3300002", "watcher", "watch")
        self.assertTrue(watcher.synced.wait(20), watcher.lines)
        host = self.join_game("3300003", "host", "claim")
        self.assertTrue(host.synced.wait(20), host.lines)
        self.server.send("setr x 1")
        hosted, watched = host.finish(), watcher.finish()

        def announced(by_type):
            return [struct.unpack("<HI", body) for _, body in by_type.get("b3ea30de", [])]

        self.assertEqual(hosted["00000001"][0], (0, b" 2 -1 -1 -1 -1"))
        self.assertEqual(announced(hosted), [(2, 7)])
        self.assertEqual(announced(watched), [(2, 7), (0xFFFF, 0xFFFF)], watcher.lines)
        self.assertTrue(self.server.wait_for_output("dropped\tbye now\t__kez_internal:client\t2\t2"),
                        self.server.output)

    def test_players_who_give_up_at_once_leave_the_server_serving(self):
        # Each request's connection closes as soon as it is sent, so the
        # server meets the cancelled request before or after its event. All
        # of them reuse one GUID, so their records never fill the server, and
        # the stayer has its own: requests on separate connections reach the
        # server in no set order, and a quitter's request handled after the
        # stayer's would replace a record with the same GUID.
        guid = "4400000"
        for _ in range(200):
            body = urllib.parse.urlencode(
                {"method": "initConnect", "guid": guid, "name": "quitter", "ticket": ticket(guid, "quitter")})
            with socket.create_connection(("127.0.0.1", self.port), timeout=20) as s:
                s.sendall(("POST /client HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: %d\r\n\r\n%s" % (len(body), body)).encode())
        self.assertEqual(set(self.connect("4400001", "stayer")[0]), {"token", "netlibVersion", "handover"})

    def test_refused_players_hold_no_place_and_the_platform_provider_says_once_it_has_no_service(self):
        for guid in ("5500001", "5500002"):
            self.assertEqual(self.connect(guid, "refused"), [{"error": "Go away."}])
        # Both records go at the server's next time-out pass, not two minutes
        # on; the pass posts each drop to the network loop on its own, so the
        # two places free one after the other.
        deadline = time.monotonic() + 10
        for guid, name in (("5500003", "bea"), ("5500004", "cai")):
            answer = self.connect(guid, name)
            while answer == [{"error": "This server is full."}] and time.monotonic() < deadline:
                time.sleep(0.2)
                answer = self.connect(guid, name)
            self.assertEqual(set(answer[0]), {"token", "netlibVersion", "handover"}, answer)
        self.assertEqual(self.connect("5500005", "dan"), [{"error": "This server is full."}])
        notice = "No platform ticket service is reachable from this server"
        self.assertEqual(self.server.output.count(notice), 1, self.server.output)

    def test_commerce_natives_ask_the_configured_service_for_a_players_skus(self):
        asked = []

        class Commerce(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                asked.append(self.path)
                body = b"[7, 9, \"x\"]" if self.path == "/shop/players/3300009/skus" else b"{}"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        service = http.server.HTTPServer(("127.0.0.1", 0), Commerce)
        threading.Thread(target=service.serve_forever, daemon=True).start()
        self.addCleanup(service.server_close)
        self.addCleanup(service.shutdown)

        peer = self.join_game("3300009", "buyer")
        self.assertTrue(peer.synced.wait(20), peer.lines)
        # Without a service address nothing is asked and nothing loads.
        self.server.send("commerce_load 1")
        self.server.send("commerce_show 1")
        self.assertTrue(self.server.wait_for_output("commerce\t1\tfalse\tfalse\tfalse"), self.server.output)
        self.server.send('set sv_commerceBaseUrl "http://127.0.0.1:%d/shop/"' % service.server_address[1])
        self.server.send("commerce_load 1")
        deadline = time.monotonic() + 10
        while not asked and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(asked, ["/shop/players/3300009/skus"])
        deadline = time.monotonic() + 10
        shown = "commerce\t1\ttrue\ttrue\tfalse"
        while shown not in self.server.output and time.monotonic() < deadline:
            self.server.send("commerce_show 1")
            time.sleep(0.1)
        self.assertIn(shown, self.server.output)
        # A player the server does not have is never asked about.
        self.server.send("commerce_load 77")
        self.server.send("commerce_show 77")
        self.assertTrue(self.server.wait_for_output("commerce\t77\tfalse\tfalse\tfalse"), self.server.output)
        self.assertEqual(asked, ["/shop/players/3300009/skus"])
        peer.finish()

    def test_endpoint_errors_and_the_other_methods(self):
        request = urllib.request.Request(self.url)
        with self.assertRaises(urllib.error.HTTPError) as raised:
            urllib.request.urlopen(request, timeout=20)
        self.assertEqual(raised.exception.code, 405)
        self.assertEqual(raised.exception.read(), b"/client is POST only")

        def raw(body):
            with urllib.request.urlopen(self.url, body, timeout=20) as response:
                return response.read()

        self.assertEqual(raw(b"method=nope"), b'{"error":"invalid method"}')
        self.assertEqual(raw(b"METHOD=initConnect"), b'{"error":"missing method"}')
        self.assertEqual(raw(b"method=x&a=" + b"a" * 1013), b'{"error":"invalid method"}')
        self.assertEqual(raw(b"method=x&a=" + b"a" * 1014), b'{"error":"POST data too big"}')
        self.assertEqual(self.post({"method": "getEndpoints"}), [[]])
        self.assertEqual(self.post({"method": "getDeferState"}),
                         [{"error": "This server does not support legacy deferrals."}])
        # The resource is listed once its package is built.
        configuration = {}

        def listed():
            configuration["documents"] = self.post({"method": "getConfiguration"})
            return configuration["documents"][0]["resources"] != []
        self.assertTrue(wait_for(listed), configuration)
        [document] = configuration["documents"]
        [gate] = document["resources"]
        self.assertEqual((gate["name"], list(gate["files"]), gate["streamFiles"]), ("gate", ["resource.rpf"], {}))
        self.assertEqual(document["fileHost"], "http://127.0.0.1:%d/files/" % self.port)
        self.assertEqual(self.post({"method": "submitCard"}), [{"error": "fields missing"}])


    def one_write(self, request, timeout=10.0):
        """Sends a whole request in one write, as curl or Python's sendall
        does, and reads the answer until the server closes."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as s:
            s.sendall(request)
            received = b""
            try:
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    received += chunk
            except socket.timeout:
                pass
        return received

    def post_in_one_write(self, body, extra=b""):
        return self.one_write(b"POST /client HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              b"Content-Type: application/x-www-form-urlencoded\r\n" + extra +
                              b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def test_long_bodies_in_one_write_and_an_empty_post_are_answered(self):
        self.server.send("set sv_maxClientEndpointRequestSize 102400")
        deadline = time.monotonic() + 10
        while b"invalid method" not in self.post_in_one_write(b"method=x&a=" + b"a" * 2000):
            self.assertLess(time.monotonic(), deadline, self.server.output)
            time.sleep(0.1)

        for size in (16400, 65536, 102400, 102401):
            with self.subTest(size=size):
                body = b"method=x&a=" + b"a" * (size - 11)
                answer = self.post_in_one_write(body)
                self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"), answer[:200])
                expected = b'{"error":"POST data too big"}' if size > 102400 else b'{"error":"invalid method"}'
                self.assertIn(expected, answer)

        started = time.monotonic()
        answer = self.post_in_one_write(b"")
        self.assertIn(b'{"error":"missing method"}', answer)
        self.assertLess(time.monotonic() - started, 5)

        # curl's empty POST, in plain HTTP/1.1 and in HTTP/2 over TLS.
        for args in ([self.url], ["-k", "--http2", self.url.replace("http:", "https:")]):
            with self.subTest(args=args):
                result = subprocess.run(["curl", "-sS", "--max-time", "10", "-d", "", *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, timeout=20)
                self.assertEqual(result.stdout, b'{"error":"missing method"}')

    def test_a_post_that_declares_no_body_is_answered_as_an_empty_one(self):
        head = b"POST /client HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        started = time.monotonic()
        answer = self.one_write(head + b"Connection: close\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"), answer)
        self.assertIn(b'{"error":"missing method"}', answer)
        self.assertLess(time.monotonic() - started, 5)

        # The bytes after such a head are the next request, not its body.
        answer = self.one_write(head + b"\r\n" + head + b"Connection: close\r\nContent-Length: 8\r\n\r\nmethod=x")
        self.assertLess(answer.find(b'{"error":"missing method"}'), answer.find(b'{"error":"invalid method"}'))
        self.assertNotEqual(answer.find(b'{"error":"missing method"}'), -1, answer)

        # curl -X POST, in plain HTTP/1.1 and in HTTP/2 over TLS (its head
        # ends the stream).
        for args in ([self.url], ["-k", "--http2", self.url.replace("http:", "https:")]):
            with self.subTest(args=args):
                result = subprocess.run(["curl", "-sS", "--max-time", "10", "-X", "POST", *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)
                self.assertEqual(result.stdout, b'{"error":"missing method"}')

    def test_a_bad_chunk_in_a_client_post_is_answered_400(self):
        answer = self.one_write(b"POST /client HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                b"zz\r\nmethod=x\r\n0\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.1 400 Bad Request\r\n"), answer)
        self.assertIn(b"\r\nConnection: close\r\n", answer)


class RoomTest(ServerTestCase):
    """A server admits sv_maxClients players at once whatever the game, as
    its info document says: the game-build policy of rdr3 (build 1491 on,
    the default 1604 among them) refuses nobody."""
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-admission-room-"
    scratch_dir = SCRATCH_DIR

    def admitted(self, game, room):
        port = free_port()
        cwd = os.path.join(self.cwd, game)
        os.makedirs(os.path.join(cwd, "resources"), exist_ok=True)
        with open(os.path.join(cwd, "server.cfg"), "w") as f:
            f.write('endpoint_add_tcp "127.0.0.1:%d"\nset sv_lan true\nset sv_maxClients %d\n' % (port, room))
        server = Server(self.binary, ["+set", "gamename", game, "+exec", "server.cfg"], cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(wait_for_tcp_port(port), server.output)
        with urllib.request.urlopen("http://127.0.0.1:%d/info.json" % port, timeout=20) as response:
            announced = json.loads(response.read())["vars"]["sv_maxClients"]
        url = "http://127.0.0.1:%d/client" % port
        count = 0
        for number in range(room + 5):
            body = urllib.parse.urlencode({"method": "initConnect", "guid": str(6600000 + number), "name": "p"})
            with urllib.request.urlopen(url, body.encode(), timeout=20) as response:
                answer = json.loads(response.read().decode().split("\r\n")[0])
            if answer == {"error": "This server is full."}:
                break
            self.assertIn("token", answer)
            count += 1
        server.signal(signal.SIGINT)
        server.finish()
        return announced, count

    def test_every_game_admits_the_room_its_info_announces(self):
        for game in ("rdr3", "gta5"):
            with self.subTest(game=game):
                self.assertEqual(self.admitted(game, 100), ("100", 100))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
