#!/usr/bin/env python3
"""Which entity-state component serves, on the real QuovanServer with fake
game clients. Run with /usr/bin/python3.

Both components load; the gamename setting picks the one that registers.
With it unset the gta5 one serves alone: the script array is index 4 (16
is nobody's), Tandem "on" keeps the length hack on, and a native only the
gta5 build has (SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER) is there. With
gamename rdr3 it is the other way round.
"""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rdr3_case import Rdr3Case  # noqa: E402
from game_client import joaat_folded  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

WATCHER = """
RegisterCommand('entity_type', function()
    local ok, result = pcall(Ostra.InvokeNative, %d, 0, true)
    print('entity_type', tostring(ok) .. ' ' .. tostring(result))
end, false)
print('watcher ready')
""" % joaat_folded("SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER")
MISSING = ("WARNING: NON-EXISTENT NATIVE SetEntityIgnoreRequestControlFilter (%016x)"
           % joaat_folded("SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER"))

# gamename (None: unset), the array index relayed, the one ignored, tandem_enableBeyond under Tandem "on", and
# what a script's SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER of no entity meets: the native's refusal, or nothing.
GAMES = [
    (None, 4, 16, "true", "false Execution of native %016x in script host failed: Tried to access invalid entity: 0"
     % joaat_folded("SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER")),
    ("rdr3", 16, 4, "false", "true false"),
]


class GameSelectionTest(Rdr3Case):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR
    scratch_prefix = "quovan-rdr3game-"
    script = WATCHER

    def test_only_the_selected_component_registers(self):
        for game, relayed, ignored, beyond, entity_type in GAMES:
            with self.subTest(game=game):
                self.start("on", extra_args=("+set", "gamename", game) if game else ())
                a, b = self.clients_with_ids("3390061", "3390062")
                a.send("msgArrayUpdate", struct.pack("<BHH", ignored, 3, 2) + b"no")
                a.send("msgArrayUpdate", struct.pack("<BHH", relayed, 3, 2) + b"hi")
                got = b.wait_for_message("msgArrayUpdate")
                self.assertIsNotNone(got, "b got no array element")
                self.assertEqual(struct.unpack_from("<BHII", got, 4), (relayed, a.net_id, 3, 2))
                self.assertEqual(b.take_all("msgArrayUpdate", 0.5), [], "index %d is nobody's" % ignored)

                self.command("tandem_enableBeyond", '"tandem_enableBeyond" is "%s"' % beyond)
                self.command("entity_type", "entity_type\t")
                self.assertEqual(self.watcher_lines("entity_type"), [entity_type])
                self.assertEqual(MISSING in self.server.output, game is not None, "the native only the gta5 build has")
                a.close()
                b.close()
                self.server.kill()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
