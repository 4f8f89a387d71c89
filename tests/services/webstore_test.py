#!/usr/bin/env python3
"""The webstore integration end to end, against a store written here on
loopback (webstore_support) and the real server, in private namespaces
where only `lo` is up (so an address beyond loopback fails at once and no
packet leaves the machine).

- Due commands run at once with their placeholders filled, a buyer's name
  with ';' refuses its command, `system.webstore` is narrowed by add_ace,
  a delayed command waits its delay, an online-only command waits until a
  stock ENet player with that identifier joins, and the store is told
  what ran.
- A server killed with SIGKILL between running a command and the store
  accepting the report does not run it again after a restart, also while
  the store keeps listing it.
- No answer ends the server: numbers beyond a double's range anywhere,
  the largest and smallest ids, nesting, each refused or read with one
  line, and the next good answer served.
- An id listed twice runs once and the rest of the answer is served.
- Names with NEL, U+2028 and the like refuse their command, a text with a
  NUL byte is refused, and a text of several lines is printed with the id
  on each.
- A refused secret, an unreachable store, a 503, a store that never
  answers, a malformed and an oversized answer: each one line, nothing
  run, the console and the players' connection undisturbed. Addresses
  with a bad port or a query, and an authority file that is not there,
  are refused at configuration.
- An https store is checked against the system's authorities, or the
  operator's file; plain http beyond loopback is warned of.
- The secret reaches the store and no console output, log file, status
  document or script.
"""

import json
import os
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import free_port, lines_on, run_in_own_namespaces, wait_for, write_tree  # noqa: E402
from webstore_support import STORE_SECRET, WebstoreCase, command  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]


