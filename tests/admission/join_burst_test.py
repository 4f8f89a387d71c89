#!/usr/bin/env python3
"""Players joining all at once, end to end.

A big server (Tandem on, 300 slots) meets rounds of 250 players who all
post initConnect at the same moment and connect over stock ENet, each the
moment its own answer is in (as players do when a server comes back up) or,
every other round, all in one instant once every answer is in; every one
of them must get its connect reply, round after round, with no datagram
dropped by the server's receive queue, and every one leaves again before
the next round.

A crowd of 250 players sends 20 events a second each (a script sends
each back) while asking the time once a second: every event comes back
and every player stays.

A server of 128 places meets rounds of 250 initConnects at one moment: no
round admits more than the room, however the answers interleave on the
server's pool of threads.
"""

import json
import os
import subprocess
import sys
import threading
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, wait_for, wait_for_tcp_port, write_tree  # noqa: E402
from join_burst import ECHO_RESOURCE, SECRET, BigServer, Burst, ticket  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
JOIN_BURST = sys.argv[3]

PLAYERS = 250
ROUNDS = 6


class JoinBurstTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-burst-"
    scratch_dir = SCRATCH_DIR

    def test_every_player_of_a_burst_of_250_gets_in_round_after_round(self):
        big = BigServer(self.binary, self.cwd)
        self.servers.append(big.server)
        self.assertTrue(big.ready(), big.server.output)
        burst = Burst(JOIN_BURST, big.port)
        self.addCleanup(burst.close)

        for number in range(ROUNDS):
            lines, refusals = burst.round(7000000 + number * 1000, PLAYERS, together=number % 2 == 1)
            self.assertEqual(refusals, [], "round %d" % number)
            self.assertEqual([line for line in lines if line.startswith("lost ")], [], "round %d" % number)
            self.assertEqual(lines[-1], "joins %d lost 0" % PLAYERS)
            net_ids = {int(line.split()[2]) for line in lines if line.startswith("joined ")}
            self.assertEqual(len(net_ids), PLAYERS)
            self.assertEqual(burst.leave(), PLAYERS, "round %d" % number)
            # Every record is gone before the next round comes.
            self.assertTrue(wait_for(lambda: big.players() == []), big.players())
        with urllib.request.urlopen("http://127.0.0.1:%d/perf/" % big.port, timeout=20) as response:
            self.assertIn("\nudp_receive_queue_drops_total 0\n", response.read().decode())
        self.assertIsNone(big.server.process.poll(), big.server.output)


CROWD = 250
EVENTS_PER_SECOND = 20


class CrowdEventsTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-crowd-events-"
    scratch_dir = SCRATCH_DIR

    def test_every_event_of_a_crowd_comes_back_and_every_player_stays(self):
        # Each player sends its events spread over each second and asks the
        # time once a second; a script sends every event back to its sender.
        big = BigServer(self.binary, self.cwd, resources={"echo": ECHO_RESOURCE})
        self.servers.append(big.server)
        self.assertTrue(big.ready() and big.server.wait_for_output("Started resource echo"), big.server.output)
        burst = Burst(JOIN_BURST, big.port)
        self.addCleanup(burst.close)
        lines, refusals = burst.round(8000000, CROWD)
        self.assertEqual((refusals, lines[-1]), ([], "joins %d lost 0" % CROWD))
        burst.keepalive(1000)
        burst.events(EVENTS_PER_SECOND)
        sent_before = 0
        for _ in range(3):
            self.assertTrue(wait_for(lambda: burst.count(0)[0] >= sent_before + CROWD * EVENTS_PER_SECOND))
            sent_before = burst.count(0)[0]
        burst.events(0)
        sent, echoed = burst.count(10000)
        self.assertGreaterEqual(sent, 3 * CROWD * EVENTS_PER_SECOND)
        self.assertEqual(echoed, sent)
        self.assertEqual(len(big.players()), CROWD)
        self.assertEqual(burst.leave(), CROWD)
        self.assertIsNone(big.server.process.poll(), big.server.output)


ROOM = 128
ROOM_ROUNDS = 100


class RoomBurstTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-room-burst-"
    scratch_dir = SCRATCH_DIR

    def test_no_burst_of_initconnects_admits_more_than_the_room(self):
        port = free_port()
        write_tree(self.cwd, {
            "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\nset sv_secret "%s"\nset sv_maxClients %d\n'
                          % (port, SECRET, ROOM),
        })
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(wait_for_tcp_port(port), server.output)
        url = "http://127.0.0.1:%d/client" % port

        # The same players every round: each one's initConnect drops the
        # record its last round left (a reconnection), so a round starts
        # with the room taken by records that are on their way out.
        def admit(guid, answers, start):
            fields = {"method": "initConnect", "guid": guid, "name": "p", "ticket": ticket(guid, "p")}
            start.wait()
            with urllib.request.urlopen(url, urllib.parse.urlencode(fields).encode(), timeout=30) as response:
                documents = [json.loads(line) for line in response.read().decode().split("\r\n") if line]
            answers.append(documents[-1])

        for number in range(ROOM_ROUNDS):
            answers = []
            start = threading.Barrier(PLAYERS)
            threads = [threading.Thread(target=admit, args=(str(5500000 + i), answers, start)) for i in range(PLAYERS)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            self.assertEqual(len(answers), PLAYERS, "round %d" % number)
            admitted = sum(1 for answer in answers if "token" in answer)
            refused = [answer for answer in answers if "token" not in answer]
            self.assertEqual(refused, [{"error": "This server is full."}] * len(refused), "round %d" % number)
            self.assertLessEqual(admitted, ROOM, "round %d" % number)
            if number == 0:
                self.assertEqual(admitted, ROOM)
        self.assertIsNone(server.process.poll(), server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
