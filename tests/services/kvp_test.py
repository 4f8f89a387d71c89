#!/usr/bin/env python3
"""Resources' stored values end to end, on the real server and its database.

- Durability: a resource writes 10,000 values and prints as each write
  returns; the server is killed with SIGKILL in the middle; after a restart
  every value whose write had returned is there, byte for byte, and so are
  the unsynced values written before a FlushResourceKvp that returned.
- Every runtime (Lua 5.4, Lua 5.3, JavaScript, .NET) reaches the natives;
  resources using the same key names never see each other's values; a key
  that holds a zero byte is refused with a warning in each of them, where
  it would otherwise be cut short into another key.
- A find over a prefix gives the keys in order and sees the store as it
  was at its start while writes go on.
- A database that is locked, unreadable or corrupt is reported once with
  its path and reason, the server runs on, the natives warn, and the files
  stay as they were.
- Faults while the server runs: a disk (a small tmpfs, so as root) that
  fills up refuses writes with a report, and once it has room again the
  store writes again without a restart; a store folder removed under
  writes is reported within seconds and writes fail with that reason.
"""

import errno
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, compile_dotnet, lines_on, wait_for, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

LUA54_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
LUA53_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"
JS_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n"
DOTNET_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Kvp.net.dll'\n"

COUNT = 10000

# Each value differs from its neighbours in length and bytes, quotes and
# backslashes among them.
VALUE = r"""
local function valueOf(i)
	return ('%d:'):format(i) .. string.rep(string.char(33 + i % 90), i % 37 + 1) .. '"\\'
end
"""

WRITER = VALUE + r"""
Ostra.CreateThread(function()
	for i = 1, 50 do
		SetResourceKvpNoSync('flushed:' .. i, valueOf(i))
	end
	FlushResourceKvp()
	print('flushed')
	for i = 1, %(count)d do
		SetResourceKvp('value:' .. i, valueOf(i))
		print('wrote ' .. i)
		-- A few frames go by, so the kill lands in the middle.
		if i %% 50 == 0 then
			Ostra.Wait(0)
		end
	end
	print('all written')
end)
""" % {"count": COUNT}

CHECKER = VALUE + r"""
local missing, wrong, last = {}, 0, 0
for i = 1, %(count)d do
	local value = GetResourceKvpString('value:' .. i)
	if value == nil then
		missing[#missing + 1] = i
	elseif value ~= valueOf(i) then
		wrong = wrong + 1
	else
		last = i
	end
end
local flushed = 0
for i = 1, 50 do
	if GetResourceKvpString('flushed:' .. i) == valueOf(i) then
		flushed = flushed + 1
	end
end
print(('first missing %%s, last present %%d, wrong %%d, flushed %%d'):format(tostring(missing[1]), last, wrong,
	flushed))
""" % {"count": COUNT}

# The same calls in every runtime, by the natives' names.
LUA_ROUND = r"""
local me = GetCurrentResourceName()
SetResourceKvp('shared', me)
SetResourceKvpInt('whole', 42)
SetResourceKvpFloat('float', 0.5)
SetResourceKvpNoSync('later', me .. '-later')
SetResourceKvp('gone', 'x')
DeleteResourceKvp('gone')
print('round', GetResourceKvpString('shared'), GetResourceKvpInt('whole'), GetResourceKvpFloat('float'),
	GetResourceKvpString('later'), tostring(GetResourceKvpString('gone')),
	-- Another kind than stored gives the kind's zero.
	tostring(GetResourceKvpString('whole')), GetResourceKvpInt('shared'), GetResourceKvpFloat('whole'))
"""

JS_ROUND = r"""
const me = GetCurrentResourceName();
SetResourceKvp('shared', me);
SetResourceKvpInt('whole', 42);
SetResourceKvpFloat('float', 0.5);
SetResourceKvpNoSync('later', me + '-later');
SetResourceKvp('gone', 'x');
DeleteResourceKvp('gone');
console.log('round', GetResourceKvpString('shared'), GetResourceKvpInt('whole'), GetResourceKvpFloat('float'),
  GetResourceKvpString('later'), GetResourceKvpString('gone'), GetResourceKvpString('whole'),
  GetResourceKvpInt('shared'), GetResourceKvpFloat('whole'));
"""

