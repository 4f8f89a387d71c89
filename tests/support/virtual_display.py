"""A private X display for tests of what a person sees: Xvfb on a display
number it picks itself, xdotool to find windows and type, and xwd captures
read as PPM pixels (through netpbm's xwdtopnm).

Run with /usr/bin/python3; tools/install-deps.sh installs xvfb, xdotool,
x11-apps and netpbm."""

import os
import re
import subprocess
import time


class VirtualDisplay:
    def __init__(self, width=1400, height=900):
        read_end, write_end = os.pipe()
        # -noreset: by default the X server resets when its last client
        # leaves, and drops every client that connects during the reset. A
        # test's clients come and go (each xdotool and xwd run, the server
        # closing its window for svgui), so a window opened just then found
        # no display, and SDL fell back to a driver that shows nothing.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def env(self, base=None):
        env = dict(base if base is not None else os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env(), capture_output=True, timeout=30, check=check)

    def find_window(self, pattern, timeout=20.0):
        """The id of a visible window whose title matches the regular
        expression, or None. Titles are read one by one: xdotool's own name
        search misses titles that SDL sets as UTF-8 only."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.run("xdotool", "search", "--onlyvisible", "--class", "", check=False)
            for window in found.stdout.decode().split():
                title = self.run("xdotool", "getwindowname", window, check=False).stdout.decode().strip()
                if re.search(pattern, title):
                    return window
            time.sleep(0.1)
        return None

    def window_gone(self, window, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.run("xdotool", "getwindowname", window, check=False).returncode != 0:
                return True
            time.sleep(0.1)
        return False

    def capture(self, window):
        """The window's pixels as binary PPM bytes."""
        dump = self.run("xwd", "-silent", "-id", window).stdout
        return subprocess.run(["xwdtopnm"], input=dump, capture_output=True, timeout=30, check=True).stdout

    def capture_colours(self, window):
        """The window's pixels in their true colours as binary PPM bytes, cut
        from a capture of the root window: a GL window's own visual carries
        alpha, which xwdtopnm reads as colour (`capture` serves comparisons,
        whose colours need not be true)."""
        geometry = self.run("xdotool", "getwindowgeometry", "--shell", window).stdout.decode()
        values = dict(line.split("=", 1) for line in geometry.split())
        dump = self.run("xwd", "-silent", "-root").stdout
        root = subprocess.run(["xwdtopnm"], input=dump, capture_output=True, timeout=30, check=True).stdout
        return subprocess.run(["pnmcut", "-left", values["X"], "-top", values["Y"], "-width", values["WIDTH"],
                               "-height", values["HEIGHT"]], input=root, capture_output=True, timeout=30,
                              check=True).stdout

    def capture_png(self, window, path):
        """The window as a PNG, in its true colours."""
        ppm = self.capture_colours(window)
        png = subprocess.run(["pnmtopng"], input=ppm, capture_output=True, timeout=30, check=True).stdout
        with open(path, "wb") as f:
            f.write(png)

    def wait_for_change(self, window, before, timeout=20.0, ignore_bottom=0, pause=time.sleep):
        """Whether a capture differs from before within the time, leaving
        out the bottom rows (a blinking text cursor, say). `pause` waits
        between captures (a client that must keep answering its peer can
        do that there)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if without_bottom_rows(self.capture(window), ignore_bottom) != without_bottom_rows(before, ignore_bottom):
                return True
            pause(0.1)
        return False

    def settled_capture(self, window, ignore_bottom=0, timeout=10.0, pause=time.sleep):
        """A capture that the next one, a moment later, equals (bottom rows
        left out); the last one taken when the window never settles."""
        deadline = time.monotonic() + timeout
        previous = self.capture(window)
        while time.monotonic() < deadline:
            pause(0.3)
            current = self.capture(window)
            if without_bottom_rows(current, ignore_bottom) == without_bottom_rows(previous, ignore_bottom):
                return current
            previous = current
        return previous

    def type_into(self, window, text):
        """Types a line and Enter into the window with the pointer inside it
        (without a window manager the focus follows the pointer)."""
        self.run("xdotool", "mousemove", "--window", window, "600", "500")
        self.run("xdotool", "windowfocus", "--sync", window, check=False)
        self.run("xdotool", "type", "--delay", "30", text)
        # Held across a frame: ImGui 1.86 reads key states once per frame, so
        # a press and release between two frames would go unseen.
        self.run("xdotool", "keydown", "Return")
        time.sleep(0.4)
        self.run("xdotool", "keyup", "Return")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def _ppm_parts(ppm):
    """(width, height, pixel bytes) of a binary PPM (P6) image."""
    fields = []
    position = 0
    while len(fields) < 4:
        while ppm[position:position + 1].isspace():
            position += 1
        if ppm[position:position + 1] == b"#":
            position = ppm.index(b"\n", position)
            continue
        end = position
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[position:end])
        position = end
    return int(fields[1]), int(fields[2]), ppm[position + 1:]


def without_bottom_rows(ppm, rows):
    width, height, pixels = _ppm_parts(ppm)
    return pixels[:width * 3 * max(height - rows, 0)]


def changed_box(before, after, ignore_bottom=0):
    """(left, top, right, bottom) of the pixels that differ between two
    captures of one size (bottom rows left out; right and bottom are past
    the last changed pixel), or None when none does."""
    width, height, old = _ppm_parts(before)
    _, _, new = _ppm_parts(after)
    stride = width * 3
    rows = [y for y in range(max(height - ignore_bottom, 0))
            if old[y * stride:(y + 1) * stride] != new[y * stride:(y + 1) * stride]]
    if not rows:
        return None
    left, right = width, 0
    for y in rows:
        start = y * stride
        columns = [x for x in range(width) if old[start + 3 * x:start + 3 * x + 3] != new[start + 3 * x:start + 3 * x + 3]]
        left, right = min(left, columns[0]), max(right, columns[-1] + 1)
    return left, rows[0], right, rows[-1] + 1


def distinct_colours(ppm):
    """The number of different pixel colours of a binary PPM (P6) image."""
    _, _, pixels = _ppm_parts(ppm)
    return len({pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)})


def pixels_near(ppm, colour, tolerance=3):
    """The number of pixels of a binary PPM (P6) image within `tolerance` of
    the (red, green, blue) colour in every channel."""
    _, _, pixels = _ppm_parts(ppm)
    red, green, blue = colour
    return sum(1 for i in range(0, len(pixels) - 2, 3)
               if abs(pixels[i] - red) <= tolerance and abs(pixels[i + 1] - green) <= tolerance
               and abs(pixels[i + 2] - blue) <= tolerance)
