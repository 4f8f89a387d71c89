#!/usr/bin/env python3
"""The administration pages in a real browser (Debian's chromium, headless,
driven through playwright-core by tests/support/browser.py), end to end, as
an administrator uses them: the first visit's setup with the printed link,
the server's state, the live console and a typed command's output (a typed
secret hidden, `exec` of a file outside the server's folder refused), a
stock ENet player in the players list with its identifiers, kicked, and
banned after a question that says what the ban does (then refused at its
next connection), the ban in the Bans tab and lifted there (then admitted
again), a resource restarted and one started, the game server killed with
SIGKILL and back, server.cfg edited and saved (atomically, the previous text
kept, secrets kept) and the server restarted for it, the performance plots,
a second administrator, the password changed and the new one logging in,
and wrong passwords refused and then rate-limited. A listener on another
port of the host is sent the session cookie by the browser, and that cookie
is no session. Every tab fits the page at 420, 768 and 1,280 px wide. Each
page is screenshotted into the test's output folder; the pages raise no
script error and break no rule of their Content-Security-Policy."""

import glob
import http.server
import os
import signal
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from admin_support import RCON_PASSWORD, SECRET, AdminClient, AdminTestCase  # noqa: E402
from browser import Browser  # noqa: E402
from game_client import GameClient  # noqa: E402
from harness import free_port, wait_for, write_tree  # noqa: E402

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


class CookieListener:
    """An HTTP listener on another port of the host, as a game server's
    resource answering under /monitor/ would be: it keeps the Cookie header
    of every request by its path (the browser asks for /favicon.ico too,
    whenever it likes)."""

    def __init__(self):
        self.cookies = {}
        listener = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                listener.cookies[self.path] = self.headers.get("Cookie") or ""
                body = b"<!doctype html><title>elsewhere</title>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.port = free_port()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(5)


WIDTHS = (420, 768, 1280)