DOTNET_ROUND = r"""
using System;
using Halvard.Core;

public class Kvp : BaseScript
{
    public Kvp()
    {
        API.SetResourceKvp("shared", "netres");
        API.SetResourceKvpInt("whole", 42);
        API.SetResourceKvpFloat("float", 0.5f);
        API.SetResourceKvpNoSync("later", "netres-later");
        API.SetResourceKvp("gone", "x");
        API.DeleteResourceKvp("gone");
        string gone = API.GetResourceKvpString("gone");
        string whole = API.GetResourceKvpString("whole");
        Print("round", API.GetResourceKvpString("shared"), API.GetResourceKvpInt("whole"),
            API.GetResourceKvpFloat("float"), API.GetResourceKvpString("later"),
            gone == null ? "nil" : gone, whole == null ? "nil" : whole,
            API.GetResourceKvpInt("shared"), API.GetResourceKvpFloat("whole"));
    }
}
"""

# A key with a zero byte would reach the natives cut short: "nul".
LUA_NUL = r"""
SetResourceKvp('nul', 'kept')
SetResourceKvp('nul\0tail', 'over')
SetResourceKvpNoSync('nul\0tail', 'over')
DeleteResourceKvp('nul\0tail')
print('nul', GetResourceKvpString('nul'), tostring(GetResourceKvpString('nul\0tail')), StartFindKvp('nul\0'))
"""

JS_NUL = r"""
SetResourceKvp('nul', 'kept');
SetResourceKvp('nul\0tail', 'over');
SetResourceKvpNoSync('nul\0tail', 'over');
DeleteResourceKvp('nul\0tail');
console.log('nul', GetResourceKvpString('nul'), GetResourceKvpString('nul\0tail'), StartFindKvp('nul\0'));
"""

DOTNET_NUL = r"""
using System;
using Halvard.Core;

public class Kvp : BaseScript
{
    public Kvp()
    {
        API.SetResourceKvp("nul", "kept");
        API.SetResourceKvp("nul\0tail", "over");
        API.SetResourceKvpNoSync("nul\0tail", "over");
        API.DeleteResourceKvp("nul\0tail");
        string cut = API.GetResourceKvpString("nul\0tail");
        Print("nul", API.GetResourceKvpString("nul"), cut == null ? "nil" : cut, API.StartFindKvp("nul\0"));
    }
}
"""

FINDER = r"""
for _, key in ipairs({ 'item:b', 'item:a', 'item:c', 'itemz', 'other' }) do
	SetResourceKvp(key, key)
end
SetResourceKvpNoSync('item:ab', 'waiting')
local handle = StartFindKvp('item:')
local first = FindKvp(handle)
-- Writes while the find runs are not in it.
SetResourceKvp('item:aa', 'new')
DeleteResourceKvp('item:c')
local rest = {}
while true do
	local key = FindKvp(handle)
	if not key then
		break
	end
	rest[#rest + 1] = key
end
EndFindKvp(handle)
print('find', first, table.concat(rest, ','), tostring(FindKvp(handle)))
local again, keys = StartFindKvp('item:'), {}
for key in function() return FindKvp(again) end do
	keys[#keys + 1] = key
end
print('again', table.concat(keys, ','))
-- Finds left open end with the resource; 64 at most are open.
local opened = 0
while StartFindKvp('') ~= -1 and opened < 100 do
	opened = opened + 1
end
print('open finds', opened)
"""


# Commands to write and read values of 1000 bytes by name; `fill` writes
# so many (past the room RocksDB keeps for its log ahead of need).
PUTTER = r"""
RegisterCommand('put', function(_, args)
	SetResourceKvp(args[1], string.rep('v', 1000))
	print('put ' .. args[1])
end, false)
RegisterCommand('fill', function(_, args)
	for i = 1, tonumber(args[2]) do
		SetResourceKvp(args[1] .. i, string.rep('v', 1000))
	end
	print('filled ' .. args[1])
end, false)
RegisterCommand('get', function(_, args)
	print(('get %s %s'):format(args[1], tostring(GetResourceKvpString(args[1]) == string.rep('v', 1000))))
end, false)
print('putter ready')
"""

# Writes on, a value a frame, while the folder is taken away.
STEADY_WRITER = r"""
Ostra.CreateThread(function()
	local i = 0
	while true do
		i = i + 1
		SetResourceKvp('steady:' .. i, tostring(i))
		if i == 20 then
			print('steady writing')
		end
		Ostra.Wait(0)
	end
end)
"""


