#!/usr/bin/env python3
"""docs/protocol.md kept true: every worked example is the server's own.

The doc's examples are read as wire_examples reads them. Without a server,
each must be of a message the doc's index lists, start with that message's
type, and have the bits its wire bytes leave open spelled out; a client's
clone packet must decompress, against the server's dictionary, to its bits.

Then two real servers, one with entity sync and one without, are joined by
two clients each, in the order the examples assume (A is net id 1, B net id
2, on a fresh server). Every client example is sent as it stands (the
connect packet with the token the server gave), and every server example
is what the server sent when the scenario below provoked it, byte for byte
but for the bytes the doc marks as varying. A client example whose effect
shows only in the server's engine (the frame acknowledgements, whose frame
numbers depend on the run) is checked by the engine's unit test instead
(UNIT_CHECKED); every other example must have been checked here. Last, a
third client sends every shorter cut of every client example, and the
server still answers it.
"""

import os
import struct
import subprocess
import sys
import time
import unittest

import lz4.block

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, lines_on, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import Clones, GameClient, decode_clones, joaat, player_position_body  # noqa: E402
from wire_examples import DIRECTIONS, documented_names, index_rows, read_examples  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
DOC = sys.argv[3]

SECRET = "doc-secret"
MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
GAMEMODE = """
AddEventHandler('entityCreated', function(handle) print('created', handle) end)
AddEventHandler('playerDropped', function(reason) print('dropped', source, reason) end)
RegisterNetEvent('doc:ping')
AddEventHandler('doc:ping', function(...) print('ping', source, json.encode({...})) end)
RegisterNetEvent('doc:latent')
AddEventHandler('doc:latent', function(...) print('latent', source, json.encode({...})) end)
AddStateBagChangeHandler(nil, nil, function(bag, key, value) print('bag', bag, key, json.encode(value)) end)
RegisterCommand('doc_event', function(s, args) TriggerClientEvent('doc:hello', tonumber(args[1]), 'hi', 7) end, true)
RegisterCommand('doc_latent', function(s, args)
	TriggerLatentClientEvent('doc:big', tonumber(args[1]), 25000, 'hi')
end, true)
RegisterCommand('doc_global', function()
	local packed = msgpack.pack('rain')
	SetStateBagValue('global', 'weather', packed, #packed, true)
end, true)
RegisterCommand('doc_coords', function(s, args)
	SetEntityCoords(GetPlayerPed(args[1]), 1.0, 2.0, 3.0, false, false, false, false)
end, true)
RegisterCommand('doc_natives', function(s, args)
	local player = tonumber(args[1])
	SetPlayerWantedLevel(player, 2, false)
	GiveWeaponToPed(GetPlayerPed(player), 0x1B06D571, 10, false, true)
	SetVehicleNumberPlateText(GetPlayerPed(player), 'DOC 1')
	local blip = AddBlipForCoord(1.0, 2.0, 3.0)
	SetBlipSprite(blip, 5)
	RemoveBlip(blip)
end, true)
RegisterCommand('doc_wanted', function(s, args) SetPlayerWantedLevel(tonumber(args[1]), 2, false) end, true)
RegisterCommand('doc_hi', function(s) print('hi from', s) end, false)
print('gamemode ready')
"""

# Checked by the entity engine's unit test (stategta5, DocExamplesTest.cpp),
# which feeds them to the engine with the frames their numbers name.
UNIT_CHECKED = {
    "client->server gameStateNAck",
    "client->server gameStateAck",
    "client->server msgRoute netAcks",
}

# Where a message's bits block starts in its packet, and whether it is an
# LZ4 block there (decompressed with the dictionary when a client sent it).
BITS_AT = {"msgPackedClones": (12, True), "msgPackedAcks": (12, True), "msgRoute": (12, True),
           "msgReassembledEvent": (4, False)}

EXAMPLES = read_examples(DOC)
WIRE = {e.tag: e for e in EXAMPLES if e.kind == "wire"}
BITS = {e.tag: e for e in EXAMPLES if e.kind == "bits"}


def type_of(name):
    return 1 if name == "1" else joaat(name)


def dictionary():
    with open(os.path.join(BIN_DIR, "ostra", "stategta5", "clone-dictionary.bin"), "rb") as f:
        return f.read()


def client_bytes(tag):
    """What a client sends for the example: its wire bytes and its bits."""
    wire = WIRE[tag]
    if tag not in BITS:
        return wire.data()
    return bytes(wire.pattern) + BITS[tag].bits_data()


