"""A QuovanServer in Tandem mode with one Lua resource, and fake game
clients connected to it: the shared frame of the entity-sync end-to-end
tests. Run with /usr/bin/python3."""

import itertools
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, finished_lines, free_port, lines_on, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import MSG, Clones, GameClient  # noqa: E402

SECRET = "test-secret"
MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

# A dropped game event shows only by its absence: this is how long one that
# passed takes to come through on a busy machine. A longer stall can hide a
# wrong pass, never fail a sound server: each event's id is its own, so one
# that comes late is not counted for the next.
DROPPED_AFTER = 0.8


class TandemCase(ServerTestCase):
    """A subclass sets bin_dir, scratch_prefix, scratch_dir and the resource's script, which prints
    'watcher ready' once loaded."""

    script = ""
    # The process's event ids: every relayed game event has one of its own.
    event_ids = itertools.count(1)

    def start(self, tandem, settings=(), extra_args=(), resources=None):
        """resources: more resources, {name: {file name: text}}, started before the watcher."""
        self.port = free_port()
        lines = ['endpoint_add_tcp "127.0.0.1:%d"' % self.port, 'endpoint_add_udp "127.0.0.1:%d"' % self.port,
                 'set sv_secret "%s"' % SECRET, 'set tandem_logFile "tandem.log"']
        lines += ["set %s %s" % setting for setting in settings]
        files = {}
        for name, contents in (resources or {}).items():
            files.update({"resources/%s/%s" % (name, file): text for file, text in contents.items()})
            lines.append("ensure " + name)
        lines.append("ensure watcher")
        files.update({
            "resources/watcher/kymanifest.lua": MANIFEST,
            "resources/watcher/server.lua": self.script,
            "server.cfg": "\n".join(lines) + "\n",
        })
        write_tree(self.cwd, files)
        self.server = Server(self.binary, ["+set", "tandem", tandem, *extra_args, "+exec", "server.cfg"], self.cwd,
                             stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("watcher ready"), self.server.output)
        self.assertTrue(wait_for_tcp_port(self.port), "no TCP endpoint\n" + self.server.output)
        with open(os.path.join(self.bin_dir, "ostra", "stategta5", "clone-dictionary.bin"), "rb") as f:
            self.dictionary = f.read()

    def client(self, guid, name, wide_ids=False):
        client = GameClient(self.port, self.port, SECRET, guid, name, self.dictionary, wide_ids).connect()
        self.addCleanup(client.close)
        return client

    def clients_with_ids(self, *guids):
        """Clients a, b, ... of these guids, each once it has its object ids
        and has heard a clone frame: a client reports the frames it missed by
        the gap they leave, and a lost first frame leaves none, so a test
        makes nothing before every client has heard one."""
        clients = [self.client(guid, chr(ord("a") + i)) for i, guid in enumerate(guids)]
        for client in clients:
            self.assertIsNotNone(client.object_ids())
            self.assertTrue(client.wait_for_clone_frame(), "no clone frame for " + client.name)
        return clients

    def spawn(self, client, uniqifier, object_id, entity_type, body):
        """The script handle of the client's new entity, from the line 'created HANDLE' that the
        script prints on entityCreated."""
        before = len(self.watcher_lines("created"))
        client.send_clones(Clones().timestamp(1000).create(uniqifier, object_id, entity_type)
                           .sync(uniqifier, object_id, body))
        self.wait_until(lambda: len(self.watcher_lines("created")) > before, "no entityCreated for %d" % object_id)
        return self.watcher_lines("created")[before]

    def watcher_lines(self, tag):
        return [line.split("\t")[1] for line in lines_on(self.server.output, "script:watcher")
                if line.startswith(tag + "\t")]

    def wait_until(self, condition, what, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.02)
        self.fail("%s\n%s" % (what, self.server.output))

    def relayed(self, sender, target, message_of, timeout):
        """Whether the network game event message_of(event_id), sent by sender now, reaches target within the
        timeout. Its event id (forwarded after the sender's net id) is its own, so a copy of an earlier event
        that passed but came late is never taken for it."""
        event_id = next(self.event_ids)
        sender.send("msgNetGameEvent", message_of(event_id))
        prefix = struct.pack("<I", MSG["msgNetGameEvent"])
        return target.wait_for(lambda p: p[:4] == prefix and struct.unpack_from("<H", p, 6)[0] == event_id,
                               timeout) is not None

    def assert_relayed(self, sender, target, message_of, reaches, what):
        """A passing event is waited for until it comes; a dropped one is given DROPPED_AFTER seconds."""
        self.assertEqual(self.relayed(sender, target, message_of, 20.0 if reaches else DROPPED_AFTER), reaches,
                         "%s\n%s" % (what, self.server.output))

    def move_to_bucket(self, client, bucket):
        """Moves the client's player to a routing bucket through the watcher script's move_player
        command, and waits until its bucket_of command reports the new bucket."""
        self.server.send("move_player %d %d" % (client.net_id, bucket))
        wanted = "%d=%d" % (client.net_id, bucket)

        def moved():
            self.server.send("bucket_of %d" % client.net_id)
            time.sleep(0.1)
            return wanted in self.watcher_lines("bucket")
        self.wait_until(moved, "client %d did not move to bucket %d" % (client.net_id, bucket))

    def log(self):
        try:
            with open(os.path.join(self.cwd, "tandem.log")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def command(self, line, printed):
        """Runs a console line and waits until a finished line holds the printed text (a print may
        reach the pipe in pieces, and lines_on reads finished lines only)."""
        def finished():
            return finished_lines(self.server.output).count(printed)
        before = finished()
        self.server.send(line)
        self.wait_until(lambda: finished() > before, "no %r after %r" % (printed, line))
