#!/usr/bin/env python3
"""The administration pages in a real browser (Debian's chromium, headless,
driven through playwright-core by tests/support/browser.py), end to end, as
an administrator uses them: the first visit's setup with the printed link,
the server's state, the live console and a typed command's output, a stock
ENet player in the players list, kicked, and banned (then refused at its
next connection), a resource restarted and one started, the game server
killed with SIGKILL and back, server.cfg edited and saved (atomically, the
previous text kept, secrets kept) and the server restarted for it, the
performance plots, a second administrator, and wrong passwords refused and
then rate-limited. Each page is screenshotted into the test's output folder;
the pages raise no script error and break no rule of their
Content-Security-Policy."""

import glob
import os
import signal
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from admin_support import RCON_PASSWORD, SECRET, AdminClient, AdminTestCase  # noqa: E402
from browser import Browser  # noqa: E402
from game_client import GameClient  # noqa: E402
from harness import wait_for  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
SHOTS_DIR = sys.argv[3]


class Player:
    """A stock ENet player, pumped on a thread of its own until it is
    dropped or the test ends."""

    def __init__(self, port, name):
        self.client = GameClient(port, port, SECRET, "4410001", name, b"").connect()
        self.stopping = False
        self.thread = threading.Thread(target=self.pump, daemon=True)
        self.thread.start()

    def pump(self):
        while not self.stopping and not self.client.disconnected:
            self.client.pump(20)

    def close(self):
        self.stopping = True
        self.thread.join(5)
        if not self.client.disconnected:
            self.client.close()


