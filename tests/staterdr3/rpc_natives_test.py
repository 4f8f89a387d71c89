#!/usr/bin/env python3
"""The natives clients run for an rdr3 server, on the real QuovanServer with
fake game clients. Run with /usr/bin/python3.

With the shipped description an rdr3 server forwards CREATE_PED, which it
cannot run itself, to the player nearest the position, byte for byte, while
a gta5 server keeps its own CREATE_PED, which makes a ped on the server.
With a fixture description that lists it, a Lua call of CREATE_PED for
client A's player reaches A as one msgRpcNative, byte for byte, with the
first creation id of a fresh server, and nobody else. Without any
description the reason is printed once, by the component that serves the
game, whichever game that is (the other component registers and prints
nothing).
"""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rdr3_case import Rdr3Case  # noqa: E402
from game_client import MSG, joaat, joaat_folded  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
RPC_FIXTURE = sys.argv[3]

CREATE_PED_HASH = 0x00000000C0FFEE01
MODEL = 0xBEEF
MISSING = ("Could not load rpc_natives.json. Is the server running from the correct directory, "
           "and is ostra_dir set?")

WATCHER = """
RegisterCommand('create_ped', function(source, args)
    local ok, result = pcall(Ostra.InvokeNative, %d, tonumber(args[1]), %d, 1.5, -2.0, 3.0, 90.0, true)
    print('create_ped', tostring(ok) .. ' ' .. tostring(result))
end, false)
RegisterCommand('spawn_ped', function()
    local ped = CreatePed(4, %d, 1.5, -2.0, 3.0, 90.0, true, false)
    local exists = DoesEntityExist(ped)
    print('spawn_ped', ped .. ' ' .. tostring(exists) .. ' ' .. tostring(exists and GetEntityType(ped)))
end, false)
print('watcher ready')
""" % (joaat_folded("CREATE_PED"), MODEL, MODEL)


class NativesCase(Rdr3Case):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR
    script = WATCHER


class ShippedDescriptionTest(NativesCase):
    scratch_prefix = "quovan-rdr3rpc-shipped-"

    def test_rdr3_forwards_create_ped_to_the_nearest_player(self):
        self.start_game()
        a, b = self.client("3350001", "a"), self.client("3350004", "b")
        self.command("spawn_ped", "spawn_ped\t")
        ped, exists, _ = self.watcher_lines("spawn_ped")[0].split(" ")
        self.assertGreaterEqual(int(ped), 0x20000)
        self.assertEqual(exists, "false", "pending until the client makes it")
        # Neither player has a ped yet: the lowest net id makes it.
        got = a.wait_for_message("msgRpcNative")
        self.assertIsNotNone(got, self.server.output)
        (creation,) = struct.unpack_from("<I", got, 16)
        expected = (struct.pack("<IQII", MSG["msgRpcNative"], joaat_folded("CREATE_PED"), joaat("watcher"), creation)
                    + struct.pack("<IIffffBB", 4, MODEL, 1.5, -2.0, 3.0, 90.0, 1, 0))
        self.assertEqual(got, expected)
        self.assertEqual(b.take_all("msgRpcNative", 0.3), [], "exactly one client makes it")

    def test_gta5_keeps_its_own_create_ped(self):
        self.start_game("gta5")
        a = self.client("3350005", "a")
        self.command("spawn_ped", "spawn_ped\t")
        _, exists, kind = self.watcher_lines("spawn_ped")[0].split(" ")
        self.assertEqual((exists, kind), ("true", "1"), "a ped made on the server")
        self.assertEqual(a.take_all("msgRpcNative", 0.3), [])


class FixtureDescriptionTest(NativesCase):
    scratch_prefix = "quovan-rdr3rpc-fixture-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.use_description(RPC_FIXTURE)

    def test_create_ped_reaches_the_players_client_byte_for_byte(self):
        self.start_game()
        a, b = self.client("3350002", "a"), self.client("3350003", "b")
        self.command("create_ped %d" % a.net_id, "create_ped\t")
        (line,) = self.watcher_lines("create_ped")
        self.assertTrue(line.startswith("true "), line)
        self.assertGreaterEqual(int(line.split(" ")[1]), 0x20000, "a handle of the pending creation")

        got = a.wait_for_message("msgRpcNative")
        # The entity kind's generator starts at 1: a fresh server's first id is 48271.
        expected = (struct.pack("<IQII", MSG["msgRpcNative"], CREATE_PED_HASH, joaat("watcher"), 48271)
                    + struct.pack("<HIffffB", a.net_id, MODEL, 1.5, -2.0, 3.0, 90.0, 1))
        self.assertEqual(got, expected)
        self.assertEqual(a.take_all("msgRpcNative", 0.5), [], "one message")
        self.assertEqual(b.take_all("msgRpcNative", 0.1), [], "only the player's client")


class MissingDescriptionTest(NativesCase):
    scratch_prefix = "quovan-rdr3rpc-missing-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.use_description(None)

    def test_only_the_serving_component_reports_it(self):
        for game in ("rdr3", "gta5"):
            with self.subTest(game=game):
                # Both components hook the server's creation; the script starts after it.
                self.start_game(game)
                self.assertEqual(self.server.output.count(MISSING), 1, self.server.output)
                self.server.kill()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
