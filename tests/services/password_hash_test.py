#!/usr/bin/env python3
"""Password hashes against independent bcrypt implementations.

Resources in Lua 5.4 and JavaScript hash passwords with GetPasswordHash;
Debian's python3-bcrypt verifies every hash the server made. Then they
verify, with VerifyPasswordHash, hashes that python3-bcrypt ("$2a$" and
"$2b$") and `htpasswd -B` ("$2y$") made: right passwords give true, wrong
ones and malformed hashes false.
"""

import json
import os
import signal
import subprocess
import sys
import unittest

import bcrypt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, lines_on, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

LUA54_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
JS_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n"

PASSWORDS = ["hunter2", "", "p\u00e4ss w\"rd \\ with spaces", "x" * 72]

LUA = r"""
local passwords = json.decode(LoadResourceFile(GetCurrentResourceName(), 'passwords.json'))
for i, password in ipairs(passwords) do
	print('hash ' .. i .. ' ' .. GetPasswordHash(password))
end
local foreign = json.decode(LoadResourceFile(GetCurrentResourceName(), 'foreign.json'))
for i, entry in ipairs(foreign) do
	print(('verify %d %s %s'):format(i, tostring(VerifyPasswordHash(entry.password, entry.hash)),
		tostring(VerifyPasswordHash(entry.password .. '!', entry.hash))))
end
print('done')
"""

JS = r"""
const fs = require('fs');
const path = require('path');
const read = (name) => JSON.parse(fs.readFileSync(path.join(__dirname, name), 'utf8'));
read('passwords.json').forEach((password, i) => console.log(`hash ${i + 1} ${GetPasswordHash(password)}`));
read('foreign.json').forEach((entry, i) => console.log(
  `verify ${i + 1} ${VerifyPasswordHash(entry.password, entry.hash)} ${VerifyPasswordHash(entry.password + '!', entry.hash)}`));
console.log('done');
"""


def htpasswd(password):
    out = subprocess.run(["htpasswd", "-nbB", "-C", "5", "user", password], check=True, capture_output=True,
                         text=True).stdout
    return out.strip().split(":", 1)[1]


class PasswordHashTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-password-"
    scratch_dir = SCRATCH_DIR

    def test_hashes_cross_with_python_bcrypt_and_htpasswd(self):
        foreign = []
        for password in PASSWORDS[:3]:
            for prefix in (b"2a", b"2b"):
                foreign.append({"password": password, "expect": True,
                                "hash": bcrypt.hashpw(password.encode(), bcrypt.gensalt(4, prefix)).decode()})
        for password in ("correct horse", "s3cret"):
            foreign.append({"password": password, "expect": True, "hash": htpasswd(password)})
        good = foreign[0]["hash"]
        for malformed in ("", "plain text", good[:-1], good + "A", "$2x" + good[3:], "$2b$xx" + good[6:],
                          "$2b$99" + good[6:], "$2b$04$" + "!" * 53):
            foreign.append({"password": foreign[0]["password"], "expect": False, "hash": malformed})

        files = {"server.cfg": "ensure luares\nensure jsres\n"}
        for name, manifest, script, source in (("luares", LUA54_MANIFEST, "server.lua", LUA),
                                               ("jsres", JS_MANIFEST, "main.js", JS)):
            files["resources/%s/kymanifest.lua" % name] = manifest
            files["resources/%s/%s" % (name, script)] = source
            files["resources/%s/passwords.json" % name] = json.dumps(PASSWORDS)
            files["resources/%s/foreign.json" % name] = json.dumps(foreign)
        write_tree(self.cwd, files)
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("script:luares] done", timeout=60), server.output)
        self.assertTrue(server.wait_for_output("script:jsres] done", timeout=60), server.output)

        for resource in ("luares", "jsres"):
            with self.subTest(resource):
                lines = lines_on(server.output, "script:" + resource)
                hashes = {int(line.split()[1]): line.split()[2] for line in lines if line.startswith("hash ")}
                self.assertEqual(sorted(hashes), list(range(1, len(PASSWORDS) + 1)), lines)
                for i, password in enumerate(PASSWORDS, 1):
                    self.assertTrue(hashes[i].startswith("$2b$10$"), hashes[i])
                    self.assertTrue(bcrypt.checkpw(password.encode(), hashes[i].encode()), (password, hashes[i]))
                    self.assertFalse(bcrypt.checkpw(("!" + password).encode(), hashes[i].encode()))
                results = {int(line.split()[1]): line.split()[2:] for line in lines if line.startswith("verify ")}
                for i, entry in enumerate(foreign, 1):
                    expected = ["true", "false"] if entry["expect"] else ["false", "false"]
                    self.assertEqual(results.get(i), expected, entry)

        server.signal(signal.SIGINT)
        code, _ = server.finish()
        self.assertEqual(code, 1, server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
