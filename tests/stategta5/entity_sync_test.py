#!/usr/bin/env python3
"""Entity sync on the real QuovanServer with fake game clients.

In legacy Tandem mode two clients are handed their object ids and more on
request; one packet of creations is answered by one msgPackedAcks; a frame
index makes every answer carry that frame alone; a taken id is refused and
logged; a Lua resource watches and cancels creations; strict lockdown refuses
what a client spawns but never a player; a client may change its own
"player:<id>" state bag, which a Lua handler sees, but not "global". In a server of its own, Tandem "on"
carries 16-bit ids and refuses the one invalid id.
"""

import os
import re
import struct
import sys
import unittest

import msgpack

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tandem_case import TandemCase, lines_on  # noqa: E402
from game_client import Clones  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

WATCHER = """
local cancelNext = false
RegisterCommand('cancel_next', function() cancelNext = true print('will cancel') end, false)
AddEventHandler('entityCreating', function(handle)
	print('creating', handle)
	if cancelNext then
		cancelNext = false
		print('cancelling', handle)
		CancelEvent()
	end
end)
AddEventHandler('entityCreated', function(handle) print('created', handle) end)
RegisterCommand('lock_bucket', function(source, args)
	SetRoutingBucketEntityLockdownMode(tonumber(args[1]), args[2])
	print('locked', args[1], args[2])
end, false)
RegisterCommand('move_player', function(source, args)
	SetPlayerRoutingBucket(args[1], tonumber(args[2]))
	Ostra.CreateThread(function()
		Ostra.Wait(200)
		print('player bucket', GetPlayerRoutingBucket(args[1]), GetEntityRoutingBucket(tonumber(args[3])))
	end)
end, false)
AddStateBagChangeHandler(nil, nil, function(bag, key, value, source)
	print('bag change', bag, key, tostring(value))
end)
RegisterCommand('global_colour', function()
	print('global colour', tostring(GetStateBagValue('global', 'colour')))
end, false)
print('watcher ready')
"""

PLAYER, AUTOMOBILE, OBJECT, PED = 11, 0, 5, 6


def state_bag_update(bag, key, value):
    """A msgStateBag body: the bag id and the key, each a big-endian 16-bit length + 1, the bytes and a
    zero byte, then the packed value."""
    def field(text):
        return struct.pack(">H", len(text) + 1) + text.encode() + b"\0"
    return field(bag) + field(key) + msgpack.packb(value)

SHOW_IDS = re.compile(r"GLOBAL: (\d+)/(\d+) object IDs used/sent")


