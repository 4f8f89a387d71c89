#!/usr/bin/env python3
"""`QuovanServer --start-node` as Node.js's own command line.

The process runs as the node program of the built library, so each form of
Node's command line does what Node's documentation says of it: `-e` and `-p`
evaluate (and print), `-` reads the program from standard input, a script
path runs that script with the arguments after it (a `--start-node` among
them included), no script starts the REPL on a terminal and runs the
program read from a piped standard input, and `-i` starts the REPL even on
a pipe. `--help` lists the
alternate mode's option; `process.isOstraAltMode` is there, true and
read-only before any script, and the build reports it has no browser
globals.
"""

import json
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
BINARY = os.path.join(BIN_DIR, "QuovanServer")


def run(args, stdin=b"", env=None, cwd=None):
    return subprocess.run([BINARY] + args, input=stdin, capture_output=True, timeout=60, env=env, cwd=cwd)


class Terminal:
    """The process on a terminal of its own, read until a text shows (the
    terminal's colour and cursor sequences left out)."""

    def __init__(self, args):
        self.master, slave = pty.openpty()
        self.process = subprocess.Popen([BINARY] + args, stdin=slave, stdout=slave, stderr=slave, close_fds=True)
        os.close(slave)
        self.seen = b""

    def read_until(self, text, timeout=30.0):
        deadline = time.monotonic() + timeout
        while text not in re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", self.seen):
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    return False
                if not chunk:
                    return False
                self.seen += chunk
        return True

    def type(self, text):
        os.write(self.master, text)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=30)
        os.close(self.master)


