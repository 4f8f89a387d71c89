#!/usr/bin/env python3
"""Resource files end to end.

A client written from docs/protocol.md is admitted, asks getConfiguration and
downloads every listed file over one keep-alive connection, checking each
hash; every package is read by an RPF7 reader written here from the archive
layout and by the server's own file system (package_list), and holds exactly
the resource's client files. curl asks /files/ what download managers ask:
HEAD, a conditional GET, a range (also one resumed across a change of the
file), and names that must not reach anything; no resource can publish
another's files or its own server files. A resource whose names do not fit
one package does not start, and an HTTP/1.0 client reads a configuration
streamed in pieces to the close. A stock ENet peer hears resources start
and stop.
"""

import hashlib
import hmac
import http.client
import json
import os
import socket
import struct
import subprocess
import sys
import unittest
import urllib.parse
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, wait_for, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import MSG, GameClient  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
PACKAGE_LIST = sys.argv[3]

SECRET = "files-secret"
SERVER_SECRET = "-- SERVER ONLY: the clients never see this line"

DEMO = {
    "kymanifest.lua": """ky_version 'cerulean'
game 'gta5'
lua54 'yes'
client_scripts { 'client/*.lua' }
shared_script 'shared.lua'
server_script 'server.lua'
files { 'html/**' }
ui_page 'html/index.html'
data_file 'TYPES' 'data/types.meta'
""",
    "client/a.lua": "print('client a')\n" * 40,
    "client/b.lua": "print('client b')\n",
    "shared.lua": "Shared = true\n",
    "server.lua": SERVER_SECRET + "\n"
                  "print('asset ' .. tostring(RegisterResourceAsset(GetCurrentResourceName(), 'data/asset.bin')))\n"
                  "print('missing asset ' .. tostring(RegisterResourceAsset(GetCurrentResourceName(), '../x')))\n"
                  "print('server asset ' .. tostring(RegisterResourceAsset(GetCurrentResourceName(), 'server.lua')))\n"
                  "print('linked server asset ' .. tostring(RegisterResourceAsset(GetCurrentResourceName(),"
                  " 'data/server-link.lua')))\n"
                  "print('cut asset ' .. tostring(RegisterResourceAsset(GetCurrentResourceName(),"
                  " 'data/asset.bin\\0.png')))\n",
    "html/index.html": "<p>menu</p>\n",
    "html/img/logo.svg": "<svg/>\n" * 100,
    "data/asset.bin": "asset bytes\n",
    "data/types.meta": "<types/>\n",
    "stream/car.ytd": "c" * 5000,
    "stream/deep/wheel name.ytd": "wheel",
}
DEMO_CLIENT_FILES = ["client/a.lua", "client/b.lua", "data/types.meta", "html/img/logo.svg", "html/index.html",
                     "kymanifest.lua", "shared.lua"]
OTHER = {
    "kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nclient_script 'main.lua'\nserver_script 'take.js'\n",
    "main.lua": "print('other')\n",
    # Another resource's files are never its to publish.
    "take.js": "console.log(`taken ${RegisterResourceAsset('demo', 'server.lua')} "
               "${RegisterResourceAsset('demo', 'data/asset.bin')}`);\n"
               "console.log(`own cut ${RegisterResourceAsset('other', 'main.lua\\0.png')}`);\n",
}
OTHER_CLIENT_FILES = ["kymanifest.lua", "main.lua"]


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def read_rpf7(data):
    """{name: bytes} of an RPF7 archive in its plain form, read from the
    layout: a 16-byte header (magic, entry count, name table size,
    "OPEN"), 16-byte entries (a u64 of name offset:16, stored size:24,
    block offset:23, resource flag:1; then two u32s), the name table, and
    data at 512-byte blocks. Block offset 0x7FFFFF is a directory whose u32s
    are its first child and child count."""
    magic, count, names_size, encryption = struct.unpack_from("<4I", data, 0)
    assert magic == 0x52504637, hex(magic)
    assert data[12:16] == b"OPEN", data[12:16]
    entries = [struct.unpack_from("<QII", data, 16 + 16 * i) for i in range(count)]
    names = data[16 + 16 * count:16 + 16 * count + names_size]

    def name_of(packed):
        offset = packed & 0xFFFF
        return names[offset:names.index(b"\0", offset)].decode()

    files = {}

    def walk(index, prefix):
        packed, word8, word12 = entries[index]
        block = (packed >> 40) & 0x7FFFFF
        assert block == 0x7FFFFF and not packed >> 63
        children = [name_of(entries[i][0]) for i in range(word8, word8 + word12)]
        assert children == sorted(children, key=lambda n: n.encode()), children
        for child in range(word8, word8 + word12):
            packed, size, _ = entries[child]
            name = prefix + name_of(packed)
            block = (packed >> 40) & 0x7FFFFF
            if block == 0x7FFFFF:
                walk(child, name + "/")
                continue
            stored = (packed >> 16) & 0xFFFFFF
            start = block * 512
            if stored:
                body = zlib.decompress(data[start:start + stored], -15)
                assert stored < len(body), name  # packed only where that saves space
            else:
                body = data[start:start + size]
            assert len(body) == size, name
            files[name] = body

    walk(0, "")
    return files


