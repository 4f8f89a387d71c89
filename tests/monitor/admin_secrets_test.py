#!/usr/bin/env python3
"""Secrets and files, end to end through the administration pages' API: no
secret setting's value reaches the page's console, its settings editor, the
monitor's output or the game server's log, in any form the server takes
(`set` with a quoted value holding blanks, a bare `NAME VALUE`, `seta`'s
JSON pair, `setr`, `toggle`, a value set in a file the configuration
executes, `vstr` of a secret, `cmdlist`, a setting's name typed alone), nor
the value of a setting that would set a secret once `vstr` runs it (there,
in a script's `GetConvar` and in /info.json); the
page's console runs `exec` only for files of the server's folder, and a file
that is no configuration (a password list, the TLS key) is never printed a
line at a time."""

import os
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from admin_support import GAME_TREE, MANIFEST, AdminTestCase  # noqa: E402
from harness import wait_for, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

LICENCE = "licence with blanks 7"
EXEC_RCON = "rcon from an exec'd file"
VOICE = "voice-admin-secret"
TYPED = ["two words typed here", "NewTicketSecret99", "json pair secret", "typed-token-1", "toggled-a-value",
         "toggled-b-value", "set-later-by-vstr", "sv_secret in-the-status"]
READER = "RegisterCommand('readlater', function() print('run_later reads ' .. GetConvar('run_later', 'its default')) end)\n"


def config(port):
    return ('endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n'
            'set con_logFile "server.log"\nset sv_hostname "Secrets test"\n'
            'sv_licenseKey "%s"\nexec secrets.cfg\nset from_cfg "exec /etc/passwd"\nensure hello\nensure reader\n'
            % (port, port, LICENCE))