class AdminBrowserTest(AdminTestCase):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        os.makedirs(SHOTS_DIR, exist_ok=True)
        self.browser = Browser()
        self.addCleanup(self.browser.close)

    def shot(self, name):
        path = os.path.join(SHOTS_DIR, "%s.png" % name)
        self.browser.screenshot(path)
        print("screenshot: %s" % path)

    def tab(self, name):
        self.browser.click("nav button[data-tab=%s]" % name)
        self.browser.wait_for("#tab-%s" % name)

    def test_an_administrator_runs_the_server_from_the_browser(self):
        b = self.browser
        self.start_monitor()
        base = "http://127.0.0.1:%d/monitor/" % self.page_port
        token = self.setup_token()

        # First visit: the printed link leads to the setup form.
        self.assertEqual(b.goto(base + "?setup=" + token), 200)
        b.wait_for("#setup-name")
        self.shot("01-setup")
        b.fill("#setup-name", "ada")
        b.fill("#setup-password", "correct horse")
        b.click("#setup-submit")
        b.wait_for("#view-app")
        self.assertEqual(b.text("#header-name"), "ada")
        session = [c for c in b.cookies() if c["name"] == "monitor_session"][0]
        self.assertTrue(session["httpOnly"])
        self.assertEqual(session["sameSite"], "Strict")
        b.wait_for_text("#server-state", "running")
        b.wait_for_text("#server-uptime", pattern=r"\d+ s")
        self.shot("02-server")

        # The console streams the server's lines; a typed command's output comes.
        self.tab("console")
        b.wait_for_text("#console-lines", "hello resource started")
        b.fill("#console-input", "status")
        b.call("press", selector="#console-input", key="Enter")
        b.wait_for_text("#console-lines", "No players are connected.")
        self.assertEqual(b.call("value", selector="#console-input"), "")
        b.call("press", selector="#console-input", key="ArrowUp")
        self.assertEqual(b.call("value", selector="#console-input"), "status")
        b.fill("#console-input", "")
        self.shot("03-console")

        # A stock ENet player shows in the list and is kicked with a reason.
        player = Player(self.game_port, "ann")
        self.addCleanup(player.close)
        self.tab("players")
        row = '#players-table tr[data-id="%d"]' % player.client.net_id
        b.wait_for_text(row, "ann")
        b.fill(row + " .player-reason", "Spamming the chat")
        self.shot("04-players")
        b.click(row + " .player-kick")
        self.assertTrue(wait_for(lambda: player.client.disconnected, 15), "the player was not dropped")
        b.wait_for(row, state="detached")
        self.assertTrue(self.monitor.wait_for_output("ada kicked ann (%d): Spamming the chat" % player.client.net_id, 10),
                        self.monitor.output)

        # Back, and banned for a day with a reason: dropped, and refused when
        # it comes again.
        player = Player(self.game_port, "ann")
        self.addCleanup(player.close)
        row = '#players-table tr[data-id="%d"]' % player.client.net_id
        b.wait_for_text(row, "ann")
        b.fill(row + " .player-reason", "Cheating")
        b.select(row + " .player-duration", "1d")
        b.click(row + " .player-ban")
        self.assertTrue(wait_for(lambda: player.client.disconnected, 15), "the banned player was not dropped")
        b.wait_for(row, state="detached")
        self.assertTrue(self.monitor.wait_for_output("ada banned ann (%d) for 1d: Cheating" % player.client.net_id, 10),
                        self.monitor.output)
        with self.assertRaisesRegex(RuntimeError, "You are banned from this server: Cheating"):
            GameClient(self.game_port, self.game_port, SECRET, "4410001", "ann", b"").admit()
        self.tab("console")
        b.wait_for_text("#console-lines", pattern=r"Banned #\d+ ann \(ip:127\.0\.0\.1\), until .*: Cheating")
        self.tab("players")
        self.shot("04b-banned")

        # A resource restarted, and one that was stopped started.
        self.tab("resources")
        b.wait_for('#resources-table tr[data-name="quiet"] .resource-start')
        self.assertEqual(b.text('#resources-table tr[data-name="hello"] .resource-state'), "started")
        self.shot("05-resources")
        b.click('#resources-table tr[data-name="hello"] .resource-restart')
        b.click('#resources-table tr[data-name="quiet"] .resource-start')
        b.wait_for_text('#resources-table tr[data-name="quiet"] .resource-state', "started", timeout=15000)
        self.tab("console")
        b.wait_for_text("#console-lines", pattern=r"hello resource started[\s\S]*hello resource started")
        b.wait_for_text("#console-lines", "quiet resource started")

        # Killed with SIGKILL, the server is back within 10 s.
        client = AdminClient(self.page_port)
        client.cookie = "monitor_session=" + session["value"]
        pid = client.server()["pid"]
        self.tab("server")
        os.kill(pid, signal.SIGKILL)
        b.wait_for_text("#header-state", "crashed", timeout=10000)
        self.shot("06-crashed")
        b.wait_for_text("#header-state", pattern="^(starting|running)$", timeout=10000)
        self.assertNotEqual(client.server()["pid"], pid)
        b.wait_for_text("#header-state", "running", timeout=30000)

        # server.cfg edited and saved; the server restarted for it.
        self.tab("config")
        b.wait_for_text("#config-path", "server.cfg")
        shown = b.call("value", selector="#config-text")
        self.assertNotIn(SECRET, shown)
        self.assertNotIn(RCON_PASSWORD, shown)
        b.fill("#config-text", shown + 'set sv_hostname "Edited in the browser"\n')
        b.click("#config-save")
        b.wait_for("#config-saved")
        self.shot("07-settings-saved")
        with open(os.path.join(self.game, "server.cfg")) as f:
            saved = f.read()
        self.assertIn('set sv_hostname "Edited in the browser"', saved)
        self.assertIn(SECRET, saved)
        with open(os.path.join(self.game, "server.cfg.bak")) as f:
            self.assertNotIn("Edited in the browser", f.read())
        self.assertEqual(glob.glob(os.path.join(self.game, ".*.tmp")), [])
        pid = client.server()["pid"]
        b.click("#config-restart")
        self.tab("console")
        b.wait_for_text("#console-lines", "Server Edited in the browser is ready", timeout=30000)
        self.assertNotEqual(client.server()["pid"], pid)

        # Performance: the plots of the samples so far.
        self.assertTrue(wait_for(lambda: len(client.ok("GET", "/api/perf")["samples"]) >= 2, 30))
        self.tab("perf")
        b.wait_for('.chart[data-chart="memory"] canvas')
        self.assertEqual(b.count(".chart"), 5)
        self.shot("08-performance")

        # A second administrator.
        self.tab("admins")
        b.fill("#admins-name", "bob")
        b.fill("#admins-password", "builder bob")
        b.click("#admins-add")
        b.wait_for_text("#admins-list", "bob")
        self.shot("09-administrators")

        b.click("#logout")
        b.wait_for("#view-login")
        self.assertEqual(b.problems(), [])

    def test_wrong_passwords_are_refused_and_then_rate_limited(self):
        b = self.browser
        self.start_monitor()
        self.logged_in_client()  # the setup is the address's first try
        b.goto("http://127.0.0.1:%d/monitor/" % self.page_port)
        b.wait_for("#view-login")
        for _ in range(4):
            b.fill("#login-name", "ada")
            b.fill("#login-password", "not the password")
            b.click("#login-submit")
            b.wait_for_text("#login-error", "The name or the password is wrong.")
            b.evaluate("document.querySelector('#login-error').textContent = ''")
        self.shot("10-login-refused")
        b.fill("#login-password", "correct horse")
        b.click("#login-submit")
        b.wait_for_text("#login-error", "Too many tries from this address")
        self.assertTrue(b.call("evaluate", expression="document.querySelector('#view-app').hidden"))
        self.shot("11-login-rate-limited")
        self.assertTrue(self.monitor.wait_for_output("A login as ada from 127.0.0.1 was refused.", 10),
                        self.monitor.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
