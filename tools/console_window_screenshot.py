#!/usr/bin/env python3
"""Makes docs/console-window.png: the built QuovanServer's console window on a
private Xvfb display, with a few console lines, a developer menu entry and
the player list open.

Usage: /usr/bin/python3 tools/console_window_screenshot.py [BUILD_DIR]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from harness import Server, free_port, make_server_folder, write_tree  # noqa: E402
from virtual_display import VirtualDisplay  # noqa: E402


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    scratch = tempfile.mkdtemp(prefix="quovan-screenshot-")
    display = VirtualDisplay()
    server = None
    try:
        binary = make_server_folder(os.path.join(build, "bin"), scratch, {})
        work = os.path.join(scratch, "work")
        port = free_port()
        write_tree(work, {"server.cfg": "\n".join([
            'endpoint_add_tcp "127.0.0.1:%d"' % port, 'endpoint_add_udp "127.0.0.1:%d"' % port,
            'set sv_hostname "My Quovan Server"', 'devgui_cmd "Server/Host name" "sv_hostname"',
            'set svplayerlist true']) + "\n"})
        server = Server(binary, ["+set", "svgui_disable", "false", "+exec", "server.cfg"], work,
                        stdin=subprocess.PIPE, env=display.env())
        window = display.find_window("My Quovan Server", timeout=60)
        if window is None:
            sys.exit("no window appeared:\n" + server.output)
        time.sleep(2)
        target = os.path.join(ROOT, "docs", "console-window.png")
        display.capture_png(window, target)
        print("wrote", target)
    finally:
        if server:
            server.kill()
        display.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