def ticket(guid, name):
    return hmac.new(SECRET.encode(), (guid + "\n" + name).encode(), hashlib.sha256).hexdigest()


class ResourceFilesTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-files-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.demo = os.path.join(self.cwd, "resources", "[test]", "demo")
        write_tree(self.demo, DEMO)
        write_tree(os.path.join(self.cwd, "resources", "other"), OTHER)
        write_tree(self.cwd, {"outside/secret.txt": "outside the resource\n"})
        os.symlink(os.path.join(self.cwd, "outside", "secret.txt"), os.path.join(self.demo, "stream", "link.ytd"))
        os.symlink(os.path.join(self.cwd, "outside", "secret.txt"), os.path.join(self.demo, "html", "link.txt"))
        os.symlink(os.path.join(self.demo, "server.lua"), os.path.join(self.demo, "data", "server-link.lua"))
        self.port = free_port()
        self.udp_port = free_port()
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write('endpoint_add_udp "127.0.0.1:%d"\nendpoint_add_tcp "127.0.0.1:%d"\n'
                    'set sv_secret "%s"\nensure demo\nensure other\n' % (self.udp_port, self.port, SECRET))
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("Started resource other"), self.server.output)
        self.assertTrue(wait_for_tcp_port(self.port), self.server.output)

    def post(self, fields):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        connection.request("POST", "/client", urllib.parse.urlencode(fields),
                           {"Content-Type": "application/x-www-form-urlencoded"})
        body = connection.getresponse().read().decode()
        connection.close()
        return [json.loads(line) for line in body.split("\r\n") if line]

    def configuration(self, names=("demo", "other")):
        """getConfiguration once every named resource is listed."""
        found = {}

        def listed():
            documents = self.post({"method": "getConfiguration"})
            found["document"] = documents[0]
            return set(names) <= {r["name"] for r in documents[0]["resources"]}
        self.assertTrue(wait_for(listed), found)
        return found["document"]

    def curl(self, *args):
        result = subprocess.run(["curl", "-s", "-S", "--max-time", "20", "-o", "-", "-D", "/dev/stderr",
                                 *args], capture_output=True)
        head = result.stderr.decode(errors="replace")
        status = int(head.split()[1]) if head.startswith("HTTP/") else None
        return status, head, result.stdout

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def test_a_client_downloads_and_checks_every_started_resource(self):
        guid, name = "5500001", "downloader"
        admitted = self.post({"method": "initConnect", "guid": guid, "name": name, "ticket": ticket(guid, name)})
        self.assertIn("token", admitted[-1])
        document = self.configuration()
        self.assertEqual(document["fileHost"], "http://127.0.0.1:%d/files/" % self.port)
        resources = {r["name"]: r for r in document["resources"]}

        # Every file over one keep-alive connection, as a game client does.
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        downloads = {}
        for resource in resources.values():
            wanted = dict(resource["files"])
            wanted.update({n: f["hash"] for n, f in resource["streamFiles"].items()})
            for file_name, expected_hash in wanted.items():
                connection.request("GET", "/files/%s/%s" % (resource["name"], urllib.parse.quote(file_name)))
                response = connection.getresponse()
                body = response.read()
                self.assertEqual(response.status, 200, (resource["name"], file_name))
                self.assertEqual(sha1(body), expected_hash, (resource["name"], file_name))
                self.assertEqual(response.getheader("ETag"), '"%s"' % expected_hash)
                self.assertEqual(response.getheader("Content-Length"), str(len(body)))
                downloads[(resource["name"], file_name)] = body
        connection.close()

        self.assertEqual(set(resources["demo"]["files"]), {"resource.rpf"})
        self.assertEqual(resources["demo"]["streamFiles"], {
            "stream/car.ytd": {"hash": sha1(b"c" * 5000), "size": 5000},
            "stream/deep/wheel name.ytd": {"hash": sha1(b"wheel"), "size": 5},
            "data/asset.bin": {"hash": sha1(b"asset bytes\n"), "size": 12},
        })
        self.assertTrue(self.server.wait_for_output("asset " + sha1(b"asset bytes\n")), self.server.output)
        for refused in ("missing asset nil", "server asset nil", "linked server asset nil", "cut asset nil",
                        "taken null null", "own cut null"):
            self.assertTrue(self.server.wait_for_output(refused), self.server.output)
        self.assertIn("may register only its own files as assets: other asked for demo's", self.server.output)

        expected = {"demo": {n: DEMO[n].encode() for n in DEMO_CLIENT_FILES},
                    "other": {n: OTHER[n].encode() for n in OTHER_CLIENT_FILES}}
        for resource_name, files in expected.items():
            package = downloads[(resource_name, "resource.rpf")]
            self.assertEqual(read_rpf7(package), files)
            path = os.path.join(self.cwd, resource_name + ".rpf")
            with open(path, "wb") as f:
                f.write(package)
            listing = subprocess.run([PACKAGE_LIST, BIN_DIR, path], capture_output=True, check=True).stdout.decode()
            self.assertEqual(listing.splitlines(), ["%s %s" % (sha1(files[n]), n) for n in sorted(files)])
        for body in downloads.values():
            self.assertNotIn(SERVER_SECRET.encode(), body)
            self.assertNotIn(b"outside the resource", body)

    def test_curl_gets_heads_conditionals_ranges_and_nothing_else(self):
        demo = {r["name"]: r for r in self.configuration()["resources"]}["demo"]
        car_hash = demo["streamFiles"]["stream/car.ytd"]["hash"]
        car = self.url("/files/demo/stream/car.ytd")

        status, head, body = self.curl("-I", car)
        self.assertEqual(status, 200, head)
        self.assertIn("Content-Length: 5000", head)
        self.assertIn('ETag: "%s"' % car_hash, head)
        self.assertRegex(head, r"Cache-Control: public, max-age=\d{7,}")

        status, head, body = self.curl("-H", 'If-None-Match: "%s"' % car_hash, car)
        self.assertEqual((status, body), (304, b""), head)
        status, head, body = self.curl("-H", "Range: bytes=100-199", car)
        self.assertEqual((status, body), (206, b"c" * 100), head)
        self.assertIn("Content-Range: bytes 100-199/5000", head)
        status, head, body = self.curl("-H", "Range: bytes=6000-", car)
        self.assertEqual(status, 416, head)

        status, head, body = self.curl("-k", "--http2", car.replace("http:", "https:"))
        self.assertEqual((status, sha1(body)), (200, car_hash), head)
        self.assertTrue(head.startswith("HTTP/2 200"), head)
        status, head, body = self.curl("-k", "--http2", "-H", "Range: bytes=0-9",
                                       car.replace("http:", "https:"))
        self.assertEqual((status, body), (206, b"c" * 10), head)

        for path in ("/files/demo/server.lua", "/files/demo/../demo/server.lua", "/files/demo/%2e%2e/other/main.lua",
                     "/files/demo/%2E%2E%2Fserver.lua", "/files/demo//etc/passwd", "/files/demo/stream/link.ytd",
                     "/files/demo/html/link.txt", "/files/demo/" + self.demo + "/server.lua",
                     "/files/nothing/resource.rpf", "/files/demo/", "/files/../server.cfg"):
            status, head, body = self.curl("--path-as-is", "--globoff", self.url(path))
            self.assertEqual(status, 404, (path, head))
            self.assertNotIn(SERVER_SECRET.encode(), body)
            self.assertNotIn(b"outside the resource", body)

        # Edited and restarted: the new hash, and the new bytes for a client
        # holding the old one.
        old_hash = demo["files"]["resource.rpf"]
        write_tree(self.demo, {"client/b.lua": "print('client b, edited')\n"})
        self.server.send("restart demo")
        found = {}

        def changed():
            document = self.post({"method": "getConfiguration"})[0]
            entry = {r["name"]: r for r in document["resources"]}.get("demo")
            found["entry"] = entry
            return entry is not None and entry["files"]["resource.rpf"] != old_hash
        self.assertTrue(wait_for(changed), found)
        new_hash = found["entry"]["files"]["resource.rpf"]
        package = self.url("/files/demo/resource.rpf")
        status, head, body = self.curl("-H", 'If-None-Match: "%s"' % old_hash, package)
        self.assertEqual((status, sha1(body)), (200, new_hash), head)
        self.assertEqual(read_rpf7(body)["client/b.lua"], b"print('client b, edited')\n")
        # A download resumed with the old tag gets the whole new file, one
        # resumed with the current tag the rest of it.
        status, head, body = self.curl("-H", 'If-Range: "%s"' % old_hash, "-H", "Range: bytes=10-", package)
        self.assertEqual((status, sha1(body)), (200, new_hash), head)
        status, head, rest = self.curl("-H", 'If-Range: "%s"' % new_hash, "-H", "Range: bytes=10-", package)
        self.assertEqual((status, rest), (206, body[10:]), head)

    def test_a_resource_whose_names_overflow_its_package_does_not_start(self):
        # 2,500 client files of 30-byte names: more names than one package's
        # table holds.
        write_tree(os.path.join(self.cwd, "resources", "huge"), dict(
            [("kymanifest.lua", "ky_version 'cerulean'\ngame 'gta5'\nclient_scripts { 'many/*.lua' }\n")] +
            [("many/client-script-number-%05d.lua" % i, "-- %d\n" % i) for i in range(2500)]))
        # Hundreds of stream files make a configuration of many pieces.
        write_tree(os.path.join(self.cwd, "resources", "wide"), dict(
            [("kymanifest.lua", "ky_version 'cerulean'\ngame 'gta5'\n")] +
            [("stream/a-stream-file-with-a-long-name-%04d.ytd" % i, "s%d" % i) for i in range(400)]))
        self.server.send("refresh")
        self.server.send("ensure huge")
        self.assertTrue(self.server.wait_for_output("Couldn't start resource huge."), self.server.output)
        self.assertIn("Could not build the client files of huge: the names of the package's files and folders are "
                      "too long for one archive", self.server.output)
        self.assertNotIn("Started resource huge", self.server.output)
        self.server.send("ensure wide")
        document = self.configuration(("demo", "other", "wide"))
        self.assertNotIn("huge", {r["name"] for r in document["resources"]})
        self.assertEqual(self.curl(self.url("/files/huge/resource.rpf"))[0], 404)

        # An HTTP/1.0 client reads the configuration to the close, whole.
        with socket.create_connection(("127.0.0.1", self.port), timeout=20) as s:
            form = b"method=getConfiguration"
            s.sendall(b"POST /client HTTP/1.0\r\nHost: 127.0.0.1:%d\r\n"
                      b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s" %
                      (self.port, len(form), form))
            received = b""
            while chunk := s.recv(65536):
                received += chunk
        head, _, body = received.partition(b"\r\n\r\n")
        self.assertGreater(len(body), 16384)
        self.assertIn(b"Connection: close", head)
        self.assertNotIn(b"content-length", head.lower())
        self.assertEqual(json.loads(body), document)

    def test_a_joined_player_hears_resources_stop_and_start(self):
        self.configuration()
        client = GameClient(self.port, self.udp_port, SECRET, "5500002", "listener", b"").connect()
        try:
            self.server.send("stop other")
            stopped = client.wait_for_message("msgResStop")
            self.assertEqual(stopped, struct.pack("<I", MSG["msgResStop"]) + b"other")
            status, _, _ = self.curl(self.url("/files/other/resource.rpf"))
            self.assertEqual(status, 404)
            listed = {r["name"] for r in self.post({"method": "getConfiguration"})[0]["resources"]}
            self.assertNotIn("other", listed)

            self.server.send("start other")
            started = client.wait_for_message("msgResStart")
            self.assertEqual(started, struct.pack("<I", MSG["msgResStart"]) + b"other")
            # Announced once its files are there.
            status, _, _ = self.curl(self.url("/files/other/resource.rpf"))
            self.assertEqual(status, 200)
        finally:
            client.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
