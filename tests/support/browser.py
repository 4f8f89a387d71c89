"""A headless Chromium page for end-to-end tests of what a person sees in a
browser, steered through browser_driver.mjs (Node with playwright-core, the
packages of the trace_viewer fixture, whose folder the test's environment
names in BROWSER_MODULES). Every call waits for the page; a failed one
raises BrowserError with the driver's text."""

import json
import os
import subprocess

DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser_driver.mjs")


class BrowserError(AssertionError):
    pass


class Browser:
    def __init__(self):
        modules = os.environ.get("BROWSER_MODULES")
        if not modules:
            raise RuntimeError("BROWSER_MODULES is not set: the test runs from ctest")
        self.process = subprocess.Popen(["node", DRIVER, modules], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def call(self, command, **arguments):
        self.process.stdin.write(json.dumps(dict(arguments, do=command)) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise BrowserError("the browser driver ended: %s" % self.process.stderr.read())
        answer = json.loads(line)
        if "error" in answer:
            raise BrowserError("%s %r: %s" % (command, arguments, answer["error"]))
        return answer["ok"]

    def goto(self, url):
        return self.call("goto", url=url)

    def fill(self, selector, value):
        self.call("fill", selector=selector, value=value)

    def click(self, selector):
        self.call("click", selector=selector)

    def select(self, selector, value):
        self.call("select", selector=selector, value=value)

    def wait_for(self, selector, state="visible", timeout=20000):
        self.call("waitFor", selector=selector, state=state, timeout=timeout)

    def wait_for_text(self, selector, text=None, pattern=None, timeout=20000):
        return self.call("waitForText", selector=selector, text=text, pattern=pattern, timeout=timeout)

    def text(self, selector):
        return self.call("text", selector=selector)

    def count(self, selector):
        return self.call("count", selector=selector)

    def evaluate(self, expression):
        return self.call("evaluate", expression=expression)

    def screenshot(self, path):
        return self.call("screenshot", file=path)

    def cookies(self):
        return self.call("cookies")

    def problems(self):
        return self.call("problems")

    def dialogs(self):
        """The texts of the dialogs accepted since the last call."""
        return self.call("dialogs")

    def viewport(self, width, height=900):
        self.call("viewport", width=width, height=height)

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write(json.dumps({"do": "close"}) + "\n")
                self.process.stdin.flush()
                self.process.wait(timeout=20)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()