class EntitySyncTest(TandemCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-entities-"
    scratch_dir = SCRATCH_DIR
    script = WATCHER

    def test_ids_intake_the_creation_filter_and_lockdown(self):
        self.start("legacy")
        a = self.client("3300001", "a")
        b = self.client("3300002", "b")
        self.assertEqual(a.object_ids()[1], [(0, 63)])
        self.assertEqual(b.object_ids()[1], [(64, 63)])
        a.send("msgRequestObjectIds")
        ids, runs = a.object_ids()
        self.assertEqual(runs, [(128, 31)])
        self.assertEqual(ids, list(range(129, 161)))

        a.send_clones(Clones().timestamp(1000).create(0x1111, 1, PLAYER).create(0x2222, 2, AUTOMOBILE))
        frame, commands = a.acks()
        self.assertEqual(frame, 0)
        self.assertEqual(commands, [(5, 1000), (1, 1, 0x1111), (1, 2, 0x2222)])
        self.assertEqual(a.take_all("msgPackedAcks", settle=0.5), [], "exactly one answer")

        self.wait_until(lambda: len(self.watcher_lines("created")) == 2, "two creations announced")
        creating = [int(h) for h in self.watcher_lines("creating")]
        self.assertEqual(sorted(creating), sorted(int(h) for h in self.watcher_lines("created")))
        for handle in creating:
            self.assertGreaterEqual(handle, 0x20000)
            self.assertLess((handle - 0x20000) >> 8, 1500)

        # A taken id: acknowledged with the second client's uniqifier, refused, logged.
        b.send_clones(Clones().create(0x3333, 2, OBJECT))
        self.assertEqual(b.acks()[1], [(1, 2, 0x3333)])
        refusal = ("ProcessClonePacket: client %d b tried to create entity 2 (type 5), but this is already "
                   "owned by %d a (type 0). bad!" % (b.net_id, a.net_id))
        self.wait_until(lambda: refusal in self.log(), "the refusal's log line")

        # A cancelled creation is removed; a cancelled player stays.
        self.command("cancel_next", "will cancel")
        a.send_clones(Clones().create(0x4444, 3, AUTOMOBILE))
        self.wait_until(lambda: "RemoveClone: removing object 0 3\n" in self.log(), "the cancelled car's removal")
        self.command("cancel_next", "will cancel")
        b.send_clones(Clones().create(0x5555, 65, PLAYER))
        self.wait_until(lambda: len(self.watcher_lines("cancelling")) == 2, "the player's filter ran")
        self.assertEqual(b.acks()[1], [(1, 65, 0x5555)])
        self.assertNotIn("removing object 0 65\n", self.log())

        # Strict lockdown: the ped is refused and its deletion queued; a player is not.
        self.server.send("sv_entityLockdown strict")
        self.command("sv_entityLockdown", '"sv_entityLockdown" is "strict"')
        a.send_clones(Clones().create(0x6666, 4, PED))
        self.wait_until(lambda: "RemoveClone: removing object 0 4\n" in self.log(), "the ped's refusal")
        a.send_clones(Clones().create(0x7777, 5, PLAYER))
        self.wait_until(lambda: len(self.watcher_lines("creating")) == 5, "the player under lockdown")

        # After a frame index, answers carry that frame and only the end.
        a.take_all("msgPackedAcks")
        a.send_clones(Clones().frame_index(9))
        self.assertEqual(a.acks(), (9 << 8, []))
        a.send_clones(Clones().timestamp(2000).create(0x8888, 6, OBJECT))
        self.assertEqual(a.acks(), (9 << 8, []))

        # A bucket of its own locks down only its clients; the player moves with its client.
        self.server.send("sv_entityLockdown inactive")
        self.command("sv_entityLockdown", '"sv_entityLockdown" is "inactive"')
        self.command("lock_bucket 7 strict", "locked\t7\tstrict")
        self.command("move_player %d 7 %s" % (b.net_id, self.watcher_lines("creating")[3]), "player bucket")
        self.assertIn("player bucket\t7\t7", lines_on(self.server.output, "script:watcher"))
        b.send_clones(Clones().create(0x9999, 66, PED))
        self.wait_until(lambda: "RemoveClone: removing object 0 66\n" in self.log(), "the locked bucket's refusal")
        a.send_clones(Clones().create(0xAAAA, 7, PED))
        self.wait_until(lambda: len(self.watcher_lines("creating")) == 6, "bucket 0 is not locked down")

        # The cancelled car is collected by the world tick once no client has it in scope.
        self.wait_until(lambda: "FinalizeClone: finalizing object 3 (for reason Requested deletion)" in self.log(),
                        "the cancelled car's finalization")
        self.command("tandem_showObjectIds", "END OBJECT ID DUMP")
        used, sent = SHOW_IDS.search(self.server.output).groups()
        # 1, 2, 65, 5 and 7; the peds under lockdown, the taken id and the object under lockdown are not.
        self.assertEqual((int(used), int(sent)), (5, 160))
        self.assertRegex(self.server.output, r"a\S*: 4/96 object IDs used/sent")

    def test_a_client_changes_its_own_player_bag_but_not_the_global_one(self):
        self.start("legacy")
        a = self.client("3300004", "a")
        self.assertIsNotNone(a.object_ids())
        a.send("msgStateBag", state_bag_update("global", "colour", "red"))
        own = "player:%d" % a.net_id
        a.send("msgStateBag", state_bag_update(own, "colour", "blue"))
        # Updates are applied in order on one thread: once the second has reached Lua, the first was refused.
        changes = lambda: [line for line in lines_on(self.server.output, "script:watcher")  # noqa: E731
                           if line.startswith("bag change\t")]
        self.wait_until(lambda: "bag change\t%s\tcolour\tblue" % own in changes(),
                        "the update of a's own bag did not reach the handler")
        self.assertEqual([line for line in changes() if line.startswith("bag change\tglobal\t")], [])
        self.command("global_colour", "global colour")
        self.assertEqual(self.watcher_lines("global colour"), ["nil"])

    def test_tandem_on_carries_sixteen_bit_ids_and_refuses_the_invalid_one(self):
        self.start("on")
        a = self.client("3300003", "a", wide_ids=True)
        self.assertEqual(a.object_ids()[1], [(0, 3)], "big mode hands out 4")
        a.send_clones(Clones(wide_ids=True).create(0x0101, 0x1234, AUTOMOBILE).create(0x0202, 0xFFFF, AUTOMOBILE)
                      .remove(0xFFFE, 0x0303))
        self.assertEqual(a.acks()[1], [(1, 0x1234, 0x0101), (1, 0xFFFF, 0x0202), (3, 0xFFFE, 0x0303)])
        self.command("tandem_showObjectIds", "END OBJECT ID DUMP")
        self.assertEqual(SHOW_IDS.search(self.server.output).groups(), ("1", "4"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
