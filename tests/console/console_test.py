#!/usr/bin/env python3
"""The terminal console end to end.

Runs the real QuovanServer with a pseudo-terminal as its standard input,
output and controlling terminal, types at its prompt and reads the terminal:
completion of command and resource names, a script's console command, the
Ctrl-C texts (also for a Ctrl-C typed while a command runs), output printed
while a line is typed, the history file across a restart, and the terminal's
mode after a crash.
"""

import fcntl
import os
import pty
import re
import signal
import stat
import subprocess
import sys
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import ServerTestCase, blocked_in_futex, wait_for, wait_for_exit  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
CRASH_PROBE = sys.argv[3]
CRASH_EXIT_CODE = 254

MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
GREETER = """
RegisterCommand('greet', function(source, args, raw)
	print('greeted', source, table.concat(args, ','), raw)
end, false)
"""
TICKER = """
Ostra.CreateThread(function()
	while true do
		Ostra.Wait(300)
		print('tick')
	end
end)
"""
TREE = {
    "resources/bankroll/kymanifest.lua": MANIFEST,
    "resources/bankroll/server.lua": GREETER,
    "resources/basics/kymanifest.lua": MANIFEST,
    "resources/basics/server.lua": "",
    "resources/ticker/kymanifest.lua": MANIFEST,
    "resources/ticker/server.lua": TICKER,
}
PROMPT = "kez> "
ANSI = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")
CTRL_C = b"\x03"
LOCAL_MODES = 3  # index of lflag in a termios.tcgetattr list
UP = b"\x1b[A"


