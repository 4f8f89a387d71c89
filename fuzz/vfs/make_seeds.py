#!/usr/bin/env python3
"""Writes small seed archives for the archive fuzzer into OUTDIR, with the
fixture generator of the file-system tests and the zip tool."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../code/components/vfs/tests/fixtures"))
import make_archives as fx  # noqa: E402


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    small = fx.Node({
        "a.txt": fx.Node(data=b"hello"),
        "dir": fx.Node({"b": fx.Node(data=fx.compressible(600), kind="compressed"), "e": fx.Node({})}),
        "r.ydr": fx.Node(data=fx.resource_blob()[:64], kind="resource"),
    })
    with open(os.path.join(outdir, "small.rpf2"), "wb") as f:
        f.write(fx.write_rpf2(small))
    with open(os.path.join(outdir, "small.rpf7"), "wb") as f:
        f.write(fx.write_rpf7(small))
    with open(os.path.join(outdir, "signed.rpf7"), "wb") as f:
        f.write(fx.write_rpf7(small, signed=True))

    with tempfile.TemporaryDirectory() as source:
        os.makedirs(os.path.join(source, "lib"))
        with open(os.path.join(source, "lib", "a.lua"), "wb") as f:
            f.write(b"return 1\n")
        with open(os.path.join(source, "text.txt"), "wb") as f:
            f.write(fx.compressible(800))
        archive = os.path.join(outdir, "small.zip")
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run(["zip", "-q", "-X", "-r", archive, "lib", "text.txt"], cwd=source, check=True)


if __name__ == "__main__":
    main()
