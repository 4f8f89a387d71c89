#!/usr/bin/env python3
"""The administration resource's HTTP side, end to end, as a client that
is not the page would use it: the first-visit setup and its one-time
token, login, logout and the session cookie, the rate limit of logins, the
CSRF token and the origin check of changing requests, secrets kept out of
what the pages show, and bad input to every endpoint answered with a 4xx
that changes nothing (no command reaches the game server, the
configuration file stays as it was)."""

import http.client
import json
import os
import ssl
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from admin_support import RCON_PASSWORD, SECRET, AdminClient, AdminTestCase  # noqa: E402
from game_client import GameClient  # noqa: E402
from harness import wait_for  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]


class AdminApiTest(AdminTestCase):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR

    def test_setup_needs_the_printed_token_once_and_no_default_account_exists(self):
        self.start_monitor()
        token = self.setup_token()
        client = AdminClient(self.page_port)
        self.assertEqual(client.ok("GET", "/api/session"), {"setupNeeded": True, "loggedIn": False, "name": None})
        # No name is an administrator before the setup.
        for name, password in (("admin", "admin"), ("root", "")):
            self.assertEqual(client.post("/api/login", {"name": name, "password": password}).status, 401)
        wrong = client.post("/api/setup", {"token": "0" * len(token), "name": "ada", "password": "correct horse"})
        self.assertEqual(wrong.status, 403, wrong.body)
        self.assertTrue(client.ok("GET", "/api/session")["setupNeeded"])

        made = client.post("/api/setup", {"token": token, "name": "ada", "password": "correct horse"})
        self.assertEqual(made.status, 200, made.body)
        self.assertEqual(made.json()["name"], "ada")
        cookie = [c for c in made.cookies if c.startswith("monitor_session=")][0]
        for attribute in ("HttpOnly", "SameSite=Strict", "Path=/monitor/api", "Max-Age=43200"):
            self.assertIn(attribute, cookie)
        self.assertNotIn("Secure", cookie)
        again = AdminClient(self.page_port).post("/api/setup", {"token": token, "name": "eve", "password": "evil evil"})
        self.assertEqual(again.status, 409, again.body)
        self.assertTrue(self.monitor.wait_for_output("ada set up the monitor", 10), self.monitor.output)

    def test_login_logout_and_administrators_kept_across_a_monitor_restart(self):
        self.start_monitor()
        client = self.logged_in_client()
        self.assertEqual(client.ok("POST", "/api/admins", {"action": "add", "name": "bob", "password": "builder bob"}),
                         {"names": ["ada", "bob"], "first": "ada"})
        self.monitor.kill()
        self.stop_game_server()

        self.start_monitor()
        self.assertTrue(self.monitor.wait_for_output("The administration pages are at", 30), self.monitor.output)
        bob = AdminClient(self.page_port)
        self.assertFalse(bob.ok("GET", "/api/session")["setupNeeded"])
        self.assertEqual(bob.post("/api/login", {"name": "bob", "password": "builder"}).status, 401)
        self.assertEqual(bob.post("/api/login", {"name": "bob", "password": "builder bob"}).status, 200)
        self.assertEqual(bob.ok("GET", "/api/session")["name"], "bob")
        old_cookie = bob.cookie
        self.assertEqual(bob.post("/api/logout", {}).status, 200)
        self.assertIsNone(bob.cookie)
        bob.cookie = old_cookie
        self.assertEqual(bob.get("/api/server").status, 401)
        self.assertTrue(self.monitor.wait_for_output("bob logged in from 127.0.0.1", 10), self.monitor.output)

    def test_a_strangers_tries_lock_out_only_strangers_not_the_administrators_browser(self):
        self.start_monitor()
        ada = self.logged_in_client()
        self.assertIn("monitor_device", ada.jar)
        stranger = AdminClient(self.page_port)
        for _ in range(5):
            self.assertEqual(stranger.post("/api/login", {"name": "ada", "password": "wrong wrong"}).status, 401)
        refused = stranger.post("/api/login", {"name": "ada", "password": "correct horse"})
        self.assertEqual(refused.status, 429, refused.body)
        self.assertGreater(int(refused.header("retry-after")), 0)
        self.assertIn("Too many tries", refused.json()["error"])
        self.assertIsNone(stranger.cookie)
        # The tries were the stranger's as ada: another name from the same
        # address is not limited by them.
        self.assertEqual(stranger.post("/api/login", {"name": "bob", "password": "wrong wrong"}).status, 401)
        # From the same address, ada's own browser, which logged in before,
        # still gets in; a device cookie for another name, or a forged one,
        # counts for nothing.
        self.assertEqual(ada.post("/api/logout", {}).status, 200)
        self.assertEqual(ada.post("/api/login", {"name": "ada", "password": "correct horse"}).status, 200)
        forged = AdminClient(self.page_port)
        forged.jar["monitor_device"] = ada.jar["monitor_device"][:-1] + ("0" if ada.jar["monitor_device"][-1] != "0" else "1")
        self.assertEqual(forged.post("/api/login", {"name": "ada", "password": "correct horse"}).status, 429)
        # The browser's own tries are limited too, apart from the others'.
        for _ in range(5):
            self.assertEqual(ada.post("/api/login", {"name": "ada", "password": "wrong wrong"}).status, 401)
        self.assertEqual(ada.post("/api/login", {"name": "ada", "password": "correct horse"}).status, 429)

    def test_text_from_outside_reaches_the_monitors_output_escaped_on_one_line(self):
        self.start_monitor()
        client = self.logged_in_client()
        name = "\x1b[2J\x1b[H\r\n[monitor] forged\u2028\u0085\\x1b"
        self.assertEqual(AdminClient(self.page_port).post("/api/login", {"name": name, "password": "x"}).status, 401)
        client.ok("POST", "/api/server", {"action": "restart", "reason": "new\nline \x1b]0;title\x07"})
        printed = (b"A login as \\x1b[2J\\x1b[H\\x0d\\x0a[monitor] forged\\u2028\\x85\\\\x1b from 127.0.0.1 was "
                   b"refused.")
        self.assertTrue(self.monitor.wait_for_output(printed.decode(), 10), self.monitor.output[-2000:])
        self.assertTrue(self.monitor.wait_for_output("ada restarted the server: new\\x0aline \\x1b]0;title\\x07", 10),
                        self.monitor.output[-2000:])
        raw = self.monitor.raw_output
        self.assertIn(printed, raw)
        for forged in (b"\x1b[2J", b"\x1b[H", b"\r\n[monitor] forged", b"\x1b]0;", b"\xe2\x80\xa8"):
            self.assertNotIn(forged, raw)
        # The page's console has the same line, as text.
        lines = [line["text"] for line in client.console_lines() if "A login as" in line["text"]]
        self.assertEqual(lines, [printed.decode()])

    def test_the_session_cookie_is_secure_when_the_connection_is(self):
        self.start_monitor()
        token = self.setup_token()
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection("127.0.0.1", self.page_port, timeout=30, context=context)
        connection.request("POST", "/monitor/api/setup", body=json.dumps(
            {"token": token, "name": "ada", "password": "correct horse"}), headers={"Content-Type": "application/json"})
        answer = connection.getresponse()
        answer.read()
        connection.close()
        self.assertEqual(answer.status, 200)
        cookies = answer.headers.get_all("Set-Cookie")
        self.assertEqual(len(cookies), 2, cookies)
        for cookie in cookies:
            self.assertTrue(cookie.endswith("; Secure"), cookie)
        # Over plain HTTP, whatever the Origin claims.
        plain = AdminClient(self.page_port).post("/api/login", {"name": "ada", "password": "correct horse"},
                                                 headers={"Origin": "https://127.0.0.1:%d" % self.page_port})
        self.assertEqual(plain.status, 200, plain.body)
        self.assertEqual(len(plain.cookies), 2, plain.cookies)
        self.assertFalse(any("Secure" in cookie for cookie in plain.cookies), plain.cookies)

    def test_a_changing_request_without_its_csrf_token_or_from_another_origin_changes_nothing(self):
        self.start_monitor()
        client = self.logged_in_client()
        config_before = self.read_config()
        pid = client.server()["pid"]
        for headers, csrf in (({}, False), ({"X-CSRF-Token": "f" * 64}, False),
                              ({"Origin": "http://evil.invalid"}, True)):
            for path, body in (("/api/server", {"action": "stop"}), ("/api/console", {"command": "quit"}),
                               ("/api/config", {"text": "quit\n"}), ("/api/resources", {"action": "stop", "name": "hello"}),
                               ("/api/admins", {"action": "add", "name": "eve", "password": "evil evil"}),
                               ("/api/logout", {})):
                answer = client.post(path, body, headers=headers, csrf=csrf)
                self.assertEqual(answer.status, 403, (path, headers, answer.body))
        self.assertEqual(self.read_config(), config_before)
        self.assertEqual(client.server()["pid"], pid)
        self.assertEqual(client.server()["state"], "running")
        self.assertEqual(client.ok("GET", "/api/admins")["names"], ["ada"])
        self.assertFalse([line for line in client.console_lines() if line["text"].startswith(">")])

    def test_bad_input_to_every_endpoint_gets_a_4xx_and_changes_nothing(self):
        self.start_monitor()
        client = self.logged_in_client()
        config_before = self.read_config()
        lines_before = len(client.console_lines())
        json_type = {"Content-Type": "application/json"}
        cases = [
            ("GET", "/nothing", None, None, {}, 404),
            ("DELETE", "/api/server", None, None, {}, 405),
            ("GET", "/api/login", None, None, {}, 405),
            ("POST", "/api/server", None, b"{not json", json_type, 400),
            ("POST", "/api/server", None, b"[1, 2]", json_type, 400),
            ("POST", "/api/server", None, b"{\"action\": \"stop\"}", {"Content-Type": "text/plain"}, 415),
            ("POST", "/api/server", None, b"action=stop", {"Content-Type": "application/x-www-form-urlencoded"}, 415),
            ("POST", "/api/server", {"action": "explode"}, None, {}, 400),
            ("POST", "/api/server", {}, None, {}, 400),
            ("POST", "/api/server", {"action": "stop", "reason": ["a list"]}, None, {}, 400),
            ("POST", "/api/server", {"action": "stop", "reason": "x" * 500}, None, {}, 400),
            ("POST", "/api/server", {"action": "start"}, None, {}, 409),
            ("POST", "/api/console", {"command": ""}, None, {}, 400),
            ("POST", "/api/console", {"command": "status\nquit"}, None, {}, 400),
            ("POST", "/api/console", {"command": 7}, None, {}, 400),
            ("POST", "/api/console", {"command": "x" * 2000}, None, {}, 400),
            ("POST", "/api/players", {"action": "kick", "id": "1; quit"}, None, {}, 400),
            ("POST", "/api/players", {"action": "kick", "id": 0}, None, {}, 400),
            ("POST", "/api/players", {"action": "kick", "id": 70000}, None, {}, 400),
            ("POST", "/api/players", {"action": "kick", "id": 5}, None, {}, 404),
            ("POST", "/api/players", {"action": "launch", "id": 5}, None, {}, 404),
            ("POST", "/api/resources", {"action": "stop", "name": "hello; quit"}, None, {}, 400),
            ("POST", "/api/resources", {"action": "stop", "name": "../hello"}, None, {}, 400),
            ("POST", "/api/resources", {"action": "delete", "name": "hello"}, None, {}, 400),
            ("POST", "/api/resources", {"action": "stop"}, None, {}, 400),
            ("POST", "/api/config", {"text": 12}, None, {}, 400),
            ("POST", "/api/config", {"text": "set a b\u0000\n"}, None, {}, 400),
            ("POST", "/api/config", None, b"{\"text\": \"" + b"x" * (3 * 1024 * 1024) + b"\"}", json_type, 413),
            ("POST", "/api/admins", {"action": "add", "name": "a b", "password": "long enough"}, None, {}, 400),
            ("POST", "/api/admins", {"action": "add", "name": "eve", "password": "short"}, None, {}, 400),
            ("POST", "/api/admins", {"action": "add", "name": "ada", "password": "long enough"}, None, {}, 400),
            ("POST", "/api/admins", {"action": "remove", "name": "ada"}, None, {}, 400),
            ("POST", "/api/admins", {"action": "promote", "name": "ada"}, None, {}, 400),
            ("POST", "/api/admins", {"action": "password", "current": "wrong wrong", "password": "long enough"},
             None, {}, 403),
            ("POST", "/api/admins", {"action": "password", "current": "correct horse", "password": "short"}, None, {}, 400),
            ("POST", "/api/admins", {"action": "password", "current": ["x"], "password": "long enough"}, None, {}, 403),
            ("POST", "/api/bans", {"action": "unban", "id": "1; quit"}, None, {}, 400),
            ("POST", "/api/bans", {"action": "unban", "id": 1.5}, None, {}, 400),
            ("POST", "/api/bans", {"action": "unban", "id": 999}, None, {}, 404),
            ("POST", "/api/bans", {"action": "ban", "id": 1}, None, {}, 400),
            ("POST", "/api/console", {"command": "exec /etc/passwd"}, None, {}, 403),
            ("POST", "/api/console", {"command": "status; exec \"../admin-outside.cfg\""}, None, {}, 403),
            ("POST", "/api/console", {"command": "wait 1; EXEC ostra:/system_resources/monitor/kymanifest.lua"},
             None, {}, 403),
            ("GET", "/api/server", None, None, {"Host": "rebound.example:%d" % self.page_port}, 421),
            ("GET", "/", None, None, {"Host": "rebound.example"}, 421),
            ("POST", "/api/login", None, b"{", json_type, 400),
        ]
        for method, path, body, raw, headers, status in cases:
            with self.subTest(path=path, body=body if raw is None else raw[:40]):
                answer = client.request(method, path, body=body, raw=raw, headers=headers)
                self.assertEqual(answer.status, status, answer.body)
                if "json" in (answer.header("content-type") or ""):
                    self.assertIn("error", answer.json())
        # A body over the HTTP server's own limit never reaches the handler.
        huge = client.request("POST", "/api/console", raw=b"x" * (6 * 1024 * 1024), headers=json_type)
        self.assertEqual(huge.status, 413)
        self.assertEqual(self.read_config(), config_before)
        self.assertEqual(client.server()["state"], "running")
        self.assertEqual(client.ok("GET", "/api/admins")["names"], ["ada"])
        self.assertEqual(len(client.console_lines()), lines_before, client.console_lines()[lines_before:])

    def test_a_ban_from_the_page_lasts_what_the_form_says_whatever_its_reason_reads_like(self):
        # The ban command takes the word after the player for a duration when
        # it looks like one: a reason must never end a ban before it starts
        # ("3 strikes") or shorten one meant for good ("7d").
        self.start_monitor()
        client = self.logged_in_client()
        cases = [("", "3 strikes", None), ("", "7d", None), ("", "permanent", None), ("1d", "2w ban", 86400),
                 ("1h", "Cheating", 3600)]
        for number, (duration, reason, lasts) in enumerate(cases, start=1):
            address = "127.0.0.%d" % (70 + number)
            player = GameClient(self.game_port, self.game_port, SECRET, "44200%02d" % number, "p%d" % number, b"",
                                source=address).connect()
            try:
                self.assertTrue(wait_for(lambda: any(p["id"] == player.net_id for p in client.ok("GET", "/api/players")
                                                     ["players"]), 15), "the player is not listed")
                client.ok("POST", "/api/players", {"action": "ban", "id": player.net_id, "duration": duration,
                                                   "reason": reason})
                found = wait_for(lambda: [ban for ban in client.ok("GET", "/api/bans")["bans"]
                                          if "ip:" + address in ban["identifiers"]], 15)
                self.assertTrue(found, "%r for %r banned nothing:\n%s" % (reason, duration, self.monitor.output[-2000:]))
                self.assertEqual(found[0]["reason"], reason)
                self.assertEqual(None if found[0]["until"] is None else found[0]["until"] - found[0]["since"], lasts,
                                 reason)
            finally:
                player.close()

    def test_secret_settings_are_never_shown_and_saving_keeps_them(self):
        self.start_monitor()
        client = self.logged_in_client()
        shown = client.ok("GET", "/api/config")
        self.assertNotIn(SECRET, shown["text"])
        self.assertNotIn(RCON_PASSWORD, shown["text"])
        self.assertEqual(sorted(shown["hidden"]), ["rcon_password", "sv_secret"])
        self.assertIn('set rcon_password "(hidden)"', shown["text"])

        edited = shown["text"] + "set sv_maxClients 12\n"
        saved = client.ok("POST", "/api/config", {"text": edited})
        self.assertTrue(saved["saved"])
        text = self.read_config()
        self.assertIn('set sv_secret "%s"' % SECRET, text)
        self.assertIn('set rcon_password "%s"' % RCON_PASSWORD, text)
        self.assertTrue(text.endswith("set sv_maxClients 12\n"))
        with open(saved["backup"]) as f:
            self.assertNotIn("sv_maxClients 12", f.read())
        # The placeholder of a setting the file no longer has cannot be saved.
        orphan = client.post("/api/config", {"text": 'set mumble_adminPass "(hidden)"\n'})
        self.assertEqual(orphan.status, 400, orphan.body)
        self.assertEqual(self.read_config(), text)

        # Nor does the page's console show them: not what the server prints
        # of its settings, not a secret typed there, by its name or its value.
        for command in ("cmdlist", "rcon_password", "set rcon_password typed-secret", "rcon_password",
                        "say " + RCON_PASSWORD):
            client.ok("POST", "/api/console", {"command": command})
        self.assertTrue(wait_for(lambda: sum("rcon_password" in line["text"] and " is " in line["text"]
                                             for line in client.console_lines()) >= 2, 10), client.console_lines())
        texts = "\n".join(line["text"] for line in client.console_lines())
        self.assertIn("> set rcon_password (hidden)", texts)
        self.assertIn("rcon_password = (hidden)", texts)
        for secret in (SECRET, RCON_PASSWORD, "typed-secret"):
            self.assertNotIn(secret, texts)
        for secret in (RCON_PASSWORD, "typed-secret"):
            self.assertNotIn(secret, self.monitor.output)

    def test_the_monitor_address_leads_to_the_pages_which_send_a_strict_content_security_policy(self):
        self.start_monitor()
        client = AdminClient(self.page_port)
        connection = http.client.HTTPConnection("127.0.0.1", self.page_port, timeout=10)
        connection.request("GET", "/")
        redirect = connection.getresponse()
        redirect.read()
        connection.close()
        self.assertEqual(redirect.status, 302)
        self.assertEqual(redirect.getheader("Location"), "/monitor/")
        page = client.get("/")
        self.assertEqual(page.status, 200)
        self.assertIn("<title>Quovan Server administration</title>", page.body)
        policy = page.header("content-security-policy")
        self.assertIn("default-src 'none'", policy)
        self.assertIn("script-src 'self'", policy)
        self.assertNotIn("unsafe-inline", policy)
        self.assertEqual(page.header("x-frame-options"), "DENY")
        self.assertEqual(page.header("x-content-type-options"), "nosniff")
        for path in ("/app.js", "/app.css", "/vendor/uPlot.iife.min.js", "/vendor/uPlot.min.css"):
            self.assertEqual(client.get(path).status, 200, path)

    def read_config(self):
        with open(os.path.join(self.game, "server.cfg")) as f:
            return f.read()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