def bits_part(tag, packet, dictionary_bytes=None):
    """The part of the packet the example's bits block spells out."""
    start, compressed = BITS_AT[WIRE[tag].message]
    if not compressed:
        return packet[start:]
    kwargs = {"dict": dictionary_bytes} if dictionary_bytes else {}
    return lz4.block.decompress(packet[start:], uncompressed_size=16384, **kwargs)


class DocShape(unittest.TestCase):
    """What the doc must be before any server is asked."""

    def test_every_example_names_an_indexed_message_and_starts_with_its_type(self):
        names = documented_names(DOC)
        self.assertTrue(WIRE, "the doc has no examples")
        for example in EXAMPLES:
            with self.subTest(example.tag):
                self.assertIn(example.message, names)
                self.assertIn(example.direction, DIRECTIONS)
        for tag, example in WIRE.items():
            with self.subTest(tag):
                self.assertEqual(example.pattern[:4], list(struct.pack("<I", type_of(example.message))))

    def test_the_index_gives_each_name_its_type(self):
        for row in index_rows(DOC):
            with self.subTest(row[0]):
                name = row[0].strip("`")
                folded = name in ("netClones", "netAcks")
                want = joaat(name.lower()) if folded else type_of(name)
                self.assertEqual(int(row[1], 16), want)

    def test_open_bytes_are_spelled_out_by_bits_of_the_same_tag(self):
        for tag, example in WIRE.items():
            with self.subTest(tag):
                self.assertEqual(example.open_end and example.message != "1", tag in BITS)
        for tag in BITS:
            with self.subTest(tag):
                self.assertIn(tag, WIRE)
                self.assertIn(WIRE[tag].message, BITS_AT)

    def test_a_clients_clone_packet_decompresses_to_its_bits(self):
        words = dictionary()
        for tag in BITS:
            if WIRE[tag].message == "msgRoute":
                with self.subTest(tag):
                    packet = client_bytes(tag)
                    self.assertEqual(bits_part(tag, packet, words), BITS[tag].bits_data())
                    self.assertEqual(struct.unpack_from("<H", packet, 6)[0], len(packet) - 8)

    def test_every_unit_checked_example_is_in_the_doc(self):
        for tag in UNIT_CHECKED:
            with self.subTest(tag):
                self.assertIn(tag, WIRE)


class DocClient(GameClient):
    """A game client that takes the server's messages as the doc's examples show them, and keeps the type of
    every message it heard."""

    def __init__(self, *args):
        super().__init__(*args)
        self.types_heard = set()

    def pump(self, ms=10):
        before = len(self.received)
        super().pump(ms)
        self.types_heard.update(struct.unpack_from("<I", packet)[0] for packet in self.received[before:]
                                if len(packet) >= 4)

    def take(self, name, condition=lambda packet: True, timeout=20.0):
        prefix = struct.pack("<I", type_of(name))
        return self.wait_for(lambda p: p[:4] == prefix and condition(p), timeout)


def has_command(kind, object_id):
    def condition(packet):
        try:
            _, commands = decode_clones(packet)
        except lz4.block.LZ4BlockError:
            return False
        return any(c["kind"] == kind and c.get("id") == object_id for c in commands)
    return condition


