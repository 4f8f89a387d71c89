#!/usr/bin/env python3
"""The profiler end to end.

The real QuovanServer runs a Lua resource that opens and closes a profiler
scope every frame. The operator records a few frames, looks at the status,
saves the recording as trace JSON and as a msgpack file, and the test reads
both back: the JSON as browser performance tools read the Trace Event
Format, the msgpack file against the saved layout; the JSON is also opened
in speedscope in headless Chromium, as an operator would look at it.
"""

import json
import os
import subprocess
import sys
import time
import unittest

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, finished_lines  # noqa: E402
from trace_viewer import names_by_track, open_in_speedscope  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

WORKER = """
local function busy(n)
	local total = 0
	for i = 1, n do total = total + i % 7 end
	return total
end
Ostra.CreateThread(function()
	while true do
		ProfilerEnterScope('worker scope')
		busy(200)
		ProfilerExitScope()
		if ProfilerIsRecording() and not announced then
			announced = true
			print('worker sees the recording')
		end
		Ostra.Wait(0)
	end
end)
print('worker ready')
"""


def slices(events, tid):
    """The B/E slices of one track as (phase, name), in order."""
    return [(e["ph"], e["name"]) for e in events if e.get("tid") == tid and e["ph"] in ("B", "E")]


class ProfilerTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-profiler-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        for relative, text in {"resources/worker/kymanifest.lua": MANIFEST,
                               "resources/worker/server.lua": WORKER}.items():
            path = os.path.join(self.cwd, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write("ensure worker\n")
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("worker ready"), self.server.output)

    def run_command(self, command, printed, count=1):
        """Types the command and waits until the text has appeared `count` more
        times in finished lines, so the lines the caller reads are whole."""
        before = finished_lines(self.server.output).count(printed)
        self.server.send(command)
        deadline = time.monotonic() + 20
        while finished_lines(self.server.output).count(printed) < before + count and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertGreaterEqual(finished_lines(self.server.output).count(printed), before + count, self.server.output)
        return finished_lines(self.server.output)

    def path(self, name):
        return os.path.join(self.cwd, name)

    def test_records_saves_and_reads_back_a_recording(self):
        self.run_command("profiler record 3", "Started recording")
        output = self.run_command("profiler status", "Buffer: ")
        self.assertTrue(self.server.wait_for_output("Stopped the recording"), self.server.output)
        # The buffer line comes last in the status.
        output = self.run_command("profiler status", "Buffer: ")
        self.assertRegex(output, r"Recording: No\n.*Buffer: \d+ events over 3 frames")

        self.run_command("profiler saveJSON " + self.path("trace.json"), "Save complete")
        self.assertIn("Saving the recording as JSON to: " + self.path("trace.json") + ".", self.server.output)
        with open(self.path("trace.json")) as f:
            text = f.read()
        trace = json.loads(text)
        events = trace["traceEvents"]
        # Keys sorted in every object, compact form.
        self.assertEqual(text, json.dumps(trace, sort_keys=True, separators=(",", ":"), ensure_ascii=False))
        self.assertEqual([(e["name"], e["tid"], e["args"]["name"]) for e in events[:3]],
                         [("process_name", 1, "Browser"), ("thread_name", 1, "CrBrowserMain"),
                          ("thread_name", 2, "CrRendererMain")])
        self.assertTrue(all(e["ph"] == "M" and e["cat"] == "__metadata" for e in events[:3]))
        self.assertEqual(events[3]["name"], "TracingStartedInBrowser")
        self.assertTrue(events[3]["args"]["data"]["frames"][0]["url"].endswith(".invalid/"))
        self.check_trace_event_format(events)
        main = slices(events, 2)
        self.assertEqual(main.count(("B", "Resource Manager Tick")), 3)
        # Every slice is closed: the last counted frame is recorded whole.
        for track in {e["tid"] for e in events if e["ph"] in ("B", "E")}:
            depth = 0
            for phase, name in slices(events, track):
                depth += 1 if phase == "B" else -1
                self.assertGreaterEqual(depth, 0, (track, name))
            self.assertEqual(depth, 0, "unmatched begins on track %d" % track)
        self.assertEqual(main.count(("E", "Resource Manager Tick")), 3)
        self.assertIn(("B", "tick (worker)"), main)
        self.assertIn(("B", "worker scope"), main)
        self.assertEqual(main[main.index(("B", "worker scope")) + 1], ("E", "worker scope"))
        self.assertEqual(len([e for e in events if e["name"] == "BeginFrame"]), 3)

        self.run_command("profiler save " + self.path("trace.bin"), "Save complete")
        with open(self.path("trace.bin"), "rb") as f:
            saved = msgpack.unpackb(f.read(), raw=False, strict_map_key=False)
        self.assertEqual(list(saved), ["ticks", "events", "threads"])
        self.assertEqual(saved["threads"], [])
        self.assertEqual(saved["ticks"][0], 0)
        for event in saved["events"]:
            self.assertEqual(len(event), 6)
            self.assertIsInstance(event[0], int)
            self.assertIsInstance(event[3], str)
        begins = [i for i, e in enumerate(saved["events"]) if e[1] == 0]
        self.assertEqual(saved["ticks"], [0] + [i + 1 for i in begins if i + 1 < len(saved["events"])])
        scopes = [e for e in saved["events"] if e[1] == 3]
        self.assertIn("worker scope", [e[3] for e in scopes])
        self.assertTrue(all(e[0] == 2 for e in scopes))

        with open(self.path("damaged.bin"), "wb") as f:
            f.write(b"\x83\xa5ticks\x91")
        self.run_command("profiler view " + self.path("damaged.bin"), "profiler view failed: ")

        dumped = self.run_command("profiler dump", "<FRM @ ", count=2)
        self.assertRegex(dumped, r">FRM @ \d+ \n")
        self.assertIn(">RES @ ", dumped)
        self.assertIn("res: worker, why: tick", dumped)

    def test_a_profiled_resource_shows_its_lua_functions_on_its_own_track(self):
        self.run_command("profiler resource worker 20", "Started recording")
        self.assertTrue(self.server.wait_for_output("Stopped the recording"), self.server.output)
        self.run_command("profiler saveJSON " + self.path("lua.json"), "Save complete")
        with open(self.path("lua.json")) as f:
            events = json.load(f)["traceEvents"]
        names = {e["tid"]: e["args"]["name"] for e in events if e["name"] == "thread_name"}
        tracks = [tid for tid, name in names.items() if name == "worker"]
        self.assertEqual(len(tracks), 1, names)
        self.assertGreaterEqual(tracks[0], 3)
        lua = slices(events, tracks[0])
        self.assertIn(("B", "busy"), lua)
        self.assertIn(("E", "busy"), lua)
        self.assertIn(("B", "Thread"), lua)
        self.check_trace_event_format(events)
        # The recording asked the runtime to stop profiling at its end, so a
        # second one can profile the resource again.
        stops = self.server.output.count("Stopped the recording")
        self.run_command("profiler resource worker 5", "Started recording")
        deadline = time.monotonic() + 20
        while self.server.output.count("Stopped the recording") == stops and time.monotonic() < deadline:
            time.sleep(0.02)
        self.run_command("profiler saveJSON " + self.path("again.json"), "Save complete", count=1)
        with open(self.path("again.json")) as f:
            again = json.load(f)["traceEvents"]
        self.assertIn(("B", "busy"), slices(again, tracks[0]))
        self.assertNotIn("SCRIPT ERROR", self.server.output)

    def test_the_saved_trace_shows_its_scopes_in_speedscope(self):
        self.run_command("profiler resource worker 20", "Started recording")
        self.assertTrue(self.server.wait_for_output("Stopped the recording"), self.server.output)
        self.run_command("profiler saveJSON " + self.path("view.json"), "Save complete")
        shown = open_in_speedscope(self.path("view.json"))
        self.assertEqual(shown["errors"], [])
        tracks = names_by_track(shown)
        main = tracks.get("Browser (pid 1), CrRendererMain (tid 2)", set())
        self.assertLessEqual({"Resource Manager Tick", "tick (worker)", "worker scope"}, main, tracks)
        worker = [names for title, names in tracks.items() if title.startswith("Browser (pid 1), worker (tid ")]
        self.assertEqual(len(worker), 1, tracks)
        self.assertLessEqual({"Thread", "busy"}, worker[0])

    def test_dump_and_view_refuse_while_recording(self):
        # A resource name that names nothing is refused; nothing records.
        self.run_command("profiler resource nosuch 5", "Couldn't find resource nosuch.")
        self.run_command("profiler status", "Recording: No")
        self.assertNotIn("Started recording", self.server.output)
        self.run_command("profiler record start", "Started recording")
        self.assertTrue(self.server.wait_for_output("worker sees the recording"), self.server.output)
        self.run_command("profiler dump", "Cannot dump: profiler is active.")
        self.run_command("profiler view", "Cannot view: profiler is active.")
        self.run_command("profiler record 5", "A recording is already taking place")
        output = self.run_command("profiler record stop", "Stopped the recording")
        self.run_command("profiler view", "Building profile results")
        self.run_command("profiler", "profiler saveJSON <filename>")
        self.run_command("profiler save /nonexistent-folder/x/trace.bin", "Invalid path /nonexistent-folder/x/trace.bin.")
        self.assertNotIn("Saving the recording to: /nonexistent", self.server.output)
        self.assertNotIn("PANIC", output)

    def test_a_save_typed_just_before_quit_is_written_whole(self):
        self.run_command("profiler record 60", "Started recording")
        self.assertTrue(self.server.wait_for_output("Stopped the recording"), self.server.output)
        # One write: the quit runs while the save's thread is still writing.
        self.server.process.stdin.write(("profiler saveJSON " + self.path("last.json") + "\nquit\n").encode())
        self.server.process.stdin.flush()
        code, output = self.server.finish()
        self.assertEqual(code, 1, output)
        self.assertIn("Save complete", output)
        with open(self.path("last.json")) as f:
            events = json.load(f)["traceEvents"]
        self.check_trace_event_format(events)
        self.assertEqual(len([e for e in events if e["name"] == "BeginFrame"]), 60)

    def check_trace_event_format(self, events):
        """What the Trace Event Format requires of each record, and that every
        begin has its end on the same pid and tid, properly nested."""
        open_slices = {}
        for event in events:
            self.assertIn(event["ph"], {"M", "I", "B", "E", "O"})
            self.assertIsInstance(event["ts"], int)
            self.assertIsInstance(event["pid"], int)
            self.assertIsInstance(event["tid"], int)
            self.assertIsInstance(event["name"], str)
            stack = open_slices.setdefault((event["pid"], event["tid"]), [])
            if event["ph"] == "B":
                stack.append(event)
            elif event["ph"] == "E":
                self.assertTrue(stack, event)
                begin = stack.pop()
                self.assertEqual(begin["name"], event["name"])
                self.assertLessEqual(begin["ts"], event["ts"])
            elif event["ph"] == "I":
                self.assertIn(event.get("s"), {"t", "g", "p", None})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