class AdminSecretsTest(AdminTestCase):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        write_tree(self.game, dict(GAME_TREE, **{
            "server.cfg": config(self.game_port),
            "secrets.cfg": 'set rcon_password "%s"\nmumble_adminPass %s\n' % (EXEC_RCON, VOICE),
            "resources/reader/kymanifest.lua": MANIFEST,
            "resources/reader/server.lua": READER,
        }))

    def console_texts(self, client):
        return "\n".join(line["text"] for line in client.console_lines())

    def assert_nothing_shows(self, client, secrets):
        shown = {
            "the page's console": self.console_texts(client),
            "the editor": client.ok("GET", "/api/config")["text"],
            "the monitor's output": self.monitor.output,
        }
        log = os.path.join(self.game, "server.log")
        if os.path.exists(log):
            with open(log, errors="replace") as f:
                shown["the server's log"] = f.read()
        for where, text in shown.items():
            for secret in secrets:
                self.assertNotIn(secret, text, where)

    def test_no_form_that_sets_a_secret_shows_its_value(self):
        self.start_monitor()
        client = self.logged_in_client()

        shown = client.ok("GET", "/api/config")
        self.assertIn('sv_licenseKey "(hidden)"', shown["text"])
        self.assertEqual(shown["hidden"], ["sv_licensekey"])

        typed = [
            'set rcon_password "two words typed here"',
            "sv_secret NewTicketSecret99",
            'seta ["mumble_adminPass","json pair secret"]',
            "setr my_api_token typed-token-1",
            "toggle sv_webstoreSecret toggled-a-value toggled-b-value",
            "vstr sv_secret",
            "mumble_adminPass",
            "sv_licenseKey",
            "say NewTicketSecret99 and " + LICENCE,
            # A value that sets a secret when `vstr` runs it is one too.
            'set run_later "set rcon_password set-later-by-vstr; set vstr_ran yes"',
            "vstr run_later",
            "run_later",
            "readlater",
            'sets info_later "sv_secret in-the-status"',
            "cmdlist",
            "status",
        ]
        for command in typed:
            client.ok("POST", "/api/console", {"command": command})
        self.assertTrue(wait_for(lambda: "No players are connected." in self.console_texts(client), 15),
                        self.console_texts(client)[-2000:])
        texts = self.console_texts(client)
        self.assertIn("> set rcon_password (hidden)", texts)
        self.assertIn("> sv_secret (hidden)", texts)
        self.assertIn("> seta (hidden)", texts)
        self.assertIn("sv_secret holds a secret: vstr does not run it as commands.", texts)
        self.assertIn("mumble_adminPass = (hidden)", texts)
        self.assertIn('"mumble_adminPass" is "(hidden)"', texts)
        self.assertNotIn("No such command NewTicketSecret99", texts)
        self.assertIn("> set run_later (hidden)", texts)
        self.assertIn("run_later = ********", texts)
        self.assertIn('"run_later" is "********"', texts)
        self.assertIn("run_later reads its default", texts)
        self.assertIn("vstr_ran = yes", texts)
        with urllib.request.urlopen("http://127.0.0.1:%d/info.json" % self.game_port, timeout=10) as answer:
            self.assertNotIn("in-the-status", answer.read().decode())
        self.assert_nothing_shows(client, TYPED + [LICENCE, EXEC_RCON, VOICE])

        # Saved from the editor, the hidden values stay as the file had them.
        client.ok("POST", "/api/config", {"text": shown["text"] + "set sv_maxClients 12\n"})
        with open(os.path.join(self.game, "server.cfg")) as f:
            saved = f.read()
        self.assertIn('sv_licenseKey "%s"' % LICENCE, saved)
        self.assertTrue(saved.endswith("set sv_maxClients 12\n"))

    def test_exec_from_the_page_runs_only_files_of_the_server_folder_and_prints_none(self):
        self.start_monitor()
        client = self.logged_in_client()
        before = len(client.console_lines())
        for command in ("exec /etc/passwd", "exec ../monitor-server.pid", "status; exec \"/etc/passwd\"",
                        "exec ostra:/system_resources/monitor/kymanifest.lua"):
            refused = client.post("/api/console", {"command": command})
            self.assertEqual(refused.status, 403, (command, refused.body))
            self.assertIn("only files inside the server's folder", refused.json()["error"])
        self.assertEqual(len(client.console_lines()), before, client.console_lines()[before:])

        # The game server made its TLS key in its folder: inside, and still
        # never printed.
        key = os.path.join(self.game, "server-tls.key")
        self.assertTrue(wait_for(lambda: os.path.exists(key), 10))
        with open(key) as f:
            key_lines = [line.strip() for line in f if line.strip() and not line.startswith("-----")]
        client.ok("POST", "/api/console", {"command": "exec server-tls.key"})
        self.assertTrue(wait_for(lambda: "server-tls.key holds a key or a certificate" in self.console_texts(client), 10),
                        self.console_texts(client)[-2000:])

        # What `vstr` would run keeps the same rule: the value the server
        # holds (from its configuration, or typed before and run), the one
        # a line sent just before gave, and what the line itself gives.
        client.ok("POST", "/api/console", {"command": 'set outside_later "exec /etc/passwd"'})
        client.ok("POST", "/api/console", {"command": 'set hop_later "vstr outside_later"; hop_later'})
        self.assertTrue(wait_for(lambda: '"hop_later" is "vstr outside_later"' in self.console_texts(client), 10),
                        self.console_texts(client)[-2000:])
        for command in ("vstr outside_later", "vstr from_cfg", "+vstr hop_later x", "VSTR Hop_Later",
                        'set fresh "exec ../monitor-server.pid"; vstr fresh',
                        'toggle tog_later a "exec /etc/passwd"; vstr tog_later',
                        'seta ["pair_later","exec /etc/passwd"]; vstr pair_later'):
            refused = client.post("/api/console", {"command": command})
            self.assertEqual(refused.status, 403, (command, refused.body))
            self.assertIn("From the pages, exec runs only files inside the server's folder", refused.json()["error"])
        client.ok("POST", "/api/console", {"command": 'set inside_later "exec server-tls.key"'})
        client.ok("POST", "/api/console", {"command": "vstr inside_later"})
        self.assertTrue(wait_for(lambda: self.console_texts(client).count("server-tls.key holds a key") == 2, 10),
                        self.console_texts(client)[-2000:])
        self.assertNotIn("/etc/passwd:1:", self.console_texts(client))

        # A configuration saved with an `exec` of a file outside runs it at
        # the next start, and then each of its lines is named by its place.
        text = client.ok("GET", "/api/config")["text"]
        client.ok("POST", "/api/config", {"text": text + "exec /etc/passwd\n"})
        client.ok("POST", "/api/server", {"action": "restart"})
        self.assertTrue(wait_for(lambda: "/etc/passwd:1: No such command (the line is not shown" in
                                 self.console_texts(client), 30), self.console_texts(client)[-2000:])
        with open("/etc/passwd") as f:
            passwd = [line.strip() for line in f if line.strip()]
        self.assert_nothing_shows(client, key_lines[:3] + [line for line in passwd if ":" in line][:5])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
