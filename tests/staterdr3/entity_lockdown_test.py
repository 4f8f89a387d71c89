#!/usr/bin/env python3
"""Entity lockdown of an rdr3 server, on the real QuovanServer with a fake
game client. Run with /usr/bin/python3.

Under "relaxed" a ped the client makes of its own is let through when its
population type is an ambient one (1 to 5) and refused otherwise; under
"strict" an ambient one is refused too. In both, a ped whose creation token
is the id a forwarded creation native (CREATE_PED, from a fixture
description) handed the client is let through, and it takes over the
handle the script got from the native. A player is never locked down.
"""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rdr3_case import Rdr3Case  # noqa: E402
from game_client import BitWriter, Clones, joaat_folded  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
RPC_FIXTURE = sys.argv[3]

WATCHER = """
RegisterCommand('create_ped', function(source, args)
    print('create_ped', Ostra.InvokeNative(%d, tonumber(args[1]), 0xBEEF, 0.0, 0.0, 0.0, 0.0, true))
end, false)
AddEventHandler('entityCreated', function(handle)
    print('created', handle .. ':' .. GetEntityPopulationType(handle))
end)
print('watcher ready')
""" % joaat_folded("CREATE_PED")

PED, PLAYER = 7, 12
NONE, NATIVE = "none", "native"


def ped_body(population):
    """A ped's create body: the reserved bit, then its creation node (population type, model); every node
    after it absent or empty."""
    w = BitWriter()
    w.u(1, 0)
    w.u(13, 36).u(4, population).u(32, 0x1234)
    for _ in range(128):
        w.u(8, 0)
    return w.data()


class EntityLockdownTest(Rdr3Case):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR
    scratch_prefix = "quovan-rdr3lockdown-"
    script = WATCHER

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.use_description(RPC_FIXTURE)

    def native_token(self, client):
        """The creation id a CREATE_PED for the client's player hands it, and the script's handle."""
        self.command("create_ped %d" % client.net_id, "create_ped\t")
        handle = int(self.watcher_lines("create_ped")[-1])
        message = client.wait_for_message("msgRpcNative")
        self.assertIsNotNone(message, "no msgRpcNative")
        return struct.unpack_from("<I", message, 16)[0], handle

    def test_relaxed_and_strict_let_through_ambient_peds_and_the_ones_a_native_asked_for(self):
        self.start_game()
        (a,) = self.clients_with_ids("3390051")
        cases = [
            ("relaxed", PED, 5, NONE, True),
            ("relaxed", PED, 7, NONE, False),
            ("relaxed", PED, 7, NATIVE, True),
            ("strict", PED, 2, NONE, False),
            ("strict", PED, 2, NATIVE, True),
            ("strict", PLAYER, 0, NONE, True),
        ]
        for object_id, (mode, entity_type, population, token, accepted) in enumerate(cases, 300):
            with self.subTest(mode=mode, type=entity_type, population=population, token=token):
                self.server.send("sv_entityLockdown %s" % mode)
                self.command("sv_entityLockdown", '"sv_entityLockdown" is "%s"' % mode)
                creation_id, handle = self.native_token(a) if token == NATIVE else (0, None)
                created = len(self.watcher_lines("created"))
                body = ped_body(population) if entity_type == PED else b""
                a.send_clones(Clones(type_bits=5).timestamp(1000)
                              .create(object_id, object_id, entity_type, body, creation_id))
                if accepted:
                    self.wait_until(lambda: len(self.watcher_lines("created")) > created, "not let through")
                    line = self.watcher_lines("created")[created]
                    self.assertEqual(line.split(":")[1], str(population))
                    if handle is not None:
                        self.assertEqual(int(line.split(":")[0]), handle, "the native's handle names the ped")
                else:
                    self.wait_until(lambda: "RemoveClone: removing object 0 %d\n" % object_id in self.log(),
                                    "not refused")
                    self.assertEqual(len(self.watcher_lines("created")), created, "a refused ped was announced")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
