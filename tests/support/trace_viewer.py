"""A saved trace opened in speedscope in headless Chromium (traceviewer/).

The npm packages install into the build tree from traceviewer's lock file
(the trace_viewer fixture); the test's environment names that folder in
TRACE_VIEWER_MODULES."""

import json
import os
import subprocess

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "traceviewer", "open_trace.mjs")


def open_in_speedscope(trace_path, timeout=120):
    """What speedscope shows of the trace: {"profiles": [{"title", "names"}],
    "errors": [...]}, one profile per track. Raises when the viewer cannot
    run at all (no Chromium, no packages, no answer in time)."""
    modules = os.environ.get("TRACE_VIEWER_MODULES")
    if not modules:
        raise RuntimeError("TRACE_VIEWER_MODULES is not set: the test runs from ctest")
    done = subprocess.run(["node", SCRIPT, modules, trace_path], capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise RuntimeError("the trace viewer failed (%d): %s" % (done.returncode, done.stderr))
    return json.loads(done.stdout)


def names_by_track(shown):
    """{track title: set of names} of what speedscope showed."""
    return {profile["title"]: set(profile["names"]) for profile in shown["profiles"]}
