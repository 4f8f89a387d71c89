#!/usr/bin/env python3
"""Runs plain Lua scripts through a dialect's interpreter and through
Debian's stock Lua of the same version, and fails when their output, error text or exit
status differ. Both run under the same program name and in the scripts'
folder, so messages that name the program or the script compare equal.

    differential.py <dialect interpreter> <stock lua> <script>...
"""
import difflib
import os
import subprocess
import sys


def run(program, script):
    proc = subprocess.run(
        ["lua", os.path.basename(script)], executable=program,
        cwd=os.path.dirname(os.path.abspath(script)),
        stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace")


def main():
    dialect, stock = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    scripts = sys.argv[3:]
    failed = 0
    for script in scripts:
        ours, theirs = run(dialect, script), run(stock, script)
        if ours == theirs:
            print(f"same: {os.path.basename(script)}")
            continue
        failed += 1
        print(f"DIFFERENT: {script}")
        for label, a, b in (("exit status", str(theirs[0]), str(ours[0])),
                            ("stdout", theirs[1], ours[1]), ("stderr", theirs[2], ours[2])):
            if a != b:
                print(f"  {label}:")
                for line in difflib.unified_diff(a.splitlines(), b.splitlines(), os.path.basename(stock),
                                                  os.path.basename(dialect), lineterm=""):
                    print("    " + line)
    print(f"{len(scripts) - failed} of {len(scripts)} scripts behave the same")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