def folder_digest(folder):
    """Every file below the folder with the hash of its bytes."""
    digest = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                digest[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return digest


class KvpServerTestCase(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-kvp-"
    scratch_dir = SCRATCH_DIR

    def start(self, config, *extra):
        write_tree(self.cwd, {"server.cfg": config})
        server = Server(self.binary, list(extra) + ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        return server

    def stop(self, server):
        server.signal(signal.SIGINT)
        code, _ = server.finish()
        self.assertEqual(code, 1, server.output)


class KvpTest(KvpServerTestCase):

    def test_every_write_that_returned_survives_a_kill(self):
        write_tree(self.cwd, {
            "resources/writer/kymanifest.lua": LUA54_MANIFEST,
            "resources/writer/server.lua": WRITER,
        })
        server = self.start("ensure writer\n")
        self.assertTrue(server.wait_for_output("wrote 1000", timeout=120), server.output)
        server.process.send_signal(signal.SIGKILL)
        server.process.wait(20)
        server.kill()
        written = [int(line.split()[1]) for line in lines_on(server.output, "script:writer")
                   if line.startswith("wrote ")]
        self.assertIn("flushed", lines_on(server.output, "script:writer"))
        self.assertNotIn("all written", server.output)
        last_returned = max(written)
        self.assertLess(last_returned, COUNT)

        # The same database, read by a resource of the same name.
        write_tree(self.cwd, {"resources/writer/server.lua": CHECKER})
        server = self.start("ensure writer\n")
        self.assertTrue(server.wait_for_output("first missing"), server.output)
        line = next(text for text in lines_on(server.output, "script:writer") if text.startswith("first missing"))
        words = line.replace(",", "").split()
        first_missing, last_present, wrong, flushed = words[2], int(words[5]), int(words[7]), int(words[9])
        self.assertEqual(wrong, 0, line)
        self.assertEqual(flushed, 50, line)
        self.assertGreaterEqual(last_present, last_returned, line)
        if first_missing != "nil":
            self.assertGreater(int(first_missing), last_returned, line)
        self.stop(server)

    def test_every_runtime_keeps_its_own_values_of_each_kind(self):
        write_tree(self.cwd, {
            "resources/lua54res/kymanifest.lua": LUA54_MANIFEST,
            "resources/lua54res/server.lua": LUA_ROUND,
            "resources/lua53res/kymanifest.lua": LUA53_MANIFEST,
            "resources/lua53res/server.lua": LUA_ROUND,
            "resources/jsres/kymanifest.lua": JS_MANIFEST,
            "resources/jsres/main.js": JS_ROUND,
            "resources/netres/kymanifest.lua": DOTNET_MANIFEST,
            "resources/marker/kymanifest.lua": LUA54_MANIFEST,
            "resources/marker/server.lua": "print('all started')\n",
        })
        folder = os.path.join(self.cwd, "resources", "netres")
        compile_dotnet(BIN_DIR, folder, "Kvp.net.dll", DOTNET_ROUND)
        server = self.start("ensure lua54res\nensure lua53res\nensure jsres\nensure netres\nensure marker\n")
        self.assertTrue(server.wait_for_output("all started"), server.output)
        self.assertTrue(server.wait_for_output("script:netres] round"), server.output)
        output = server.output
        for name in ("lua54res", "lua53res"):
            self.assertIn("round\t%s\t42\t0.5\t%s-later\tnil\tnil\t0\t0.0" % (name, name),
                          lines_on(output, "script:" + name), output)
        self.assertIn("round jsres 42 0.5 jsres-later null null 0 0", lines_on(output, "script:jsres"), output)
        self.assertIn("round\tnetres\t42\t0.5\tnetres-later\tnil\tnil\t0\t0", lines_on(output, "script:netres"),
                      output)
        self.assertNotIn("NON-EXISTENT NATIVE", output)
        self.stop(server)

    def test_a_key_with_a_zero_byte_is_refused_in_every_runtime(self):
        typed = LUA54_MANIFEST + "use_experimental_kyv2_oal 'yes'\n"
        write_tree(self.cwd, {
            "resources/lua54nul/kymanifest.lua": LUA54_MANIFEST,
            "resources/lua54nul/server.lua": LUA_NUL,
            "resources/typednul/kymanifest.lua": typed,
            "resources/typednul/server.lua": LUA_NUL,
            "resources/lua53nul/kymanifest.lua": LUA53_MANIFEST,
            "resources/lua53nul/server.lua": LUA_NUL,
            "resources/jsnul/kymanifest.lua": JS_MANIFEST,
            "resources/jsnul/main.js": JS_NUL,
            "resources/netnul/kymanifest.lua": DOTNET_MANIFEST,
        })
        compile_dotnet(BIN_DIR, os.path.join(self.cwd, "resources", "netnul"), "Kvp.net.dll", DOTNET_NUL)
        names = ("lua54nul", "typednul", "lua53nul", "jsnul", "netnul")
        server = self.start("".join("ensure %s\n" % name for name in names))
        self.assertTrue(wait_for(lambda: all(lines_on(server.output, "script:" + name) for name in names), timeout=60),
                        server.output)
        output = server.output
        for name in names:
            with self.subTest(runtime=name):
                expected = "nul kept null -1" if name == "jsnul" else "nul\tkept\tnil\t-1"
                self.assertEqual(lines_on(output, "script:" + name), [expected], output)
                warnings = [line for line in lines_on(output, "kvp") if line.startswith("Warning: Resource %s:" % name)]
                # Set, its unsynced form, Delete and Get refused for the key,
                # StartFindKvp for the prefix.
                self.assertEqual(warnings.count("Warning: Resource %s: the key \"nul\\0...\" holds a zero byte and is "
                                                "refused." % name), 4, output)
                self.assertIn("Warning: Resource %s: the prefix \"nul\\0...\" holds a zero byte and is refused." % name,
                              warnings)
        self.stop(server)

    def test_a_find_sees_its_prefix_in_order_as_it_was_at_its_start(self):
        write_tree(self.cwd, {
            "resources/finder/kymanifest.lua": LUA54_MANIFEST,
            "resources/finder/server.lua": FINDER,
        })
        server = self.start("ensure finder\n")
        self.assertTrue(server.wait_for_output("open finds"), server.output)
        lines = lines_on(server.output, "script:finder")
        self.assertIn("find\titem:a\titem:ab,item:b,item:c\tnil", lines)
        self.assertIn("again\titem:a,item:aa,item:ab,item:b", lines)
        self.assertIn("open finds\t63", lines)
        self.assertIn("Resource finder: 64 finds are open already", server.output)
        # A restart ends the old finds (the one left open above among them):
        # as many open again.
        server.send("restart finder")
        self.assertTrue(wait_for(lambda: lines_on(server.output, "script:finder").count("open finds\t63") == 2),
                        server.output)
        self.stop(server)

    def assert_store_refused(self, server, path, reason):
        self.assertTrue(server.wait_for_output("after refusal"), server.output)
        output = server.output
        errors = [line for line in lines_on(output, "kvp") if "could not be opened" in line]
        self.assertEqual(len(errors), 1, output)
        self.assertIn("The key-value store at %s could not be opened: " % path, errors[0])
        self.assertIn(reason, errors[0])
        self.assertIn("Warning: Resource user: stored values are refused, as the key-value store at %s is not "
                      "open." % path, lines_on(output, "kvp"))
        self.assertIn("after refusal\tnil\t0", lines_on(output, "script:user"))

    def test_a_database_that_cannot_open_is_reported_and_left_as_it_was(self):
        user = "SetResourceKvp('k', 'v')\nprint('after refusal', tostring(GetResourceKvpString('k')), " \
               "GetResourceKvpInt('k'))\n"
        write_tree(self.cwd, {
            "resources/user/kymanifest.lua": LUA54_MANIFEST,
            "resources/user/server.lua": "SetResourceKvp('k', 'v')\nprint('stored')\n",
        })
        db = os.path.join(self.cwd, "shared-db")
        first = self.start("ensure user\n", "+set", "sv_kvpDatabasePath", db)
        self.assertTrue(first.wait_for_output("stored"), first.output)

        # Locked: the first server still has it open.
        write_tree(self.cwd, {"resources/user/server.lua": user})
        before = folder_digest(db)
        second = self.start("ensure user\n", "+set", "sv_kvpDatabasePath", db)
        self.assert_store_refused(second, db, "LOCK")
        self.stop(second)
        self.assertEqual(folder_digest(db), before)
        self.stop(first)

        # Corrupt: its CURRENT names a manifest that is not there.
        with open(os.path.join(db, "CURRENT"), "w") as f:
            f.write("MANIFEST-424242\n")
        before = folder_digest(db)
        corrupt = self.start("ensure user\n", "+set", "sv_kvpDatabasePath", db)
        self.assert_store_refused(corrupt, db, "MANIFEST-424242")
        self.stop(corrupt)
        self.assertEqual(folder_digest(db), before)

        # Unreadable: the path is a file, not a folder (the tests run as a
        # user whom permissions do not stop).
        blocker = os.path.join(self.cwd, "db")
        with open(blocker, "w") as f:
            f.write("not a database")
        unreadable = self.start("ensure user\n")
        self.assert_store_refused(unreadable, blocker, "")
        self.stop(unreadable)
        with open(blocker) as f:
            self.assertEqual(f.read(), "not a database")


class KvpFaultsTest(KvpServerTestCase):
    """The store's faults while the server runs."""

    def put(self, server, key):
        server.send("put " + key)
        self.assertTrue(server.wait_for_output("put " + key), server.output)

    def assert_got(self, server, key, present):
        server.send("get " + key)
        self.assertTrue(server.wait_for_output("get %s %s" % (key, "true" if present else "false")), server.output)

    def test_a_full_disk_refuses_writes_and_the_store_writes_again_once_it_has_room(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        disk = os.path.join(self.cwd, "disk")
        os.mkdir(disk)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", disk], check=True)

        def unmount():
            self._stop_servers()
            subprocess.run(["umount", disk], check=True)
        self.addCleanup(unmount)
        db = os.path.join(disk, "db")
        write_tree(self.cwd, {
            "resources/putter/kymanifest.lua": LUA54_MANIFEST,
            "resources/putter/server.lua": PUTTER,
        })
        server = self.start("ensure putter\n", "+set", "sv_kvpDatabasePath", db)
        self.assertTrue(server.wait_for_output("putter ready"), server.output)
        self.put(server, "before")

        # Fill the disk to its last byte.
        filler = os.path.join(disk, "filler")
        with open(filler, "wb") as f:
            try:
                while True:
                    f.write(b"f" * 65536)
                    f.flush()
            except OSError as error:
                self.assertEqual(error.errno, errno.ENOSPC)
        server.send("fill full 3000")
        self.assertTrue(server.wait_for_output("filled full"), server.output)
        self.assertTrue(server.wait_for_output("Resource putter: 1 stored values were not written: IO error: No "
                                               "space left on device"), server.output)
        failures = [line for line in lines_on(server.output, "kvp") if "cannot write" in line]
        self.assertEqual(len(failures), 1, server.output)
        self.assertIn("Error: The key-value store at %s cannot write: IO error: No space left on device" % db,
                      failures[0])
        # The first refused write is told, the others counted.
        self.assertEqual(server.output.count("stored values were not written"), 1, server.output)
        # Reads go on.
        self.assert_got(server, "before", True)

        os.unlink(filler)
        self.assertTrue(server.wait_for_output("The key-value store at %s writes again; " % db, timeout=30),
                        server.output)
        resumed = next(line for line in lines_on(server.output, "kvp") if "writes again; " in line)
        refused = int(resumed.split("writes again; ")[1].split()[0])
        self.assertGreater(refused, 0, resumed)
        self.put(server, "after")
        self.stop(server)
        self.assertEqual(server.output.count("stored values were not written"), 1, server.output)

        server = self.start("ensure putter\n", "+set", "sv_kvpDatabasePath", db)
        self.assertTrue(server.wait_for_output("putter ready"), server.output)
        self.assert_got(server, "before", True)
        # The last ones of the fill were refused.
        self.assert_got(server, "full3000", False)
        self.assert_got(server, "after", True)
        self.stop(server)

    def test_a_folder_removed_under_writes_is_reported_and_writes_fail_with_that_reason(self):
        db = os.path.join(self.cwd, "db")
        write_tree(self.cwd, {
            "resources/steady/kymanifest.lua": LUA54_MANIFEST,
            "resources/steady/server.lua": STEADY_WRITER,
            "resources/putter/kymanifest.lua": LUA54_MANIFEST,
            "resources/putter/server.lua": PUTTER,
        })
        server = self.start("ensure steady\nensure putter\n")
        self.assertTrue(server.wait_for_output("steady writing"), server.output)
        shutil.rmtree(db)
        self.assertTrue(server.wait_for_output("Error: The key-value store at %s is lost: its folder was removed or "
                                               "replaced while the server ran" % db, timeout=10), server.output)
        self.assertTrue(server.wait_for_output("Resource steady: 1 stored values were not written: its folder %s "
                                               "was removed or replaced while the server ran" % db), server.output)
        self.put(server, "later")
        self.put(server, "later2")
        self.assertTrue(server.wait_for_output("Resource putter: 1 stored values were not written: its folder"),
                        server.output)
        self.assertEqual(server.output.count("is lost"), 1, server.output)
        # Once per resource, though the steady one writes on every frame.
        self.assertEqual(server.output.count("stored values were not written"), 2, server.output)
        self.stop(server)

        # A restart opens a store afresh in its place.
        server = self.start("ensure putter\n")
        self.assertTrue(server.wait_for_output("putter ready"), server.output)
        self.put(server, "fresh")
        self.assert_got(server, "fresh", True)
        self.assertNotIn("not written", server.output)
        self.stop(server)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