class WebstoreTest(WebstoreCase):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR

    def test_due_commands_run_once_with_their_player_and_are_reported(self):
        self.store.queue = [
            command(1, "wsprobe offline {name} {identifier}", {"identifier": "license:buyer", "name": "Buyer One"}),
            command(2, "wsprobe anyone; wsprobe second"),
            command(3, "wsprobe online {id} {name}", {"identifier": "ip:127.0.0.1", "name": "Ann"}, online_only=True),
            command(4, "wsprobe {name}", {"identifier": "license:x", "name": "bad;quit"}),
            command(5, "quit"),
            command(6, "wsprobe later", delay=2),
        ]
        server = self.start(self.store.url + "/", "add_ace system.webstore command.quit deny\n")
        self.assertTrue(wait_for(lambda: "later" in self.probe_lines(server)), server.output)
        self.assertEqual(self.probe_lines(server)[:4], ["offline|Buyer|One|license:buyer", "anyone", "second", "later"])
        self.assertIn("Access denied for command quit.", server.output)
        self.assertIsNone(server.process.poll())
        self.assertEqual(self.webstore_lines(server, "command 4"),
                         ["Error: Webstore command 4 is not run: the value of {name} holds ';', a quote or a line "
                          "break."])
        self.assertIn("Webstore command 2: wsprobe anyone; wsprobe second", lines_on(server.output, "webstore"))
        # The delayed command was reported apart from the first three.
        self.assertTrue(wait_for(lambda: self.store.reported_ids() == [1, 2, 5, 6]), self.store.taken())
        self.assertNotIn(6, json.loads(self.store.taken("DELETE")[0][3])["ids"])
        self.assertEqual(self.status_line(server, "Commands waiting for their player:"),
                         "Commands waiting for their player: 1 (3).")

        client = self.join("Ann Lee")
        self.assertTrue(wait_for(lambda: "online|%d|Ann" % client.net_id in self.probe_lines(server)), server.output)
        self.assertTrue(wait_for(lambda: self.store.reported_ids() == [1, 2, 3, 5, 6]), self.store.taken())
        self.check(server)
        self.assertEqual(self.status_line(server, "Commands waiting"), "Commands waiting for their player: none.")
        self.assertEqual(sorted(self.probe_lines(server)),
                         sorted(["offline|Buyer|One|license:buyer", "anyone", "second", "later",
                                 "online|%d|Ann" % client.net_id]))
        self.assertEqual({r[2] for r in self.store.taken()}, {STORE_SECRET})
        self.assertEqual({r[1] for r in self.store.taken()}, {"/queue"})
        self.assert_secret_hidden(server)

    def test_no_second_run_after_a_kill_between_running_and_reporting(self):
        self.store.queue = [command(7, "wsprobe once")]
        self.store.delete_status = 500
        server = self.start(self.store.url)
        self.assertTrue(wait_for(lambda: self.store.reported_ids(accepted_only=False) == [7]), self.store.taken())
        self.assertEqual(self.settled_probe_lines(server, 1), ["once"])
        # SIGKILL: nothing of the server's own stop runs.
        server.kill()

        # The store still lists it, and keeps listing it after accepting the report.
        self.store.delete_status = 200
        self.store.forget_reported = False
        server = self.start(self.store.url)
        self.assertTrue(wait_for(lambda: self.store.reported_ids() == [7]), self.store.taken())
        self.wait_for_fetches(server, 1)
        self.check(server)
        self.assertEqual(self.status_line(server, "Commands due"), "Commands due to run: none.")
        self.assertEqual(self.status_line(server, "Reports"), "Reports not yet accepted: none.")
        self.assertEqual(self.probe_lines(server), [])
        self.assertNotIn("Webstore command 7", server.output)

    def test_no_answer_ends_the_server_whatever_its_numbers(self):
        # (answer, the outcome webstore_status gives its fetch). The seeds of
        # the answer reader's fuzz target hold these too.
        big = "it is malformed (it holds a number too large to read)"
        cases = [
            ('{"commands":[],"pad":1e400}', big),
            ('{"commands":[],"pad":-1e400}', big),
            ('{"commands":[],"pad":[[{"deep":1E+999}]]}', big),
            ('{"next_check":1e400,"commands":[]}', big),
            ('{"commands":[{"id":1e400,"command":"wsprobe never"}]}', big),
            ('{"commands":[{"id":1,"command":"wsprobe never","delay_seconds":1e400}]}', big),
            ('{"commands":[{"id":18446744073709551616,"command":"wsprobe never"}]}',
             "it is malformed (commands[0] has no whole-number id)"),
            ('{"commands":[{"id":9223372036854775808,"command":"wsprobe never"}]}',
             "it is malformed (commands[0] has no whole-number id)"),
            ('{"commands":[{"id":-9223372036854775809,"command":"wsprobe never"}]}',
             "it is malformed (commands[0] has no whole-number id)"),
            ('{"commands":[{"id":1,"command":"wsprobe never","delay_seconds":1e308}]}',
             "it is malformed (command 1's delay_seconds is not a number of seconds from 0 to a year)"),
            ('{"commands":' + "[" * 200000 + "]" * 200000 + "}", "it is malformed (commands[0] is not an object)"),
            ('{"commands":[],"pad":1.7976931348623157e308,"tiny":1e-400}', "accepted, 0 commands listed"),
            ('{"next_check":-1e308,"commands":[{"id":-9223372036854775808,"command":"wsprobe smallest"},'
             '{"id":9223372036854775807,"command":"wsprobe largest","delay_seconds":1e-400}]}',
             "accepted, 2 commands listed"),
        ]
        server = self.start(self.store.url)
        self.wait_for_fetches(server, 1)
        for answer, outcome in cases:
            with self.subTest(answer[:60]):
                self.store.raw_answer = answer.encode()
                self.assertEqual(self.check(server), outcome + ".")
                self.assertIsNone(server.process.poll(), server.output)
        self.assertEqual(self.settled_probe_lines(server, 2), ["smallest", "largest"])
        # One error per reason, however often it came.
        self.assertEqual(len(self.webstore_lines(server, "is refused: it is malformed (it holds a number too large")),
                         1)
        self.assertIsNone(server.process.poll())

    def test_an_id_listed_twice_runs_once_as_first_listed_and_the_rest_is_served(self):
        self.store.queue = [command(4, "wsprobe first"), command(5, "wsprobe other"), command(4, "wsprobe second"),
                            command(6, "wsprobe last")]
        server = self.start(self.store.url)
        self.assertTrue(wait_for(lambda: self.store.reported_ids() == [4, 5, 6]), self.store.taken())
        self.assertEqual(self.settled_probe_lines(server, 3), ["first", "other", "last"])
        self.store.queue = [command(7, "wsprobe next"), command(7, "wsprobe next")]
        self.assertEqual(self.check(server), "accepted, 1 commands listed.")
        self.assertTrue(wait_for(lambda: "next" in self.probe_lines(server)), server.output)
        self.assertEqual(self.settled_probe_lines(server, 4), ["first", "other", "last", "next"])
        self.assertEqual(self.webstore_lines(server, "more than once"),
                         ["Warning: The webstore lists command 4 more than once: it runs once, as first listed.",
                          "Warning: The webstore lists command 7 more than once: it runs once, as first listed."])

    def test_hostile_names_and_texts_are_refused_and_every_line_keeps_its_id(self):
        names = [
            ("next line \u0085quit", "holds ';', a quote or a line break"),
            ("line sep \u2028quit", "holds ';', a quote or a line break"),
            ("para sep \u2029quit", "holds ';', a quote or a line break"),
            ("csi \u009b2J", "holds ';', a quote or a line break"),
            ("nul \u0000quit", "holds ';', a quote or a line break"),
            ("tab\tquit", "holds ';', a quote or a line break"),
        ]
        queue = [command(10 + i, "wsprobe {name}", {"identifier": "license:x", "name": name})
                 for i, (name, _) in enumerate(names)]
        queue.append(command(30, "wsprobe before\u0000; quit"))
        queue.append(command(31, "wsprobe one\nwsprobe two\r\nwsprobe three"))
        queue.append(command(32, "wsprobe Zo\u00eb {name}",
                             {"identifier": "license:x", "name": "\u65e5\u672c \u00a0x"}))
        self.store.queue = queue
        server = self.start(self.store.url)
        self.assertTrue(wait_for(lambda: self.store.reported_ids() == [31, 32]), self.store.taken())
        for i, (name, reason) in enumerate(names):
            self.assertEqual(self.webstore_lines(server, "command %d " % (10 + i)),
                             ["Error: Webstore command %d is not run: the value of {name} %s." % (10 + i, reason)],
                             repr(name))
        self.assertEqual(self.webstore_lines(server, "command 30 "),
                         ["Error: Webstore command 30 is not run: its text holds a NUL byte."])
        self.assertEqual(self.webstore_lines(server, "Webstore command 31:"),
                         ["Webstore command 31: wsprobe one", "Webstore command 31: wsprobe two",
                          "Webstore command 31: wsprobe three"])
        self.assertEqual(self.settled_probe_lines(server, 4), ["one", "two", "three", "Zo\u00eb|\u65e5\u672c|\u00a0x"])
        self.assertIsNone(server.process.poll())

    def test_each_fault_is_one_line_that_runs_nothing_and_disturbs_no_one(self):
        closed = "http://127.0.0.1:%d" % free_port()
        faults = [
            (self.store.url + "/refuse", "refused this server's secret (HTTP 401)"),
            (closed, "cannot be reached: "),
            (self.store.url + "/broken", "cannot be reached: HTTP 503"),
            (self.store.url + "/malformed", "is refused: it is malformed (commands[1] has no whole-number id). "
                                            "Nothing of it runs."),
            (self.store.url + "/huge", "is refused: it is larger than 1 MiB"),
        ]
        server = self.start(faults[0][0])
        client = self.join("Ann Lee")
        for url, text in faults:
            with self.subTest(url):
                server.send('set sv_webstoreUrl "%s"' % url)
                self.wait_for_fetches(server, 1)
                self.check(server)
                lines = [line for line in self.webstore_lines(server, url) if "Error:" in line or "Warning:" in line]
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(text, lines[0])

        # A store that never answers: the console answers meanwhile, and
        # the request ends by itself.
        server.send('set sv_webstoreUrl "%s/silent"' % self.store.url)
        self.assertTrue(wait_for(lambda: self.store.taken() and self.store.taken()[-1][1] == "/silent/queue"),
                        self.store.taken())
        started = time.monotonic()
        self.assertEqual(self.status_line(server, "Next fetch:"), "Next fetch: a request is under way.")
        self.assertLess(time.monotonic() - started, 5)
        self.wait_for_fetches(server, 1)
        silent = self.webstore_lines(server, "/silent cannot be reached")
        self.assertEqual(len(silent), 1, silent)
        self.assertIn("timed out", silent[0])

        # Settings it cannot use are refused before anything is asked.
        port = self.store.url.rsplit(":", 1)[1]
        refused = [
            ("sv_webstoreUrl", "file:///etc/passwd", "sv_webstoreUrl is not an http:// or https:// address"),
            ("sv_webstoreUrl", "http://127.0.0.1:99999",
             "sv_webstoreUrl is not an address the server can connect to: check its host and its port (1 to 65535)"),
            ("sv_webstoreUrl", "http://127.0.0.1:0",
             "sv_webstoreUrl is not an address the server can connect to: check its host and its port (1 to 65535)"),
            ("sv_webstoreUrl", "http://127.0.0.1:%s/?shop=1" % port,
             "sv_webstoreUrl holds a query or a fragment ('?' or '#'), where the server adds /queue"),
        ]
        taken = len(self.store.taken())
        for setting, value, reason in refused:
            with self.subTest(value):
                server.send('set %s "%s"' % (setting, value))
                self.assertTrue(server.wait_for_output("Error: The webstore stays off: %s." % reason), server.output)
                self.assertEqual(self.status_line(server, "The webstore is off"), "The webstore is off: %s." % reason)
        self.assertEqual(len(self.store.taken()), taken)

        self.assertEqual(self.probe_lines(server), [])
        self.assertNotIn("Webstore command", server.output)
        self.assertIsNone(server.process.poll())
        client.stop()
        self.assertFalse(client.disconnected)
        with urllib.request.urlopen("http://127.0.0.1:%d/players.json" % self.tcp_port, timeout=20) as response:
            self.assertEqual([player["name"] for player in json.loads(response.read())], ["Ann Lee"])

    def test_https_store_is_checked_against_the_operators_authorities(self):
        key, cert = os.path.join(self.cwd, "store.key"), os.path.join(self.cwd, "store.crt")
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                               cert, "-subj", "/CN=quovan-store", "-addext", "subjectAltName=IP:127.0.0.1",
                               "-days", "1"], capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        tls = self.new_store((cert, key))
        tls.queue = [command(1, "wsprobe private")]

        # The system's authorities do not know the store's.
        server = self.start(tls.url)
        self.wait_for_fetches(server, 1)
        failed = self.webstore_lines(server, "cannot be reached")
        self.assertEqual(len(failed), 1, failed)
        self.assertTrue(failed[0].startswith("Warning: "), failed)
        self.assertIn("certificate", failed[0])
        self.assertEqual(tls.taken(), [])

        server.send('set sv_webstoreCaFile "no-such-ca.pem"')
        self.assertTrue(server.wait_for_output("Error: The webstore stays off: sv_webstoreCaFile names no file the "
                                               "server can read."), server.output)
        server.send('set sv_webstoreCaFile "store.crt"')
        self.assertTrue(wait_for(lambda: tls.reported_ids() == [1]), tls.taken())
        self.assertEqual(self.settled_probe_lines(server, 1), ["private"])
        self.assertEqual({r[2] for r in tls.taken()}, {STORE_SECRET})
        self.assertEqual(self.webstore_lines(server, "plain http"), [])

        # The authority vouches for 127.0.0.1 alone.
        server.send('set sv_webstoreUrl "%s"' % tls.url.replace("127.0.0.1", "localhost"))
        self.wait_for_fetches(server, 1)
        failed = self.webstore_lines(server, "cannot be reached")
        self.assertEqual(len(failed), 2, failed)
        self.assertIn("https://localhost", failed[1])
        self.assertEqual(len(tls.taken()), 2)

    def test_plain_http_beyond_loopback_is_warned_of(self):
        server = self.start(self.store.url)
        self.wait_for_fetches(server, 1)
        self.assertEqual(self.webstore_lines(server, "plain http"), [])
        # Only `lo` is up here: the address fails at once, nothing leaves.
        server.send('set sv_webstoreUrl "http://192.0.2.1:8080/shop"')
        self.assertTrue(server.wait_for_output("Warning: The webstore at http://192.0.2.1:8080/shop is reached over "
                                               "plain http: its secret and its sales cross the network unencrypted, "
                                               "for anyone on the way to read. An https:// address keeps them "
                                               "private."), server.output)
        self.wait_for_fetches(server, 1)
        server.send('set sv_webstoreUrl "http://localhost:%s"' % self.store.url.rsplit(":", 1)[1])
        self.wait_for_fetches(server, 1)
        self.assertEqual(len(self.webstore_lines(server, "plain http")), 1)

    def test_without_the_key_value_store_the_webstore_stays_off(self):
        self.store.queue = [command(1, "wsprobe never")]
        # A file where the database's folder would be.
        write_tree(self.cwd, {"db": "not a database"})
        server = self.start(self.store.url)
        self.assertTrue(server.wait_for_output("The webstore stays off: the key-value store, which keeps the "
                                               "commands that ran, is not open."), server.output)
        server.send("webstore_check")
        self.assertTrue(server.wait_for_output("The webstore is off: the key-value store"), server.output)
        self.assertEqual(self.store.taken(), [])
        self.assertEqual(self.probe_lines(server), [])


if __name__ == "__main__":
    run_in_own_namespaces("QUOVAN_WEBSTORE_NAMESPACES")
    unittest.main(argv=sys.argv[:1])