class ServerExamples(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-protocol-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.checked = set()
        self.words = dictionary()
        self.clients = []

    def start(self, tandem):
        self.port = free_port()
        config = ['endpoint_add_tcp "127.0.0.1:%d"' % self.port, 'endpoint_add_udp "127.0.0.1:%d"' % self.port,
                  'set sv_secret "%s"' % SECRET, 'setr game_mode "race"', "ensure gamemode"]
        write_tree(self.cwd, {
            "resources/gamemode/kymanifest.lua": MANIFEST,
            "resources/gamemode/server.lua": GAMEMODE,
            "resources/racing/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "server.cfg": "\n".join(config) + "\n",
        })
        self.server = Server(self.binary, ["+set", "tandem", tandem, "+exec", "server.cfg"], self.cwd,
                             stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("gamemode ready"), self.server.output)
        self.assertTrue(wait_for_tcp_port(self.port), self.server.output)

    def client(self, guid, name):
        client = DocClient(self.port, self.port, SECRET, guid, name, self.words)
        self.addCleanup(client.close)
        self.clients.append(client)
        return client

    def join_with_doc_packet(self, guid, name):
        """A client that joins with the doc's connect packet, its token the server's."""
        client = self.client(guid, name)
        token = client.admit()
        packet = client_bytes("client->server 1")
        shown = packet[4:].decode()
        fields = dict(field.split("=", 1) for field in shown.split("&"))
        self.assertEqual(fields["guid"], guid)
        self.assertEqual(len(fields["token"]), len(token))
        client.connect(token=token, packet=packet.replace(fields["token"].encode(), token.encode()))
        self.checked.add("client->server 1")
        return client

    def expect(self, tag, packet):
        """The packet is the server example's."""
        self.checked.add(tag)
        with self.subTest(tag):
            self.assertIsNotNone(packet, "the server never sent it")
            mismatch = WIRE[tag].mismatch(packet)
            self.assertIsNone(mismatch, "%s\ngot %s" % (mismatch, packet.hex(" ")))
            if tag in BITS:
                part = bits_part(tag, packet)
                mismatch = BITS[tag].bits_mismatch(part)
                self.assertIsNone(mismatch, "%s\nbits of %s" % (mismatch, part.hex(" ")))

    def take(self, client, tag, condition=lambda packet: True):
        self.expect(tag, client.take(WIRE[tag].message, condition))

    def send(self, client, tag):
        self.assertNotIn(tag, UNIT_CHECKED)
        client.send_raw(client_bytes(tag), channel=1, reliable=WIRE[tag].message != "msgRoute")

    def answered(self, sender, ask, receiver, answer, condition=lambda packet: True):
        """The client example, sent, is answered to the receiver with the server example: both are checked."""
        self.send(sender, ask)
        self.take(receiver, answer, condition)
        self.checked.add(ask)

    def wait_for_line(self, text, tag):
        """The gamemode printed a line that starts with the text: the example sent reached scripts."""
        self.checked.add(tag)
        with self.subTest(tag):
            def printed():
                return any(line.startswith(text) for line in lines_on(self.server.output, "script:gamemode"))
            deadline = time.monotonic() + 20
            while not printed() and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertTrue(printed(), "no line %r\n%s" % (text, self.server.output))

    def command(self, line):
        self.server.send(line)

    def send_every_cut(self, client):
        """Every shorter cut of every client example, then a request the server answers. The quit and the
        negative acknowledgement are left out: a cut quit still quits, and a cut acknowledgement names a frame
        the server does not hold, which drops the client, as the doc says."""
        for tag, example in WIRE.items():
            if example.direction != "client->server" or example.message in ("msgIQuit", "gameStateNAck"):
                continue
            whole = client_bytes(tag)
            for length in range(len(whole)):
                client.send_raw(whole[:length], channel=1)
            client.pump(0)
        client.send_raw(client_bytes("client->server msgTimeSyncReq"), channel=1)
        answer = client.take("msgTimeSync", lambda p: p[4:12] == client_bytes("client->server msgTimeSyncReq")[4:])
        self.assertIsNotNone(answer, self.server.output)
        self.assertFalse(client.disconnected)

    def test_every_example_is_what_the_server_sends_or_takes(self):
        self.start("legacy")
        self.with_entity_sync()
        self.server.kill()
        self.cwd = os.path.join(self.cwd, "plain")
        os.mkdir(self.cwd)
        self.start("off")
        self.without_entity_sync()
        unchecked = set(WIRE) - self.checked - UNIT_CHECKED
        self.assertEqual(unchecked, set(), "examples no check covers")
        indexed = {type_of(name) for name in documented_names(DOC)}
        heard = set().union(*(client.types_heard for client in self.clients))
        self.assertEqual({"%#010x" % t for t in heard - indexed}, set(), "types the server sent that the index lacks")

    def with_entity_sync(self):
        a = self.join_with_doc_packet("doc-a", "a")
        self.expect("server->client 1 with entity sync", a.connect_reply)
        self.take(a, "server->client msgObjectIds as a client joins")
        self.take(a, "server->client msgConVars as a client joins")
        self.take(a, "server->client msgFrame")
        self.take(a, "server->client msgPackedClones with no entities", lambda p: len(p) == 14)

        self.answered(a, "client->server msgTimeSyncReq", a, "server->client msgTimeSync")

        self.send(a, "client->server msgRoute netClones: a ped")
        self.take(a, "server->client msgPackedAcks")
        self.wait_for_line("created\t", "client->server msgRoute netClones: a ped")
        self.take(a, "server->client msgWorldGrid3 an entry")

        b = self.client("doc-b", "b").connect()
        self.assertEqual(b.net_id, 2)
        b.send_clones(Clones().timestamp(1000).create(0x2222, 65, 11).sync(0x2222, 65, player_position_body(12, 20)))
        self.take(b, "server->client msgWorldGrid3 a block", lambda p: len(p) > 16)
        self.take(b, "server->client msgPackedClones a ped's creation", has_command(1, 1))
        self.take(b, "server->client msgPackedClones a ped's sync", has_command(2, 1))
        b.send_raw(client_bytes("client->server msgRoute netAcks"), channel=1, reliable=False)

        self.answered(a, "client->server msgRequestObjectIds", a, "server->client msgObjectIds on request")

        self.send(a, "client->server msgServerEvent")
        self.wait_for_line('ping\t1\t["hi",7]', "client->server msgServerEvent")
        self.answered(a, "client->server msgServerCommand", a, "server->client msgNetEvent serverPrint",
                      lambda p: b"serverPrint" in p)
        self.command("doc_event 1")
        self.take(a, "server->client msgNetEvent a script's event", lambda p: b"doc:hello" in p)

        self.command("doc_latent 1")
        self.take(a, "server->client msgReassembledEvent a fragment")
        self.send(a, "client->server msgReassembledEvent an acknowledgement")
        a.take("msgReassembledEvent", timeout=0.3)
        self.checked.add("client->server msgReassembledEvent an acknowledgement")
        with self.subTest("an acknowledged fragment comes no more"):
            self.assertIsNone(a.take("msgReassembledEvent", timeout=1.0))
        self.send(a, "client->server msgReassembledEvent a fragment")
        self.take(a, "server->client msgReassembledEvent an acknowledgement", lambda p: len(p) == 18)
        self.wait_for_line('latent\t1\t["big"]', "client->server msgReassembledEvent a fragment")

        self.send(a, "client->server msgStateBagV2")
        self.wait_for_line('bag\tplayer:1\tdoc\t"y"', "client->server msgStateBagV2")
        self.send(a, "client->server msgStateBag")
        self.wait_for_line("bag\tplayer:1\tseat\t3", "client->server msgStateBag")
        self.command("doc_global")
        self.take(a, "server->client msgStateBag", lambda p: b"weather" in p)

        self.answered(a, "client->server msgNetGameEvent", b, "server->client msgNetGameEvent")
        self.answered(a, "client->server msgNetGameEventV2", b, "server->client msgNetGameEventV2")
        self.answered(a, "client->server msgArrayUpdate", b, "server->client msgArrayUpdate")

        self.command("doc_coords 1")
        self.take(a, "server->client msgRpcNative SET_ENTITY_COORDS")
        self.command("doc_natives 1")
        for native in ("SET_PLAYER_WANTED_LEVEL", "GIVE_WEAPON_TO_PED", "SET_VEHICLE_NUMBER_PLATE_TEXT",
                       "ADD_BLIP_FOR_COORD", "SET_BLIP_SPRITE", "REMOVE_BLIP"):
            self.take(a, "server->client msgRpcNative " + native)
        self.command("ensure racing")
        # A loaded machine can still be building gamemode's files when the
        # clients join: its own announcement may come first.
        self.take(a, "server->client msgResStart", lambda p: p.endswith(b"racing"))
        self.command("stop racing")
        self.take(a, "server->client msgResStop")
        self.command("setr game_mode derby")
        self.take(a, "server->client msgConVars a change", lambda p: b"derby" in p)

        self.send(a, "client->server msgIQuit")
        self.wait_for_line("dropped\t1\tbye", "client->server msgIQuit")
        self.take(b, "server->client msgNetEvent onPlayerDropped with entity sync",
                  lambda p: b"onPlayerDropped" in p)
        self.take(b, "server->client msgPackedClones a removal", has_command(3, 1))

        self.send_every_cut(self.client("doc-c", "c").connect())

    def without_entity_sync(self):
        a = self.join_with_doc_packet("doc-a", "a")
        self.expect("server->client 1 without entity sync", a.connect_reply)
        b = self.client("doc-b", "b").connect()
        self.assertEqual(b.net_id, 2)

        self.answered(a, "client->server msgIHost", b, "server->client msgIHost a claim")
        self.answered(a, "client->server msgRoute to another client", b, "server->client msgRoute")
        self.answered(b, "client->server msgHeHost", b, "server->client msgIHost a vote",
                      lambda p: p[4:6] == b"\x02\x00")

        self.command("doc_wanted 1")
        self.take(a, "server->client msgRpcNative SET_PLAYER_WANTED_LEVEL")

        self.send(a, "client->server msgIQuit")
        self.take(b, "server->client msgNetEvent onPlayerDropped without entity sync",
                  lambda p: b"onPlayerDropped" in p)

        self.send_every_cut(self.client("doc-c", "c").connect())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
