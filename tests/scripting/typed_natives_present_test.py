#!/usr/bin/env python3
"""Every native of the typed table exists in the server as built, for gta5
and for rdr3, but those left out on purpose (README, "What it does not do
(yet)"). Run with /usr/bin/python3.

The survey is tools/typed_natives.py's: one server per game, with a resource
that depends on every typed native, lists those it does not have.
"""

import os
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from typed_natives import GAMES, survey  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

# Commerce sessions that need the game client's store (starting one, and
# the ...Ext forms); the host support switch has no meaning here.
OUT = {
    "CanPlayerStartCommerceSession", "DoesPlayerOwnSkuExt", "IsPlayerCommerceInfoLoadedExt",
    "LoadPlayerCommerceDataExt", "EnableEnhancedHostSupport",
}
# The rdr3 engine makes no vehicles on the server and has no request-control
# filter.
RDR3_OUT = {"CreateAutomobile", "CreateVehicleServerSetter", "SetEntityIgnoreRequestControlFilter"}


class TypedNativesPresentTest(unittest.TestCase):
    def test_every_typed_native_but_those_left_out_exists_in_each_game(self):
        missing, natives = survey(BIN_DIR, SCRATCH_DIR)
        for name in OUT | RDR3_OUT:
            self.assertIn(name, natives, "not a native of the table")
        for game in GAMES:
            with self.subTest(game):
                allowed = OUT | (RDR3_OUT if game == "rdr3" else set())
                self.assertEqual(sorted(set(missing[game]) - allowed), [])
                print("%s: %d of the %d typed natives exist" % (game, len(natives) - len(missing[game]),
                                                                len(natives)))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
