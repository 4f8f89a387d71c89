#!/usr/bin/env python3
"""State bags from Lua, end to end.

A resource on the real QuovanServer sets, reads, lists and tests keys of the
server's "global" bag and watches changes with a key filter, a bag filter
and none; stopping the resource removes its handlers.
"""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, lines_on  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

# Every change payload is printed as bag, key, value, source, replicated.
WATCHER = """
local function show(tag)
	return function(bag, key, value, source, replicated)
		print(tag, bag, key, tostring(value), source, tostring(replicated))
	end
end
AddStateBagChangeHandler('colour', nil, show('by-key'))
AddStateBagChangeHandler(nil, 'global', show('by-bag'))
local removed = AddStateBagChangeHandler(nil, nil, show('removed'))
RemoveStateBagChangeHandler(removed)
RemoveStateBagChangeHandler(removed)
RemoveStateBagChangeHandler(-1)

local function set(key, value, replicated)
	local packed = msgpack.pack(value)
	return SetStateBagValue('global', key, packed, #packed, replicated)
end

print('missing bag', tostring(SetStateBagValue('nobag', 'k', msgpack.pack(1), 1, true)))
print('set', tostring(set('colour', 'blue', true)), tostring(set('size', 3, false)))
print('set again', tostring(set('colour', 'blue', true)))
Ostra.CreateThread(function()
	Ostra.Wait(100)
	print('value', GetStateBagValue('global', 'colour'), GetStateBagValue('global', 'size'))
	print('absent', tostring(GetStateBagValue('global', 'nothing')), tostring(GetStateBagValue('nobag', 'colour')))
	print('keys', table.concat(GetStateBagKeys('global'), ','), #GetStateBagKeys('nobag'))
	print('has', tostring(StateBagHasKey('global', 'colour')), tostring(StateBagHasKey('global', 'Colour')))
	local nil_value = string.char(0xC0)
	SetStateBagValue('global', 'size', nil_value, 1, true)
	Ostra.Wait(100)
	print('after erase', tostring(StateBagHasKey('global', 'size')), table.concat(GetStateBagKeys('global'), ','))
	print('watcher ready')
end)
"""

# Sets a key after the watcher has stopped: no handler of it may run.
SETTER = """
local packed = msgpack.pack('red')
SetStateBagValue('global', 'colour', packed, #packed, true)
print('setter done')
"""

CONFIG = "ensure watcher\n"

# Started by the configuration, while the server starts: with a change
# handler connected, what the main chunk sets it reads back at once.
AT_START = """
AddStateBagChangeHandler(nil, 'global', function(bag, key, value)
	print('start handler', key, tostring(value))
end)
local packed = msgpack.pack('early')
print('start set', tostring(SetStateBagValue('global', 'phase', packed, #packed, true)))
print('start read', tostring(GetStateBagValue('global', 'phase')), tostring(StateBagHasKey('global', 'phase')),
	table.concat(GetStateBagKeys('global'), ','))
local erased = string.char(0xC0)
SetStateBagValue('global', 'phase', erased, 1, true)
print('start erased', tostring(StateBagHasKey('global', 'phase')))
"""



class StateBagsTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-bags-"
    scratch_dir = SCRATCH_DIR

    def wait_for(self, text):
        self.assertTrue(self.server.wait_for_output(text), self.server.output)

    def run_command(self, command, printed):
        before = self.server.output.count(printed)
        self.server.send(command)
        deadline = time.monotonic() + 20
        while self.server.output.count(printed) == before and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertGreater(self.server.output.count(printed), before, self.server.output)

    def test_a_resource_reads_sets_and_watches_the_global_bag(self):
        tree = {
            "resources/watcher/kymanifest.lua": MANIFEST,
            "resources/watcher/server.lua": WATCHER,
            "resources/setter/kymanifest.lua": MANIFEST,
            "resources/setter/server.lua": SETTER,
        }
        for relative, text in tree.items():
            path = os.path.join(self.cwd, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(CONFIG)
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.wait_for("watcher ready")
        watcher = lines_on(self.server.output, "script:watcher")

        self.assertIn("missing bag\tfalse", watcher)
        self.assertIn("set\ttrue\ttrue", watcher)
        self.assertIn("value\tblue\t3", watcher)
        self.assertIn("absent\tnil\tnil", watcher)
        self.assertIn("keys\tcolour,size\t0", watcher)
        self.assertIn("has\ttrue\tfalse", watcher)
        self.assertIn("after erase\tfalse\tcolour", watcher)

        changes = [line for line in watcher if line.split("\t")[0] in ("by-key", "by-bag", "removed")]
        self.assertEqual(changes, [
            "by-key\tglobal\tcolour\tblue\t0\ttrue",
            "by-bag\tglobal\tcolour\tblue\t0\ttrue",
            "by-bag\tglobal\tsize\t3\t0\tfalse",
            # Setting the same value again still runs the handlers.
            "by-key\tglobal\tcolour\tblue\t0\ttrue",
            "by-bag\tglobal\tcolour\tblue\t0\ttrue",
            "by-bag\tglobal\tsize\tnil\t0\ttrue",
        ])

        self.run_command("stop watcher", "Stopping resource watcher")
        self.run_command("start setter", "setter done")
        self.server.process.send_signal(signal.SIGINT)
        self.server.finish()
        after_stop = self.server.output.split("Stopping resource watcher", 1)[1]
        self.assertNotIn("by-key", after_stop)
        self.assertNotIn("by-bag", after_stop)

    def test_a_value_set_while_the_server_starts_is_readable_at_once(self):
        path = os.path.join(self.cwd, "resources", "early")
        os.makedirs(path)
        with open(os.path.join(path, "kymanifest.lua"), "w") as f:
            f.write(MANIFEST)
        with open(os.path.join(path, "server.lua"), "w") as f:
            f.write(AT_START)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write("ensure early\n")
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.wait_for("start erased")
        self.wait_for("start handler\tphase\tnil")
        early = lines_on(self.server.output, "script:early")

        self.assertIn("start set\ttrue", early)
        self.assertIn("start read\tearly\ttrue\tphase", early)
        self.assertIn("start erased\tfalse", early)
        # Each change reaches the handler once, in order.
        handled = [line for line in early if line.startswith("start handler")]
        self.assertEqual(handled, ["start handler\tphase\tearly", "start handler\tphase\tnil"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