class StartNodeTest(unittest.TestCase):
    def setUp(self):
        os.makedirs(SCRATCH_DIR, exist_ok=True)
        self.cwd = tempfile.mkdtemp(prefix="start-node-", dir=SCRATCH_DIR)

    def write(self, name, text):
        path = os.path.join(self.cwd, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_each_form_of_the_command_line_does_what_node_documents(self):
        script = self.write("args.js", "console.log('script', JSON.stringify(process.argv.slice(2)),"
                                       " JSON.stringify(process.execArgv), process.argv[1] === __filename);\n")
        cases = [
            ("-e evaluates", ["-e", "console.log('eval', process.isOstraAltMode, typeof setTimeout)"], b"",
             b"eval true function\n"),
            ("-p evaluates and prints", ["-p", "1+1"], b"", b"2\n"),
            ("-p prints an object as Node does", ["-p", "({ a: [1, 'x'] })"], b"", b"{ a: [ 1, 'x' ] }\n"),
            ("- reads the program from stdin", ["-", "a", "b"], b"console.log('stdin', process.argv.slice(2).join())",
             b"stdin a,b\n"),
            ("a script gets the arguments after its path", [script, "--start-node", "x"], b"",
             b'script ["--start-node","x"] ["--start-node","--start-node"] true\n'),
            ("no script on a pipe runs the piped program", [], b"console.log('piped', 6 * 7)", b"piped 42\n"),
        ]
        for name, args, stdin, expected in cases:
            with self.subTest(name):
                result = run(["--start-node"] + args, stdin, cwd=self.cwd)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(result.stdout, expected, result)
        with self.subTest("the option after the script alone is the script's, and the process still runs as Node"):
            result = run([script, "--start-node"], cwd=self.cwd)
            self.assertEqual(result.returncode, 0, result)
            self.assertEqual(result.stdout, b'script ["--start-node"] ["--start-node","--start-node"] true\n', result)

    def test_the_repl_answers_on_a_pipe_when_asked_for(self):
        result = run(["--start-node", "-i"], b"const x = 6;\nx * 7\nprocess.isOstraAltMode\n.exit\n", cwd=self.cwd)
        self.assertEqual(result.returncode, 0, result)
        self.assertIn(b"42", result.stdout, result)
        self.assertIn(b"true", result.stdout, result)

    def test_no_script_on_a_terminal_is_the_repl(self):
        terminal = Terminal(["--start-node"])
        self.addCleanup(terminal.close)
        self.assertTrue(terminal.read_until(b"> "), terminal.seen)
        terminal.type(b"[6 * 7, process.isOstraAltMode, typeof setTimeout]\r")
        self.assertTrue(terminal.read_until(b"[ 42, true, 'function' ]"), terminal.seen)
        terminal.type(b".exit\r")
        self.assertEqual(terminal.process.wait(timeout=30), 0, terminal.seen)

    def test_exit_codes_and_errors_are_nodes(self):
        cases = [
            ("process.exit", ["-e", "process.exit(7)"], 7, b""),
            ("exitCode after a timer", ["-e", "setTimeout(() => { process.exitCode = 3; }, 10)"], 3, b""),
            ("a syntax error", ["-e", "let ="], 1, b"SyntaxError"),
            ("an uncaught error", ["-e", "throw new Error('thrown here')"], 1, b"thrown here"),
            ("a missing script", [os.path.join(self.cwd, "missing.js")], 1, b"Cannot find module"),
            ("an unknown option", ["--no-such-option"], 9, b"bad option"),
        ]
        for name, args, code, stderr in cases:
            with self.subTest(name):
                result = run(["--start-node"] + args, cwd=self.cwd)
                self.assertEqual(result.returncode, code, result)
                self.assertIn(stderr, result.stderr, result)

    def test_help_lists_the_alternate_modes_option(self):
        result = run(["--start-node", "--help"])
        self.assertEqual(result.returncode, 0, result)
        lines = [line for line in result.stdout.decode().splitlines() if line.strip().startswith("--start-node")]
        self.assertEqual(len(lines), 1, result.stdout)
        self.assertIn("enable Halvard alt mode", lines[0])

    def test_the_option_is_for_the_command_line_only(self):
        env = dict(os.environ, NODE_OPTIONS="--start-node")
        result = run(["--start-node", "-e", "0"], env=env)
        self.assertEqual(result.returncode, 9, result)
        self.assertIn(b"--start-node is not allowed in NODE_OPTIONS", result.stderr, result)

    def test_the_flag_is_there_before_any_script_and_cannot_be_changed(self):
        preload = self.write("preload.js", "globalThis.seenFirst = JSON.stringify(Object.getOwnPropertyDescriptor("
                                           "process, 'isOstraAltMode'));\n")
        script = self.write("flag.js", """'use strict';
let strict;
try { process.isOstraAltMode = false; strict = 'assigned'; } catch (error) { strict = error.name; }
const deleted = Reflect.deleteProperty(process, 'isOstraAltMode');
let redefined;
try { Object.defineProperty(process, 'isOstraAltMode', { value: false }); redefined = 'redefined'; }
catch (error) { redefined = error.name; }
console.log(JSON.stringify({ seenFirst: JSON.parse(globalThis.seenFirst), strict, deleted, redefined,
                             now: process.isOstraAltMode,
                             noBrowserGlobals: process.config.variables.node_no_browser_globals }));
""")
        result = run(["--start-node", "-r", preload, script], cwd=self.cwd)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(json.loads(result.stdout), {
            "seenFirst": {"value": True, "writable": False, "enumerable": True, "configurable": False},
            "strict": "TypeError", "deleted": False, "redefined": "TypeError", "now": True,
            "noBrowserGlobals": True,
        })

    def test_a_forked_child_runs_in_the_alternate_mode_too(self):
        child = self.write("child.js", "process.send({ alt: process.isOstraAltMode, timers: typeof setTimeout,"
                                       " execArgv: process.execArgv });\n")
        parent = self.write("parent.js", "const child = require('child_process').fork(%s);\n"
                                         "child.on('message', (m) => { console.log(JSON.stringify(m)); });\n"
                                         % json.dumps(child))
        result = run(["--start-node", parent], cwd=self.cwd)
        self.assertEqual(result.returncode, 0, result)
        # The parent's two entries are handed on, and the child's embedder
        # start adds its own.
        self.assertEqual(json.loads(result.stdout), {
            "alt": True, "timers": "function", "execArgv": ["--start-node"] * 3})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
