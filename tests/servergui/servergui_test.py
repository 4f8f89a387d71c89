#!/usr/bin/env python3
"""The server GUI end to end under Xvfb.

The real QuovanServer opens its console window on a private X display: the
title follows sv_hostname, a command typed into the window runs on the main
loop, svgui closes and reopens it, developer menu entries and tool windows
set at the server's console change what is drawn, and a connected game
client shows in the player list and its player in the object viewer.
Without a display there is no svgui.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, lines_on, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import Clones, GameClient, player_position_body  # noqa: E402
from virtual_display import VirtualDisplay, changed_box, distinct_colours, pixels_near  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "test-secret"
MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
REOPEN_HINT = "You can reopen the server GUI using the command"
# The colour the console draws "^1" text in (the text console's bright red).
MARKER_RED = (255, 85, 85)
# The input line's text cursor blinks: captures are compared above it.
INPUT_LINE_ROWS = 48
PLAYER = 11
# What an ImGui window with nothing in it takes of a capture's width (its
# minimum size with the border); the viewer's owner node alone is wider
# than twice that.
EMPTY_WINDOW_WIDTH = 64


class ServerGuiTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR
    scratch_prefix = "quovan-servergui-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.display = VirtualDisplay()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        super().tearDownClass()

    def start(self, hostname, env, settings=()):
        self.port = free_port()
        lines = ['endpoint_add_tcp "127.0.0.1:%d"' % self.port, 'endpoint_add_udp "127.0.0.1:%d"' % self.port,
                 'set sv_secret "%s"' % SECRET, 'set sv_hostname "%s"' % hostname]
        lines += ["set %s %s" % setting for setting in settings]
        lines.append("ensure watcher")
        write_tree(self.cwd, {
            "resources/watcher/kymanifest.lua": MANIFEST,
            # A script error's colours: "^1" bright red up to "^7".
            "resources/watcher/server.lua": "print('^1HHHH IIII MMMM^7 watcher ready')\n",
            "server.cfg": "\n".join(lines) + "\n",
        })
        server = Server(self.binary, ["+set", "tandem", "legacy", "+set", "svgui_disable", "false",
                                      "+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE, env=env)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("watcher ready"), server.output)
        self.assertTrue(wait_for_tcp_port(self.port), "no TCP endpoint\n" + server.output)
        return server

    def window(self, server, title):
        window = self.display.find_window(title)
        self.assertIsNotNone(window, "no window titled %r\n%s" % (title, server.output))
        return window

    def setUp(self):
        super().setUp()
        self.pause = time.sleep

    def settled(self, window):
        return self.display.settled_capture(window, INPUT_LINE_ROWS, pause=self.pause)

    def changes(self, server, window, before, what):
        self.assertTrue(self.display.wait_for_change(window, before, ignore_bottom=INPUT_LINE_ROWS, pause=self.pause),
                        "%s changed nothing\n%s" % (what, server.output))
        return self.settled(window)

    def test_window_title_typing_svgui_and_tool_windows(self):
        server = self.start("gui-first", self.display.env())
        window = self.window(server, "gui-first$")
        title = self.display.run("xdotool", "getwindowname", window).stdout.decode().strip()
        self.assertRegex(title, r"^Quovan Server \(QuovanServer/[^)]*\) - gui-first$")
        deadline = time.monotonic() + 20
        while distinct_colours(self.display.capture(window)) <= 2 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertGreater(distinct_colours(self.display.capture(window)), 2, "the window is blank")
        # The watcher's "^1" line is drawn in red, as the text console shows
        # it; no other part of the window has that colour.
        deadline = time.monotonic() + 20
        while pixels_near(self.display.capture_colours(window), MARKER_RED) < 20 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertGreaterEqual(pixels_near(self.display.capture_colours(window), MARKER_RED), 20,
                                "no red text\n" + server.output)

        # Typed into the window: runs on svMain, so the title follows.
        self.display.type_into(window, "set sv_hostname gui-typed")
        window = self.window(server, "gui-typed$")

        # The tool windows' variables are set at the server's console as
        # any other setting is. The viewer, shown before anything exists,
        # stays a bare square: ImGui sizes a new window to its first frames,
        # and the viewer's first draw only starts its refresh clock.
        capture = self.settled(window)
        server.send('devgui_cmd "Zmenu/Say hi" "sv_hostname"')
        capture = self.changes(server, window, capture, "a devgui_cmd entry")
        server.send("set netobjviewer true")
        capture = self.changes(server, window, capture, "set netobjviewer true")
        server.send("set svplayerlist true")
        capture = self.changes(server, window, capture, "set svplayerlist true")

        # A real client adds a row. From here on every wait keeps the client
        # answering: a peer that leaves the server's packets unacknowledged
        # is dropped after 30 s, and its entities with it.
        with open(os.path.join(BIN_DIR, "ostra", "stategta5", "clone-dictionary.bin"), "rb") as f:
            dictionary = f.read()
        client = GameClient(self.port, self.port, SECRET, "4200001", "gui-player", dictionary).connect()
        self.addCleanup(client.close)
        self.pause = lambda seconds: client.pump(int(seconds * 1000))
        ids = client.object_ids()
        self.assertIsNotNone(ids, "no object ids\n" + server.output)
        self.changes(server, window, capture, "a connected client")

        # The client's player, taken in once the server answers its creation.
        object_id = ids[0][0]
        client.send_clones(Clones().timestamp(1000).create(0x4242, object_id, PLAYER)
                           .sync(0x4242, object_id, player_position_body(12, 34)))
        acks = client.acks()
        self.assertIsNotNone(acks, "the creation was not answered\n" + server.output)
        self.assertIn((1, object_id, 0x4242), acks[1])
        # The row's time online ticks: the list is closed. The viewer is
        # hidden too, so that it is created afresh in the window opened
        # below and sized to the table of its first frames.
        server.send("set svplayerlist false")
        server.send("set netobjviewer false")
        self.changes(server, window, capture, "closing the player list and the viewer")

        # svgui from standard input closes the window after its frame, prints
        # the hint, and opens it again.
        server.send("svgui")
        self.assertTrue(server.wait_for_output(REOPEN_HINT), server.output)
        self.assertTrue(self.display.window_gone(window), "the window stayed\n" + server.output)
        # The tool windows' placement is kept, beside the saved settings; put
        # aside here, so that the viewer below opens afresh.
        placement = os.path.join(self.cwd, "console-window.ini")
        with open(placement) as f:
            kept = f.read()
        for title in ("[Window][Network Object Viewer]", "[Window][Player List]"):
            self.assertIn(title, kept)
        os.unlink(placement)
        server.send("svgui")
        window = self.window(server, "gui-typed$")
        # A new ImGui window is hidden in its first frame, and on a busy
        # machine two captures can fall within one slow frame. A line printed
        # to the console's log proves that later frames were drawn, so the
        # capture after it is the window as it stays.
        opened = self.settled(window)
        server.send("frames_drawn")
        base = self.changes(server, window, opened, "a line printed to the log")

        # The viewer's first draw rebuilds a table older than its refresh
        # period, so it opens sized to the player's owner, wider than twice
        # an empty window.
        server.send("set netobjviewer true")
        deadline = time.monotonic() + 20
        width = 0
        while width <= 2 * EMPTY_WINDOW_WIDTH and time.monotonic() < deadline:
            self.pause(0.1)
            box = changed_box(base, self.display.capture(window), INPUT_LINE_ROWS)
            width = box[2] - box[0] if box else 0
        self.assertGreater(width, 2 * EMPTY_WINDOW_WIDTH, "the viewer shows no entity\n" + server.output)

        shown = self.settled(window)
        server.send("set resmon true")
        self.changes(server, window, shown, "set resmon true")

    def test_without_a_display_there_is_no_svgui(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        server = self.start("no-display", env)
        server.send("svgui")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and "No such command svgui." not in lines_on(server.output, "cmd"):
            time.sleep(0.05)
        self.assertIn("No such command svgui.", lines_on(server.output, "cmd"), server.output)
        self.assertIsNone(self.display.find_window("no-display", timeout=1.0))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
