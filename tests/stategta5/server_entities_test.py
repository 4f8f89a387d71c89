#!/usr/bin/env python3
"""Entities a script makes on the server, on the real QuovanServer with fake
game clients.

In legacy Tandem mode a Lua CREATE_AUTOMOBILE near client B makes the first
server-made object id (8191), which the world tick hands to B as a creation
owned by B, whose creation node starts with the model hash; GET_ENTITY_COORDS
on the new handle answers the position given, and the reading natives answer
an invalid handle with their error text. With a fixture description of the
natives clients run, a Lua call of a forwarded native on client A's
automobile reaches A as one msgRpcNative, byte for byte, and nobody else.
"""

import os
import shutil
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tandem_case import TandemCase  # noqa: E402
from game_client import MSG, Clones, decode_clones, joaat, joaat_folded, player_position_body, vehicle_position_body  # noqa: E402
from harness import own_system_folder  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
RPC_FIXTURE = sys.argv[3]

WATCHER = """
RegisterCommand('spawn_car', function(source, args)
    local handle = CreateAutomobile(tonumber(args[1]), tonumber(args[2]) + 0.0, tonumber(args[3]) + 0.0, 0.0, 90.0)
    print('spawned', handle)
    local at = GetEntityCoords(handle)
    print('coords', ('%.2f %.2f %.2f'):format(at.x, at.y, at.z))
end, false)
RegisterCommand('read_invalid', function()
    local ok, problem = pcall(GetEntityCoords, 0x20000 + (77 << 8))
    print('invalid', tostring(ok) .. ' ' .. tostring(problem):match('Tried to access invalid entity: %d+'))
end, false)
print('watcher ready')
"""

PLAYER, AUTOMOBILE = 11, 0
CREATE = 1
MODEL = 0xB779A091


class ServerEntitiesTest(TandemCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-serverentities-"
    scratch_dir = SCRATCH_DIR
    script = WATCHER

    def test_a_server_made_automobile_is_handed_to_the_near_client(self):
        self.start("legacy")
        b = self.client("3330001", "b")
        self.assertIsNotNone(b.object_ids())
        b.send_clones(Clones().timestamp(1000).create(0x3333, 1, PLAYER).sync(0x3333, 1, player_position_body(100, 0)))
        self.command("spawn_car %d 110 5" % MODEL, "coords\t")
        handle = int(self.watcher_lines("spawned")[0])
        self.assertGreaterEqual(handle, 0x20000)
        self.assertEqual(self.watcher_lines("coords"), ["110.00 5.00 0.00"])

        prefix = struct.pack("<I", MSG["msgPackedClones"])
        deadline = time.monotonic() + 20
        car = None
        while car is None and time.monotonic() < deadline:
            for packet in [p for p in b.received if p[:4] == prefix]:
                for command in decode_clones(packet)[1]:
                    if command["kind"] == CREATE and command["id"] == 8191:
                        car = command
            b.received = [p for p in b.received if p[:4] != prefix]
            b.pump(20)
        self.assertIsNotNone(car, "no creation of the server's automobile\n" + self.server.output)
        self.assertEqual((car["type"], car["owner"]), (AUTOMOBILE, b.net_id))
        self.assertEqual(struct.unpack(">I", car["data"][:4])[0], MODEL)

    def test_an_invalid_handle_fails_with_the_entity_text(self):
        self.start("legacy")
        self.command("read_invalid", "invalid\t")
        self.assertEqual(self.watcher_lines("invalid"), ["false Tried to access invalid entity: 150784"])


RPC_WATCHER = """
AddEventHandler('entityCreated', function(handle)
    print('created', handle)
end)
RegisterCommand('rpc_set', function(source, args)
    Ostra.InvokeNative(%d, tonumber(args[1]), 42, 1.5, true, 'hi', vector3(1.0, 2.0, 3.0))
    print('rpc sent', args[1])
end, false)
print('watcher ready')
""" % joaat_folded("SET_TEST_ENTITY_VALUE")


class RpcNativesTest(TandemCase):
    """The server folder's description of client natives is the fixture's."""
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-rpcnatives-"
    scratch_dir = SCRATCH_DIR
    script = RPC_WATCHER

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        description = os.path.join(own_system_folder(cls.binary), "scripting", "rpc_natives.json")
        os.unlink(description)
        shutil.copyfile(RPC_FIXTURE, description)

    def test_a_forwarded_native_reaches_the_owner_byte_for_byte(self):
        self.start("legacy")
        a, b = self.clients_with_ids("3340001", "3340002")
        # The player first: an entity in no player's scope is collected.
        self.spawn(a, 0x1111, 1, PLAYER, player_position_body(0, 0))
        car = self.spawn(a, 0x2222, 2, AUTOMOBILE, vehicle_position_body(5, 0))
        self.command("rpc_set %s" % car, "rpc sent\t")

        got = a.wait_for_message("msgRpcNative")
        expected = (struct.pack("<IQII", MSG["msgRpcNative"], 0x1122334455667788, joaat("watcher"), 2)
                    + struct.pack("<IfBH", 42, 1.5, 1, 2) + b"hi" + struct.pack("<fff", 1.0, 2.0, 3.0))
        self.assertEqual(got, expected)
        self.assertEqual(a.take_all("msgRpcNative", 0.5), [], "one message")
        self.assertEqual(b.take_all("msgRpcNative", 0.1), [], "only the owner")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
