#!/usr/bin/env python3
"""The `backup` console command end to end.

A resource writes stored values on every frame, synced and not, while the
operator backs up; the server is then stopped, its state replaced by the
backup as the README says, and started again: every value written before the
backup is there, and the ban list is the one of that moment. Folders a
backup must not go to are refused, and leave nothing behind.
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, wait_for, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

PROBE = """
if GetConvar('probe_mode', 'write') == 'write' then
	local n = 0
	Ostra.CreateThread(function()
		while true do
			for i = 1, 199 do
				n = n + 1
				SetResourceKvpNoSync('k' .. n, tostring(n))
			end
			n = n + 1
			SetResourceKvp('k' .. n, tostring(n))
			print('wrote ' .. n)
			Ostra.Wait(0)
		end
	end)
else
	local expected = tonumber(GetConvar('probe_expect', '0'))
	local missing = 0
	for i = 1, expected do
		if GetResourceKvpString('k' .. i) ~= tostring(i) then
			missing = missing + 1
		end
	end
	print('checked ' .. expected .. ' missing ' .. missing)
end
print('probe ready')
"""
TREE = {
    "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
    "resources/probe/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n",
    "resources/probe/server.lua": PROBE,
}


class BackupTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-backup-"
    scratch_dir = SCRATCH_DIR

    def start(self, extra=""):
        write_tree(self.cwd, TREE)
        port = free_port()
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write('endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n%sensure probe\n'
                    % (port, port, extra))
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("probe ready"), server.output)
        return server

    def stop(self, server):
        server.send("quit")
        server.finish(60)

    def test_a_backup_under_write_load_restores_every_value_written_before_it(self):
        server = self.start()
        server.send("ban ip:192.0.2.1 before the backup")
        self.assertTrue(server.wait_for_output("wrote 4000"), server.output)
        server.send("backup backups/monday")
        self.assertTrue(server.wait_for_output("Backup written to "), server.output)
        # Changes after the backup's moment are not in it.
        server.send("ban ip:192.0.2.2 after the backup")
        self.assertTrue(server.wait_for_output("after the backup"), server.output)
        self.stop(server)

        output = server.output
        taken = output.index("Backing up to %s the stored values and 1 bans as they are now."
                             % os.path.join(self.cwd, "backups", "monday"))
        written = [int(n) for n in re.findall(r"wrote (\d+)", output[:taken])]
        self.assertTrue(written, output)
        flushed = max(written)
        after = [int(n) for n in re.findall(r"wrote (\d+)", output[taken:])]
        self.assertTrue(after and max(after) > flushed, "the writes did not go on while the backup was written")

        backup = os.path.join(self.cwd, "backups", "monday")
        self.assertEqual(sorted(os.listdir(backup)), ["bans.json", "db"])
        self.assertEqual(os.stat(backup).st_mode & 0o777, 0o700)
        self.assertFalse([name for name in os.listdir(os.path.join(self.cwd, "backups")) if ".part-" in name])
        self.assertFalse([name for name in os.listdir(self.cwd) if ".backup-" in name])

        # The restore the README gives: the server stopped, its state
        # replaced by the backup's, the journal of later ban changes gone.
        shutil.rmtree(os.path.join(self.cwd, "db"))
        shutil.copytree(os.path.join(backup, "db"), os.path.join(self.cwd, "db"))
        shutil.copy(os.path.join(backup, "bans.json"), os.path.join(self.cwd, "bans.json"))
        journal = os.path.join(self.cwd, "bans.json.journal")
        if os.path.exists(journal):
            os.remove(journal)

        server = self.start("set probe_mode check\nset probe_expect %d\n" % flushed)
        self.assertIn("checked %d missing 0" % flushed, server.output)
        listed = len(server.output)
        server.send("banlist")
        self.assertTrue(wait_for(lambda: "before the backup" in server.output[listed:]), server.output)
        self.assertNotIn("after the backup", server.output[listed:])
        self.stop(server)

    def test_a_backup_goes_only_to_a_new_or_empty_folder(self):
        server = self.start()
        os.makedirs(os.path.join(self.cwd, "taken"))
        with open(os.path.join(self.cwd, "taken", "keep.txt"), "w") as f:
            f.write("mine\n")
        with open(os.path.join(self.cwd, "a-file"), "w") as f:
            f.write("not a folder\n")
        os.makedirs(os.path.join(self.cwd, "empty"))
        cases = [
            ("backup taken", "Could not back up to %s: something is there already" % os.path.join(self.cwd, "taken")),
            ("backup a-file", "Could not back up to %s: something is there already" % os.path.join(self.cwd, "a-file")),
            ("backup a-file/inner", "Could not back up to %s: could not make " % os.path.join(self.cwd, "a-file", "inner")),
            ("backup", "Argument count mismatch (passed 0, wanted 1)"),
            ('backup ""', "backup takes the folder to write the backup to"),
            ("backup empty", "Backup written to %s" % os.path.join(self.cwd, "empty")),
        ]
        for command, said in cases:
            with self.subTest(command=command):
                server.send(command)
                self.assertTrue(server.wait_for_output(said), server.output)
        self.assertEqual(os.listdir(os.path.join(self.cwd, "taken")), ["keep.txt"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.cwd, "empty"))), ["bans.json", "db"])
        leftovers = [name for name in os.listdir(self.cwd) if ".part-" in name or ".backup-" in name]
        self.assertEqual(leftovers, [])
        self.stop(server)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