class AdminBrowserTest(AdminTestCase):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        # A resource whose folder name the console cannot be given.
        write_tree(self.game, {"resources/two words/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n"})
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

    def check_widths(self, tabs, name, shots=True):
        """Each tab at each width: nothing wider than the page, and a
        screenshot of it."""
        b = self.browser
        for width in WIDTHS:
            b.viewport(width)
            for tab in tabs:
                self.tab(tab)
                sizes = b.evaluate("[document.documentElement.scrollWidth, window.innerWidth]")
                self.assertLessEqual(sizes[0], sizes[1], "the %s tab overflows at %d px" % (tab, width))
                if shots:
                    self.shot("%s-%s-%d" % (name, tab, width))
        b.viewport(1280)

    def session_client(self):
        """An API client holding the browser's session: its cookie and the
        token the page keeps."""
        b = self.browser
        client = AdminClient(self.page_port)
        client.cookie = "monitor_session=" + [c for c in b.cookies() if c["name"] == "monitor_session"][0]["value"]
        client.csrf = b.evaluate("localStorage.getItem('monitor.sessionToken')")
        return client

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
        b.fill("#console-input", 'set rcon_password "typed in the browser"')
        b.call("press", selector="#console-input", key="Enter")
        b.wait_for_text("#console-lines", "> set rcon_password (hidden)")
        b.fill("#console-input", "exec /etc/passwd")
        b.call("press", selector="#console-input", key="Enter")
        b.wait_for_text("#notice", "exec runs only files inside the server's folder")
        self.assertNotIn("typed in the browser", b.text("#console-lines"))
        self.assertNotIn("root:x:0", b.text("#console-lines"))
        b.fill("#console-input", "")
        self.shot("03-console")
        b.problems()  # the refused exec's 403

        # A stock ENet player shows in the list and is kicked with a reason.
        player = Player(self.game_port, "ann")
        self.addCleanup(player.close)
        self.tab("players")
        row = '#players-table tr[data-id="%d"]' % player.client.net_id
        b.wait_for_text(row, "ann")
        # The identifiers come from a source of the monitor's alone.
        b.wait_for_text(row, "ip:127.0.0.1")
        b.fill(row + " .player-reason", "Spamming the chat")
        self.check_widths(["players"], "04-players")
        b.dialogs()
        b.click(row + " .player-kick")
        self.assertTrue(wait_for(lambda: player.client.disconnected, 15), "the player was not dropped")
        b.wait_for(row, state="detached")
        self.assertTrue(self.monitor.wait_for_output("ada kicked ann (%d): Spamming the chat" % player.client.net_id, 10),
                        self.monitor.output)
        self.assertEqual(b.dialogs(), ["Kick ann (id %d)? They are dropped and may join again." % player.client.net_id])

        # Back, and banned for a day with a reason: dropped, and refused when
        # it comes again.
        player = Player(self.game_port, "ann")
        self.addCleanup(player.close)
        row = '#players-table tr[data-id="%d"]' % player.client.net_id
        b.wait_for_text(row, "ann")
        b.fill(row + " .player-reason", "Cheating")
        b.select(row + " .player-duration", "1d")
        b.wait_for_text(row, "ip:127.0.0.1")
        b.click(row + " .player-ban")
        self.assertTrue(wait_for(lambda: player.client.disconnected, 15), "the banned player was not dropped")
        b.wait_for(row, state="detached")
        self.assertTrue(self.monitor.wait_for_output("ada banned ann (%d) for 1d: Cheating" % player.client.net_id, 10),
                        self.monitor.output)
        question = b.dialogs()
        self.assertEqual(len(question), 1, question)
        self.assertIn("Ban ann for a day? Every identifier they hold is banned: ip:127.0.0.1.", question[0])
        self.assertIn("refuses every player who connects from that address", question[0])
        with self.assertRaisesRegex(RuntimeError, "You are banned from this server: Cheating"):
            GameClient(self.game_port, self.game_port, SECRET, "4410001", "ann", b"").admit()
        self.tab("console")
        b.wait_for_text("#console-lines", pattern=r"Banned #\d+ ann \(ip:127\.0\.0\.1\), until .*: Cheating")
        self.tab("players")
        self.shot("04b-banned")

        # The ban is in the Bans tab, and lifted there: the player gets in again.
        self.tab("bans")
        ban_row = "#bans-table tbody tr"
        b.wait_for_text(ban_row, "ip:127.0.0.1")
        self.assertIn("Cheating", b.text(ban_row))
        self.assertIn("ann", b.text(ban_row))
        self.check_widths(["bans"], "04c-bans")
        b.click(ban_row + " .ban-unban")
        b.wait_for(ban_row, state="detached", timeout=15000)
        self.assertEqual(len(b.dialogs()), 1)
        client = self.session_client()
        self.assertTrue(wait_for(lambda: any("Lifted ban" in line["text"] for line in client.console_lines()), 10))
        self.assertTrue(self.monitor.wait_for_output("ada lifted ban #", 10), self.monitor.output)
        GameClient(self.game_port, self.game_port, SECRET, "4410001", "ann", b"").admit()

        # A resource restarted, and one that was stopped started.
        self.tab("resources")
        b.wait_for('#resources-table tr[data-name="quiet"] .resource-start')
        self.assertEqual(b.text('#resources-table tr[data-name="hello"] .resource-state'), "started")
        # A resource whose name the console cannot be given has no button.
        b.wait_for('#resources-table tr[data-name="two words"]')
        self.assertEqual(b.count('#resources-table tr[data-name="two words"] button'), 0)
        self.check_widths(["resources"], "05")
        self.check_widths(["server", "console", "config", "admins", "perf"], "05", shots=False)
        self.tab("resources")
        b.click('#resources-table tr[data-name="hello"] .resource-restart')
        b.click('#resources-table tr[data-name="quiet"] .resource-start')
        b.wait_for_text('#resources-table tr[data-name="quiet"] .resource-state', "started", timeout=15000)
        self.tab("console")
        b.wait_for_text("#console-lines", pattern=r"hello resource started[\s\S]*hello resource started")
        b.wait_for_text("#console-lines", "quiet resource started")

        # Killed with SIGKILL, the server is back within 10 s.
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
        self.assertEqual(b.count('#admins-list li[data-name="ada"] .admin-remove'), 1)
        self.shot("09-administrators")

        # The password changed: the old one is refused, the new one logs in.
        b.fill("#password-current", "correct horse")
        b.fill("#password-new", "battery staple")
        b.fill("#password-again", "battery staple")
        b.click("#password-change")
        b.wait_for_text("#notice", "Your password is changed")
        self.shot("09b-password-changed")
        b.click("#logout")
        b.wait_for("#view-login")
        b.fill("#login-name", "ada")
        b.fill("#login-password", "correct horse")
        b.click("#login-submit")
        b.wait_for_text("#login-error", "The name or the password is wrong.")
        b.fill("#login-password", "battery staple")
        b.click("#login-submit")
        b.wait_for("#view-app")
        self.assertTrue(self.monitor.wait_for_output("ada changed their password", 10), self.monitor.output)
        b.problems()  # the refused login's 401

        b.click("#logout")
        b.wait_for("#view-login")
        self.assertEqual(b.problems(), [])

    def test_a_listener_on_another_port_is_sent_the_cookie_but_gets_no_usable_session(self):
        b = self.browser
        self.start_monitor()
        base = "http://127.0.0.1:%d/monitor/" % self.page_port
        b.goto(base + "?setup=" + self.setup_token())
        b.fill("#setup-name", "ada")
        b.fill("#setup-password", "correct horse")
        b.click("#setup-submit")
        b.wait_for("#view-app")

        listener = CookieListener()
        self.addCleanup(listener.close)
        self.assertEqual(b.goto("http://127.0.0.1:%d/monitor/api/server" % listener.port), 200)
        # Browsers keep cookies apart by host, not by port.
        sent = listener.cookies["/monitor/api/server"]
        self.assertIn("monitor_session=", sent)
        # The page there cannot read the monitor's storage, which holds the
        # other half of the session.
        self.assertIsNone(b.evaluate("localStorage.getItem('monitor.sessionToken')"))
        stolen = AdminClient(self.page_port)
        stolen.jar = dict(part.strip().split("=", 1) for part in sent.split(";"))
        self.assertEqual(stolen.get("/api/server").status, 403)
        self.assertEqual(stolen.post("/api/console", {"command": "quit"}).status, 403)
        self.assertFalse(stolen.ok("GET", "/api/session")["loggedIn"])
        self.assertEqual(stolen.post("/api/logout", {}).status, 403)

        # The administrator's own page still holds its session.
        b.goto(base)
        b.wait_for("#view-app")
        b.wait_for_text("#server-state", "running")
        self.assertEqual(b.problems(), [])

    def test_wrong_passwords_are_refused_and_then_rate_limited(self):
        b = self.browser
        self.start_monitor()
        self.logged_in_client()  # the setup is the address's first try
        b.goto("http://127.0.0.1:%d/monitor/" % self.page_port)
        b.wait_for("#view-login")
        for _ in range(5):
            b.fill("#login-name", "ada")
            b.fill("#login-password", "not the password")
            b.click("#login-submit")
            b.wait_for_text("#login-error", "The name or the password is wrong.")
            b.evaluate("document.querySelector('#login-error').textContent = ''")
        self.shot("10-login-refused")
        b.fill("#login-password", "correct horse")
        b.click("#login-submit")
        b.wait_for_text("#login-error", "Too many tries")
        self.assertTrue(b.call("evaluate", expression="document.querySelector('#view-app').hidden"))
        self.shot("11-login-rate-limited")
        self.assertTrue(self.monitor.wait_for_output("A login as ada from 127.0.0.1 was refused.", 10),
                        self.monitor.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