class TerminalServer:
    """A server whose terminal is a pseudo-terminal read by a thread."""

    def __init__(self, binary, cwd):
        master, slave = pty.openpty()
        self.master = master
        self.mode_before = termios.tcgetattr(slave)
        # The server leads a session of its own whose controlling terminal is
        # the pseudo-terminal, as an operator's shell would start it: the
        # interrupt key then raises SIGINT wherever the terminal handles it.
        self.process = subprocess.Popen([binary, "+exec", "server.cfg"], cwd=cwd, stdin=slave, stdout=slave,
                                        stderr=slave, start_new_session=True,
                                        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.lock = threading.Lock()
        self.chunks = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.chunks.append(chunk)

    @property
    def raw(self):
        with self.lock:
            return b"".join(self.chunks).decode(errors="replace")

    @property
    def output(self):
        # The editor moves the cursor with a carriage return and a column.
        return ANSI.sub("", self.raw).replace("\r", "")

    def type(self, keys):
        os.write(self.master, keys)

    def wait_for(self, predicate, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate(self.output):
                return True
            time.sleep(0.02)
        return predicate(self.output)

    def wait_for_count(self, text, count, timeout=20.0):
        return self.wait_for(lambda output: output.count(text) >= count, timeout)

    def wait_for_prompt_after(self, text, count):
        """Whether the prompt was drawn after the text's count-th appearance.
        The editor takes the terminal over before it draws the prompt; a key
        typed earlier waits for the next line's read and is echoed by the
        terminal itself, which would add to the texts counted here."""
        return self.wait_for(lambda output: len(output.split(text)) > count
                             and PROMPT in text.join(output.split(text)[count:]))

    def finish(self, timeout=20.0):
        code = wait_for_exit(self.process, timeout, lambda: self.output)
        self.reader.join(5)
        return code

    def terminal_mode(self):
        """The pseudo-terminal's mode now (the master reads the slave's)."""
        return termios.tcgetattr(self.master)

    def wait_until_between_lines(self):
        """Whether the editor gave the terminal back to line-by-line input
        (it reads key by key while a line is typed)."""
        return wait_for(lambda: self.terminal_mode()[LOCAL_MODES] & termios.ICANON)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        self.reader.join(5)


class TerminalTestCase(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR

    def start(self, config):
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(config)
        server = TerminalServer(self.binary, self.cwd)
        self.servers.append(server)
        self.assertTrue(server.wait_for_count(PROMPT, 1), server.output)
        return server


class TerminalConsoleTest(TerminalTestCase):
    scratch_prefix = "quovan-console-"

    def setUp(self):
        super().setUp()
        for relative, text in TREE.items():
            path = os.path.join(self.cwd, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)

    def test_completion_commands_and_ctrl_c(self):
        server = self.start("ensure bankroll\nensure basics\n")
        self.assertTrue(server.wait_for_count("Started resource basics", 1), server.output)

        prompts = server.output.count(PROMPT)
        server.type(b"gre\t a b\r")
        self.assertTrue(server.wait_for_count("greeted\t0\ta,b\tgreet a b", 1), server.output)
        self.assertTrue(server.wait_for_count(PROMPT, prompts + 1), server.output)

        # Two resources fit: both are listed.
        server.type(b"ensure ba\t")
        self.assertTrue(server.wait_for(lambda out: re.search(r"bankroll\s+basics", out)), server.output)
        server.type(CTRL_C)
        self.assertTrue(server.wait_for_prompt_after("^C", 1), server.output)

        # One resource fits: the word is completed in the line.
        server.type(b"ensure bankr\t")
        self.assertTrue(server.wait_for_count("ensure bankroll", 1), server.output)
        server.type(CTRL_C)
        self.assertTrue(server.wait_for_prompt_after("^C", 2), server.output)

        server.type(CTRL_C)
        self.assertTrue(server.wait_for_prompt_after("Press Ctrl-C again (or type `quit`) to exit.", 1),
                        server.output)
        self.assertIsNone(server.process.poll())
        server.type(CTRL_C)
        self.assertEqual(server.finish(), 1, server.output)
        self.assertEqual(server.terminal_mode(), server.mode_before, "the editor's terminal mode outlived the server")
        self.assertIn("-> Quitting: Ctrl-C pressed in server console.", server.output)
        self.assertEqual(server.output.count("Press Ctrl-C again"), 1, server.output)

    def test_ctrl_c_typed_while_a_command_runs_counts_as_one_press(self):
        server = self.start("")
        # The prompt comes back once the wait is over; until then the editor
        # does not read.
        server.type(b"wait 3000\r")
        self.assertTrue(server.wait_until_between_lines(), server.output)
        self.assertFalse(server.terminal_mode()[LOCAL_MODES] & termios.ISIG,
                         "between lines the interrupt key raises a signal")
        server.type(CTRL_C)
        self.assertTrue(server.wait_for_prompt_after("Press Ctrl-C again (or type `quit`) to exit.", 1),
                        server.output)
        self.assertIsNone(server.process.poll(), server.output)
        # The terminal itself echoed the key before the prompt was back.
        self.assertIn("^C", server.output.split("wait 3000", 1)[1].split(PROMPT, 1)[0], server.output)

        server.type(CTRL_C)
        self.assertEqual(server.finish(), 1, server.output)
        self.assertIn("-> Quitting: Ctrl-C pressed in server console.", server.output)
        self.assertEqual(server.terminal_mode(), server.mode_before, "the editor's terminal mode outlived the server")

    def test_output_while_typing_keeps_the_line(self):
        server = self.start("ensure ticker\n")
        self.assertTrue(server.wait_for_count("tick", 1), server.output)
        server.type(b"statu")
        self.assertTrue(server.wait_for_count(PROMPT + "statu", 1), server.output)
        ticks = server.output.count("tick")
        self.assertTrue(server.wait_for_count("tick", ticks + 2), server.output)
        # Every tick after the typing is followed by the prompt and the line.
        after = server.output.split(PROMPT + "statu", 1)[1]
        last_tick = after.rfind("tick")
        self.assertIn(PROMPT + "statu", after[last_tick:] + server.output[-200:], server.output)
        for line in after.splitlines():
            if "tick" in line:
                self.assertNotIn("statu", line.split("tick")[0], server.output)

    def test_history_is_private_and_comes_back_after_a_restart(self):
        server = self.start("ensure bankroll\n")
        server.type(b"greet from history\r")
        self.assertTrue(server.wait_for_count("greeted\t0\tfrom,history", 1), server.output)
        server.type(b"quit\r")
        self.assertEqual(server.finish(), 1, server.output)
        self.assertEqual(server.terminal_mode(), server.mode_before, "the editor's terminal mode outlived the server")

        history = os.path.join(self.cwd, ".replxx_history")
        self.assertEqual(stat.S_IMODE(os.stat(history).st_mode), 0o600)

        server = self.start("ensure bankroll\n")
        self.assertTrue(server.wait_for_count("Started resource bankroll", 1), server.output)
        # The newest entry is `quit`; the one before it is the greeting.
        server.type(UP + UP + b"\r")
        self.assertTrue(server.wait_for_count("greeted\t0\tfrom,history", 1), server.output)


class TerminalAfterCrashTest(TerminalTestCase):
    scratch_prefix = "quovan-console-crash-"
    probes = {"crashprobe": CRASH_PROBE}

    def test_a_crash_gives_the_terminal_its_mode_back(self):
        # A typed command crashes between lines; a fault signal while the
        # prompt is up comes in the editor's own mode.
        for case in ("typed command", "signal at the prompt"):
            with self.subTest(case=case):
                server = self.start("")
                if case == "typed command":
                    server.type(b"crashprobe_null_write\r")
                else:
                    # The crash hook runs on the main thread, which must rest,
                    # not stand in the allocator, when the signal comes.
                    self.assertTrue(wait_for(lambda: blocked_in_futex(server.process.pid)), "the main thread never waited")
                    os.kill(server.process.pid, signal.SIGSEGV)
                self.assertEqual(server.finish(90), CRASH_EXIT_CODE, server.output)
                self.assertEqual(server.terminal_mode(), server.mode_before, "the crash left the editor's terminal mode")
                # The terminal's last holder is the dump server: once it has
                # gone, the next server starts a dump server of its own.
                server.reader.join(30)
                self.assertFalse(server.reader.is_alive(), "the dump server outlived the crashed server")
                self.assertIn("QuovanServer crashed.", server.output)
                # Its dumps are expected; their stacks would only be noise.
                self.servers.remove(server)
                server.kill()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
